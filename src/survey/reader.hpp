// Reading an observation file into the survey data set: the one entry point
// of the readers. It decides the layout from the first line, refuses x and z
// positions outside the common-current layout, hands the file to its layout
// reader, sums up what it read for the run log, refuses a file without data
// and checks that the sources' numbers of data add up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "survey/survey_data.hpp"
#include "system/door.hpp"
#include "text/line_input.hpp"

namespace quavlet {

// What a read that ends well tells the run besides the data set.
struct read_report {
    std::string summary;  // the reader's summary: records for the run log
    // Where the file is likely not what was meant, though it reads: records
    // for standard error, each without its line end (located_note,
    // reader_endings.hpp), in the order of the lines they name.
    std::vector<std::string> notes;
};

// Opens the file named file_name through system and reads it into s (a new
// data set). Returns the reader's summary and notes only when s is complete
// and consistent; every failure ends the run (throws run_end) where it is
// met. An ending met after the summary carries it as records for the run log
// before its own.
read_report read_observations(const door& system, survey_data& s, const std::string& file_name,
                              bool loc_xz);

// The same from an input already open, positioned at its first line; name is
// what messages call it, seed a number that differs from run to run (see
// electrode_index.hpp). The input is read once, from its first line to its
// last (or to the last datum line of a common-current file).
read_report read_observations(survey_data& s, line_input& input, std::string_view name, bool loc_xz,
                              std::uint64_t seed = 0);

}  // namespace quavlet
