// The common-current layout: the line "COMMON_CURRENT", the number of current
// sources, and for each source an optional IP-type line, a header with A, B
// and the number of its data, then one line per datum with M, N, the value
// and an optional standard deviation; x positions only, or x and z.
#pragma once

#include "survey/data_lines.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// Reads a common-current file, whose first line has been read into s.title, into s (loc_xz
// is set and ndat is 0 on entry): sources and data in file order.
void read_common_current_layout(survey_data& s, const observation_file& file);

}  // namespace quavlet
