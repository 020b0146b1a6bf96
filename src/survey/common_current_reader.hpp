// The common-current layout: the line "COMMON_CURRENT", the number of current
// sources, and for each source an optional IP-type line, a header with A, B
// and the number of its data, then one line per datum with M, N, the value
// and an optional standard deviation; x positions only, or x and z.
#pragma once

#include <cstdint>

#include "survey/data_lines.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// Reads the lines after the first of a common-current file into s (loc_xz
// set, no datum yet): ncur as the file gives it, the sources and data in file
// order. Returns the counts the frame checks: the sum of the numbers of data
// the sources announce (a negative one included), which the data read match
// only when none is negative.
file_counts read_common_current_layout(survey_data& s, const observation_file& file);

}  // namespace quavlet
