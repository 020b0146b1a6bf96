/*
 * Reduces electrode positions to dense ranks and hands these, with the A and B electrode numbers
 * of each line, to the grouping. x_ranks must be filled by rank_positions before sources are
 * counted or data ordered.
 */
#include "survey/general_sources.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "survey/grouping.hpp"

namespace quavlet {

position_ranks rank_positions(std::span<const double> x) {
    std::vector<std::uint32_t> by_position(x.size());
    std::iota(by_position.begin(), by_position.end(), std::uint32_t{0});
    std::sort(by_position.begin(), by_position.end(),
              [&](std::uint32_t p, std::uint32_t q) { return x[p] < x[q]; });
    // While the loop runs, count is the rank of the current position; the last increment makes it
    // the number of ranks. Positions 5, 2, 5 get ranks 1, 0, 1 and count 2.
    position_ranks ranks;
    ranks.of.resize(x.size());
    for (std::size_t i = 0; i < by_position.size(); ++i) {
        if (i > 0 && x[by_position[i]] != x[by_position[i - 1]]) {
            ++ranks.count;
        }
        ranks.of[by_position[i]] = ranks.count;
    }
    if (!x.empty()) {
        ++ranks.count;
    }
    return ranks;
}

std::int32_t count_sources(const general_layout& lines) {
    if (lines.a.empty()) {
        return 0;
    }
    return count_pairs({lines.a, lines.b, lines.x_ranks.of, lines.x_ranks.count});
}

bulk_vector<std::int32_t> grouped_order(const general_layout& lines) {
    return group_order({lines.a, lines.b, lines.x_ranks.of, lines.x_ranks.count});
}

}  // namespace quavlet
