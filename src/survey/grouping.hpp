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
// Keys compare as doubles, so -0 equals +0 (they are the same position). They
// are always finite: the number reader admits neither NaN nor infinity.
//
// The steps, each in its own file: grouping_pairs ranks the (A, B) pairs,
// grouping_queue does one exchange pass by the queue rule, grouping_free_slots
// resolves its queues.
#pragma once

#include <cstdint>
#include <span>

#include "survey/bulk_array.hpp"
#include "survey/grouping_pairs.hpp"

namespace quavlet {

// Order of the data lines after the two exchange passes on A and then on B
// within equal A: result[d] is the 0-based line index that becomes datum d+1.
// xa_line and xb_line must have the same size, at most INT32_MAX; otherwise
// std::invalid_argument is thrown.
bulk_vector<std::int32_t> group_order(std::span<const double> xa_line,
                                      std::span<const double> xb_line);

// The A and B of every data line as electrode numbers, and the rank of each
// electrode's position among the distinct positions: equal positions (0 and -0
// included) have equal ranks, and ranks ascend as positions do.
struct line_pairs {
    std::span<const std::uint32_t> a, b;  // per line: electrode numbers of A and B
    std::span<const std::uint32_t> rank;  // per electrode: rank of its position
    std::uint32_t rank_count = 0;         // every rank is below this
};

// result[d]: the 0-based line that becomes datum d+1 after both exchange passes.
bulk_vector<std::int32_t> group_order(const line_pairs& lines);

// The number of distinct (rank of A, rank of B) pairs: the number of current
// sources.
std::int32_t count_pairs(const line_pairs& lines);

namespace grouping {

// Both passes from the ranks of the pairs, however they were ranked: what
// group_order does once it has them.
template <class code_t>
bulk_vector<std::int32_t> order_by_pairs(const pair_ranks<code_t>& ranks);

extern template bulk_vector<std::int32_t> order_by_pairs(const pair_ranks<std::uint16_t>&);
extern template bulk_vector<std::int32_t> order_by_pairs(const pair_ranks<std::int32_t>&);

}  // namespace grouping

}  // namespace quavlet
