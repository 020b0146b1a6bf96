// Reading an observation file into the survey data set: the one entry point
// of the readers. It decides the layout from the first line, refuses x and z
// positions outside the common-current layout, hands the file to its layout
// reader, sums up what it read for the run log, refuses a file without data
// and checks that the sources' numbers of data add up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "survey/survey_data.hpp"
#include "system/door.hpp"
#include "text/line_input.hpp"

namespace quavlet {

// Opens the file named file_name through system and reads it into s (a new
// data set). Returns the reader's summary, the records for the run log, only
// when s is complete and consistent; every failure ends the run (throws
// run_end) where it is met. An ending met after the summary carries it as
// records for the run log before its own.
std::string read_observations(const door& system, survey_data& s, const std::string& file_name,
                              bool loc_xz);

// The same from an input already open, positioned at its first line; name is
// what messages call it, seed a number that differs from run to run (see
// electrode_index.hpp). The input is read once, from its first line to its
// last (or to the last datum line of a common-current file).
std::string read_observations(survey_data& s, line_input& input, std::string_view name, bool loc_xz,
                              std::uint64_t seed = 0);

}  // namespace quavlet
