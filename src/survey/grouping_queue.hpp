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
// A pass runs that rule for every key at once in one scan. Each group's queue
// is kept as a cyclic list with a front offset: a rotation moves the offset by
// one, an append inserts just before the front. Rotations are applied lazily,
// when the group's next element arrives (the number of S seen meanwhile comes
// from a tree of counts over the keys). Every insertion then has a known index
// in its group's list; the lists are resolved afterwards, latest insertion
// first, each element taking the free slot of its index
// (grouping_free_slots.hpp).
//
// The steps are open to a caller that carries more than the element through
// the scan (the grouping's first pass carries the key of its second):
//   begin_pass, count_key for every element, end_count;
//   insert for every element in scan order;
//   place_group for every key.
// finish_pass does the last two for keys given by a function, writing every
// group in its final order.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "survey/bulk_array.hpp"
#include "survey/grouping_free_slots.hpp"
#include "survey/grouping_index.hpp"

namespace quavlet::grouping {

// Per-key state of a pass, kept from one pass to the next.
struct queue_keys {
    // A tree over the keys (grouping_free_slots.hpp): per node and child, the
    // elements scanned so far whose keys lie in the node's children before it.
    std::vector<std::int32_t> counts;
    tree_shape shape;
    std::vector<std::int32_t> start;  // per key, plus one: first position of its group
    std::vector<std::int32_t> fill;   // per key: next position of its group in the scan
    std::vector<std::int32_t> front;  // per key: front offset of its queue, less the smaller
                                      // elements seen when it was last set
    std::int32_t key_count = 0;
};

// Starts a pass over keys 0 ... key_count-1; every count is zero.
void begin_pass(queue_keys& q, std::int32_t key_count);

// Counts `times` more elements of the key.
inline void count_key(queue_keys& q, std::int32_t key, std::int32_t times = 1) {
    q.start[subscript(key) + 1] += times;
}

// Ends the counting: each group's positions follow those of the smaller keys.
// Returns the size of the largest group.
std::int32_t end_count(queue_keys& q);

// An element placed by the scan: its position, in the positions of its group
// in scan order, and the index at which it entered its group's list.
struct insertion {
    std::int32_t position;
    std::int32_t entry;
};

// The arrays of a pass as the scan uses them, held apart from queue_keys so
// that the compiler keeps them in registers.
struct queue_scan {
    std::int32_t* counts;
    const std::size_t* level_at;
    int levels;
    const std::int32_t* start;
    std::int32_t* fill;
    std::int32_t* front;
};

inline queue_scan scan_of(queue_keys& q) {
    return {q.counts.data(), q.shape.level_at.data(), q.shape.levels,
            q.start.data(),  q.fill.data(),           q.front.data()};
}

// The next element of the scan, of the given key. One walk down the tree both
// counts the smaller elements scanned (those before the key's child in every
// node on its way) and counts this one; no branch depends on the key. With
// levels fixed (with_levels) the walk is unrolled.
template <int levels = 0>
inline insertion insert(queue_scan q, std::int32_t key) {
    const auto k = static_cast<std::uint32_t>(key);
    const int level_count = levels > 0 ? levels : q.levels;
    std::int32_t smaller = 0;
    for (int level = 0; level < level_count; ++level) {
        const int shift = 2 * (level_count - 1 - level);
        std::int32_t* const below = q.counts + q.level_at[level] + 4 * (k >> shift >> 2);
        const std::uint32_t child = (k >> shift) & 3U;
        smaller += below[child];
        below[1] += static_cast<std::int32_t>(child < 1);
        below[2] += static_cast<std::int32_t>(child < 2);
        below[3] += static_cast<std::int32_t>(child < 3);
    }

    const std::int32_t first = q.start[subscript(key)];
    const std::int32_t position = q.fill[subscript(key)]++;
    const std::int32_t size = position - first;
    // With s the smaller elements seen so far, the front offset of the group
    // is (front + s) mod size: front holds the offset just after the last
    // insertion less s at that time, which applies every rotation since.
    // The sum is at least 1 and below 2^32; front is not set before the
    // group's first element, which enters at 0.
    const auto group_size = static_cast<std::uint32_t>(size);
    std::uint32_t entry = size > 0 ? static_cast<std::uint32_t>(q.front[subscript(key)]) +
                                         static_cast<std::uint32_t>(smaller)
                                   : 0;
    entry -= entry >= group_size ? group_size : 0;  // the usual wrap, without a branch
    if (entry >= group_size && size > 0) {
        entry %= group_size;
    }
    q.front[subscript(key)] = static_cast<std::int32_t>(entry) + 1 - smaller;
    return {position, static_cast<std::int32_t>(entry)};
}

// Resolves the group of key once the scan is over: its t-th element in scan
// order (t from 0), which entered its list at entries[t], has the index
// places[t] in the group's final order. entry_t is std::uint16_t or std::int32_t.
template <class entry_t>
void place_group(const queue_keys& q, std::int32_t key, const entry_t* entries,
                 std::int32_t* places, free_slots& slots);

extern template void place_group(const queue_keys&, std::int32_t, const std::uint16_t*,
                                 std::int32_t*, free_slots&);
extern template void place_group(const queue_keys&, std::int32_t, const std::int32_t*,
                                 std::int32_t*, free_slots&);

// Working arrays of a pass over a sequence, kept from one pass to the next.
struct pass_workspace {
    queue_keys keys;
    bulk_vector<std::int32_t> scanned;  // per position: the id the scan put there
    // Per position: the index at which its element entered its group's list,
    // in 16 bits when no group has more than 65536 elements, else in 32.
    bulk_vector<std::uint16_t> short_entries;
    bulk_vector<std::int32_t> entries;
    std::vector<std::int32_t> places;  // one group's places in its final order
    free_slots slots;
};

// Makes the scan's arrays of ws hold m positions, the entries in 32 bits when
// wide, else in 16.
void reserve_scan(pass_workspace& ws, std::int32_t m, bool wide);

// Writes each group of ws.keys to order in its final order, from the ids
// the scan left in ws.scanned and their entries.
template <class entry_t>
void resolve_groups(const entry_t* entries, std::int32_t* order, pass_workspace& ws);

extern template void resolve_groups(const std::uint16_t*, std::int32_t*, pass_workspace&);
extern template void resolve_groups(const std::int32_t*, std::int32_t*, pass_workspace&);

// The pass over the elements j = 0 ... m-1 in scan order, of ids ids[j] and
// keys key_of(j), once ws.keys has counted them (end_count gave largest):
// writes to order[t] the id of the element that the pass leaves at position t.
template <class key_fn>
void finish_pass(std::int32_t m, key_fn key_of, const std::int32_t* ids, std::int32_t largest,
                 std::int32_t* order, pass_workspace& ws) {
    queue_keys& q = ws.keys;
    if (largest <= 1) {  // no two keys equal: the pass sorts
        for (std::int32_t j = 0; j < m; ++j) {
            order[q.start[subscript(key_of(j))]] = ids[j];
        }
        return;
    }
    const bool wide = largest > 65536;  // an insertion index past 16 bits
    reserve_scan(ws, m, wide);
    const auto scan = [&](auto* entries) {
        with_levels(q.shape.levels, [&](auto tag) {
            const queue_scan keys = scan_of(q);
            std::int32_t* const scanned = ws.scanned.data();
            for (std::int32_t j = 0; j < m; ++j) {
                const insertion in = insert<decltype(tag)::value>(keys, key_of(j));
                scanned[in.position] = ids[j];
                entries[in.position] =
                    static_cast<std::remove_pointer_t<decltype(entries)>>(in.entry);
            }
        });
        resolve_groups(entries, order, ws);
    };
    if (wide) {
        scan(ws.entries.data());
    } else {
        scan(ws.short_entries.data());
    }
}

}  // namespace quavlet::grouping
