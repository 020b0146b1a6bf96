// Grouping of general-layout data lines by current source.
//
// The order of the data is defined by two exchange passes over the list of line
// numbers P = 1 ... n:
//   1. for p = 1 ... n-1, for q = p+1 ... n: if xa(P(p)) > xa(P(q)), exchange P(p), P(q);
//   2. for p = 1 ... n-1, for q = p+1, p+2, ... while q <= n and xa(P(q)) == xa(P(p)):
//      if xb(P(p)) > xb(P(q)), exchange P(p), P(q).
// Equal keys are never exchanged, yet data with equal A and B do not always keep
// their file order. Done literally the passes take time proportional to n^2;
// group_order computes the same permutation, ties included, in O(n log n).
//
// Keys compare as doubles, so -0 equals +0. A NaN key compares false with
// everything, so the passes never move it: group_order leaves every line with a
// NaN A where it stands, and every line with a NaN B where the first pass put it,
// exactly as the literal passes do. The result is deterministic for any input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quavlet {

// Order of the data lines after the two exchange passes on A and then on B
// within equal A: result[d] is the 0-based line index that becomes datum d+1.
// xa_line and xb_line must have the same size, at most INT32_MAX; otherwise
// std::invalid_argument is thrown.
std::vector<std::int32_t> group_order(std::span<const double> xa_line,
                                      std::span<const double> xb_line);

namespace detail {

// The same permutation by the other ways group_order can take, exposed so that
// tests can check each on small inputs.
//
// group_order_wide keeps every per-line number in 32 bits, as group_order does
// when there are more than 65536 distinct (A, B) pairs or more than 65536 lines
// with one A (or one pair inside an A); otherwise it keeps them in 16 bits.
std::vector<std::int32_t> group_order_wide(std::span<const double> xa_line,
                                           std::span<const double> xb_line);

// group_order_by_sorting ranks the keys with comparison sorts only, no hashing:
// group_order falls back to it when a key is NaN or when hashing the (A, B)
// pairs degenerates.
std::vector<std::int32_t> group_order_by_sorting(std::span<const double> xa_line,
                                                 std::span<const double> xb_line);

}  // namespace detail

}  // namespace quavlet
