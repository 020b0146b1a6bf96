// Grouping of general-layout data lines by current source.
//
// The order of the data is defined by two exchange passes over the list of line
// numbers P = 1 ... n:
//   1. for p = 1 ... n-1, for q = p+1 ... n: if xa(P(p)) > xa(P(q)), exchange P(p), P(q);
//   2. for p = 1 ... n-1, for q = p+1, p+2, ... while q <= n and xa(P(q)) == xa(P(p)):
//      if xb(P(p)) > xb(P(q)), exchange P(p), P(q).
// Equal keys are never exchanged, yet data with equal A and B do not always keep
// their file order. That exact order matters: noise is drawn in datum order, so
// the order decides which random deviate each datum receives, and any other
// order of the ties would change the bytes written. Done literally the passes
// take time proportional to n^2; group_order computes the same permutation,
// ties included, in O(n log n).
//
// Positions compare as numbers, so -0 equals +0 (they are the same position):
// the grouping sees only the ranks of the positions, which the caller gives
// equal for equal positions.
//
// The first pass orders the lines by the rank of their A; after it the lines
// of each A stand together, and the second pass orders each such run by the
// rank of B (grouping_queue.hpp does one pass, grouping_free_slots.hpp
// resolves its queues).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "survey/bulk_array.hpp"

namespace quavlet {

// The A and B of every data line as electrode numbers, and the rank of each
// electrode's position among the distinct positions: equal positions (0 and -0
// included) have equal ranks, and ranks ascend as positions do.
struct line_pairs {
    std::span<const std::uint32_t> a, b;  // per line: electrode numbers of A and B
    std::span<const std::uint32_t> rank;  // per electrode: rank of its position
    std::uint32_t rank_count = 0;         // every rank is below this
};

// Order of the data lines after the two exchange passes on A and then on B
// within equal A: result[d] is the 0-based line that becomes datum d+1.
// std::invalid_argument is thrown when a and b differ in size or hold more than
// INT32_MAX lines, or when an electrode number or a rank is out of its range.
bulk_vector<std::int32_t> group_order(const line_pairs& lines);

// The number of distinct (rank of A, rank of B) pairs: the number of current
// sources. Throws where group_order does.
std::int32_t count_pairs(const line_pairs& lines);

}  // namespace quavlet
