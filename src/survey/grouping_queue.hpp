// The queue rule: one exchange pass (for p, for q > p: exchange P(p) and P(q)
// when key(P(p)) > key(P(q))) in O(m log m) instead of O(m^2).
//
// Restricted to the elements whose key is at most v, the pass acts on them
// exactly as it acts on that subsequence alone. So the final order of the
// elements whose key equals v depends only on the pattern, in scan order, of
// elements smaller than v ("S") and equal to v ("G"), and it is the content of
// a queue built by scanning that pattern: a G is appended at the back; an S,
// while the queue is not empty, moves the front element to the back. The
// elements of smaller keys come first, so group v fills the positions after
// all of them.
//
// exchange_pass runs that rule for every key at once in one scan. Each group's
// queue is kept as a cyclic list with a front offset: a rotation moves the
// offset by one, an append inserts just before the front. Rotations are applied
// lazily, when the group's next element arrives (the number of S seen meanwhile
// comes from a Fenwick tree over the ranks). Every insertion then has a known
// index in its group's list; the lists are resolved afterwards, latest
// insertion first, each element taking the free slot of its index
// (grouping_free_slots.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "survey/bulk_array.hpp"
#include "survey/grouping_free_slots.hpp"

namespace quavlet::grouping {

// Working arrays of exchange_pass, kept from one call to the next.
struct queue_workspace {
    std::vector<std::int32_t> seen;   // Fenwick tree over the ranks of the elements scanned
    std::vector<std::int32_t> start;  // per rank, plus one: first position of its group
    std::vector<std::int32_t> fill;   // per rank: next position of its group in the scan
    std::vector<std::int32_t> front;  // per rank: front offset of its queue, less the
                                      // smaller elements seen when it was last set
    // Per position: the index at which its element entered its group's list,
    // in 16 bits when no group has more than 65536 elements (the per-element
    // arrays are the bulk of the memory), else in 32.
    bulk_vector<std::uint16_t> short_entries;
    bulk_vector<std::int32_t> entries;
    std::vector<std::int32_t> list;  // one group in its final order
    free_slots slots;                // the free slots of that list
};

// One exchange pass over the elements j = 0 ... m-1 in scan order, m =
// codes.size() = order.size(). Element j has the key rank rank_of_code[codes[j]]
// in [0, rank_count): equal keys, equal ranks. Writes to order[t] the element
// that the pass leaves at position t. Afterwards ws.start[r] is the position of
// the first element of rank r, for r = 0 ... rank_count.
template <class code_t>
void exchange_pass(std::span<const code_t> codes, std::span<const std::int32_t> rank_of_code,
                   std::int32_t rank_count, std::span<std::int32_t> order, queue_workspace& ws);

extern template void exchange_pass(std::span<const std::uint16_t>, std::span<const std::int32_t>,
                                   std::int32_t, std::span<std::int32_t>, queue_workspace&);
extern template void exchange_pass(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                   std::int32_t, std::span<std::int32_t>, queue_workspace&);

}  // namespace quavlet::grouping
