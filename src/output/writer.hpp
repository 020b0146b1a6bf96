// The observation file writer: the result of a run as an observation file in
// the layout of the file that was read, every number in a fixed-width field.
#pragma once

#include <span>
#include <string>

#include "survey/survey_data.hpp"

namespace quavlet {

// Writes title, positions and grouping from s with values and sd (ndat
// entries each, datum order): the general layout in the order of the file's
// data lines, or the common-current layout source by source. Trailing blanks
// of file_name are removed. The file is replaced only once it has been written
// in full; a failure ends the run with the fatal report (see safe_file.hpp).
// Arrays that do not match ndat, ncur and the layout are a programming error
// (std::invalid_argument, thrown before any file is touched).
void write_observations(const survey_data& s, const std::string& file_name,
                        std::span<const double> values, std::span<const double> sd);

}  // namespace quavlet
