/*
 * Prepares the counts and positions for a pass and, after the scan, turns the recorded list
 * indices into the final order of each group. begin_pass zeroes the counts, end_count makes them
 * group starts, and resolve_groups runs place_group on each group of two or more. The workspace
 * arrays are reused between passes and may be longer than the current one needs.
 */
#include "survey/grouping_queue.hpp"

#include <algorithm>

namespace quavlet::grouping {

namespace {

// Makes v hold at least size entries; their content is not kept.
template <class Array>
void fit(Array& v, std::int32_t size) {
    // An array already long enough is left as it is, old values included, so loops go by key_count
    // and not by size(). Clearing first spares a reallocation from copying values nobody needs.
    if (v.size() < subscript(size)) {
        v.clear();
        v.resize(subscript(size));
    }
}

}  // namespace

template <class entry_t>
void place_group(const queue_keys& q, std::int32_t key, const entry_t* entries,
                 std::int32_t* places, free_slots& slots) {
    const std::int32_t first = q.start[subscript(key)];
    const std::int32_t size = q.start[subscript(key) + 1] - first;
    if (size <= 1) {
        places[0] = 0;  // size is 1: groups are never empty
        return;
    }
    // Every smaller element, first of them, has rotated the queue by the end.
    const auto offset =
        static_cast<std::int32_t>((std::int64_t{q.front[subscript(key)]} + first) % size);
    // The slot at offset is the front of the queue and becomes place 0. With size 3 and offset 2,
    // slots 2, 0, 1 go to places 0, 1, 2.
    const auto to_final = [=](std::int32_t slot) {
        return slot >= offset ? slot - offset : slot - offset + size;
    };
    if (size <= 64) {  // the free slots fit one word
        // size is 2 to 64 here, so the shift stays below 64, where it would be undefined.
        std::uint64_t free = ~std::uint64_t{0} >> (64 - size);
        // The last element's index is its final slot; earlier ones count only slots still free.
        // Entries 0, 0 take slots 1 and 0, which offset 1 turns into places 0 and 1.
        for (std::int32_t t = size - 1; t >= 0; --t) {
            const int slot = select_bit(free, static_cast<std::int32_t>(entries[t]));
            free &= ~(std::uint64_t{1} << slot);
            places[t] = to_final(slot);
        }
        return;
    }
    reset_slots(slots, size);
    with_levels(slots.shape.levels, [&](auto tag) {
        for (std::int32_t t = size - 1; t >= 0; --t) {
            places[t] = to_final(
                take_slot<decltype(tag)::value>(slots, static_cast<std::int32_t>(entries[t])));
        }
    });
}

template void place_group(const queue_keys&, std::int32_t, const std::uint16_t*, std::int32_t*,
                          free_slots&);
template void place_group(const queue_keys&, std::int32_t, const std::int32_t*, std::int32_t*,
                          free_slots&);

// fill and front keep old values here: end_count sets fill, and a group's first insertion sets its
// front.
void begin_pass(queue_keys& q, std::int32_t key_count) {
    q.key_count = key_count;
    q.shape = shape_for(key_count);
    q.counts.assign(q.shape.entries, 0);
    fit(q.start, key_count + 1);
    fit(q.fill, key_count);
    fit(q.front, key_count);
    std::fill(q.start.begin(), q.start.begin() + key_count + 1, 0);
}

// Counts 2, 0, 3 stand in start as 0, 2, 0, 3 and become 0, 2, 2, 5, with 3 returned. The maximum
// must be taken before the running sum overwrites the count.
std::int32_t end_count(queue_keys& q) {
    std::int32_t largest = 0;
    for (std::int32_t key = 0; key < q.key_count; ++key) {
        largest = std::max(largest, q.start[subscript(key) + 1]);
        q.start[subscript(key) + 1] += q.start[subscript(key)];
        q.fill[subscript(key)] = q.start[subscript(key)];
    }
    return largest;
}

void reserve_scan(pass_workspace& ws, std::int32_t m, bool wide) {
    fit(ws.scanned, m);
    if (wide) {
        fit(ws.entries, m);
    } else {
        fit(ws.short_entries, m);
    }
}

template <class entry_t>
void resolve_groups(const entry_t* entries, std::int32_t* order, pass_workspace& ws) {
    const queue_keys& q = ws.keys;
    const std::int32_t* const scanned = ws.scanned.data();
    for (std::int32_t key = 0; key < q.key_count; ++key) {
        const std::int32_t first = q.start[subscript(key)];
        const std::int32_t size = q.start[subscript(key) + 1] - first;
        if (size <= 1) {
            if (size == 1) {
                order[first] = scanned[first];
            }
            continue;
        }
        fit(ws.places, size);
        std::int32_t* const places = ws.places.data();
        place_group(q, key, entries + first, places, ws.slots);
        for (std::int32_t t = 0; t < size; ++t) {
            order[first + places[t]] = scanned[first + t];
        }
    }
}

template void resolve_groups(const std::uint16_t*, std::int32_t*, pass_workspace&);
template void resolve_groups(const std::int32_t*, std::int32_t*, pass_workspace&);

}  // namespace quavlet::grouping
