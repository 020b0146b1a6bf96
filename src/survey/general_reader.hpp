// The general layout: a title line, then one datum per line with the x
// positions of A, B, M and N, the value and an optional standard deviation,
// the lines in any order.
#pragma once

#include "survey/data_lines.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// Reads the lines after the title of a general-layout file into s (the title
// read, no datum yet): every datum in file order, with the numbers of its
// electrodes; and ncur, the number of distinct (A, B) pairs of positions.
file_counts read_general_layout(survey_data& s, const observation_file& file);

}  // namespace quavlet
