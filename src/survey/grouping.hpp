// Grouping of general-layout data lines by current source.
//
// The order of the data is defined by two exchange passes over the list of line
// numbers P = 1 ... n:
//   1. for p = 1 ... n-1, for q = p+1 ... n: if xa(P(p)) > xa(P(q)), exchange P(p), P(q);
//   2. for p = 1 ... n-1, for q = p+1, p+2, ... while q <= n and xa(P(q)) == xa(P(p)):
//      if xb(P(p)) > xb(P(q)), exchange P(p), P(q).
// Equal keys are never exchanged, yet data with equal A and B do not always keep
// their file order. That exact order matters: noise is drawn in datum order, so
// it decides which random deviate each datum receives, and any other order of
// the ties would change the bytes written. Done literally the passes take time
// proportional to n^2; group_order computes the same permutation, ties
// included, in O(n log n).
//
// Keys compare as doubles, so -0 equals +0 (they are the same position). The
// keys are finite: the number reader admits neither NaN nor infinity.
//
// The parts: grouping_pairs.hpp ranks the (A, B) pairs, grouping_queue.hpp
// does one exchange pass by the queue rule, grouping_free_slots.hpp resolves
// the queues.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "survey/grouping_queue.hpp"

namespace quavlet {

// Order of the data lines after the two exchange passes on A and then on B
// within equal A: result[d] is the 0-based line index that becomes datum d+1.
// xa_line and xb_line must have the same size, at most INT32_MAX; otherwise
// std::invalid_argument is thrown.
std::vector<std::int32_t> group_order(std::span<const double> xa_line,
                                      std::span<const double> xb_line);

namespace grouping {

enum class pair_ranking {
    automatic,  // hashing, or sorting when the pairs are mostly distinct
    hashing,    // hashing whatever the number of pairs
    sorting,    // sorting every line
};

// The ways group_order can take, so that the benchmark and the tests can run
// each alone; group_order takes the defaults.
struct paths {
    pair_ranking ranking = pair_ranking::automatic;
    bool short_codes = true;  // pair ranks in 16 bits when they fit
    queue_paths queue;
};

std::vector<std::int32_t> group_order_by(std::span<const double> xa_line,
                                         std::span<const double> xb_line, const paths& how);

}  // namespace grouping

}  // namespace quavlet
