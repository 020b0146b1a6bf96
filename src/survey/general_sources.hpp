// The current sources of a general-layout survey: its distinct pairs of A and
// B positions, and the order of its data grouped by them (grouping.hpp), in
// which the data take the deviates of the noise. Both see the positions only
// through their ranks, computed once when the file has been read: positions
// compare as numbers, so 0 and -0 are one position, though two electrodes.
#pragma once

#include <cstdint>
#include <span>

#include "survey/survey_data.hpp"

namespace quavlet {

// The ranks of the positions x (one per electrode).
position_ranks rank_positions(std::span<const double> x);

// The number of distinct (A, B) pairs of positions.
std::int32_t count_sources(const general_layout& lines);

// result[d]: the 0-based line (datum in file order) that is datum d+1 when
// the data are grouped by source.
bulk_vector<std::int32_t> grouped_order(const general_layout& lines);

}  // namespace quavlet
