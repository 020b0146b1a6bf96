// Reading an observation file into the survey data set: the one entry point
// of the readers. It decides the layout from the first line, refuses x and z
// positions outside the common-current layout, hands the file to its layout
// reader, writes the summary to the run log, refuses a file without data and
// builds the per-source index.
#pragma once

#include <string>
#include <string_view>

#include "survey/survey_data.hpp"
#include "text/line_input.hpp"
#include "text/records.hpp"

namespace quavlet {

// Opens the file named file_name and reads it into s. Returns only when s is
// complete and consistent; every failure ends the run (throws run_ended) with
// its message where it is met.
void read_observations(survey_data& s, const std::string& file_name, bool loc_xz,
                       const run_channels& channels);

// The same from an input already open, positioned at its first line; name is
// what messages call it. The input is read once, from its first line to its
// last (or to the last datum line of a common-current file).
void read_observations(survey_data& s, line_input& input, std::string_view name, bool loc_xz,
                       const run_channels& channels);

}  // namespace quavlet
