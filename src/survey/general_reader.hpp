// The general layout: a title line, then one datum per line with the x
// positions of A, B, M and N, the value and an optional standard deviation,
// the lines in any order.
#pragma once

#include "survey/data_lines.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// Reads a general-layout file, whose first line has been read into s.title, into s (ndat is
// 0 on entry): the per-line arrays in file order, the data grouped by current
// source in the order of grouping.hpp, and the datum of every line.
void read_general_layout(survey_data& s, const observation_file& file);

}  // namespace quavlet
