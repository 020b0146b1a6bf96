#include "survey/grouping_queue.hpp"

#include <algorithm>

namespace quavlet::grouping {

namespace {

// Makes v hold at least size entries; their content is not kept.
template <class Array>
void fit(Array& v, idx size) {
    if (v.size() < at(size)) {
        v.clear();
        v.resize(at(size));
    }
}

}  // namespace

template <class entry_t>
void place_group(const queue_keys& q, idx key, const entry_t* entries, idx* places,
                 free_slots& slots) {
    const idx first = q.start[at(key)];
    const idx size = q.start[at(key) + 1] - first;
    if (size <= 1) {
        places[0] = 0;  // size is 1: groups are never empty
        return;
    }
    // Every smaller element, first of them, has rotated the queue by the end.
    const auto offset = static_cast<idx>((std::int64_t{q.front[at(key)]} + first) % size);
    const auto to_final = [=](idx slot) {
        return slot >= offset ? slot - offset : slot - offset + size;
    };
    if (size <= 64) {  // the free slots fit one word
        std::uint64_t free = ~std::uint64_t{0} >> (64 - size);
        for (idx t = size - 1; t >= 0; --t) {
            const int slot = select_bit(free, static_cast<idx>(entries[t]));
            free &= ~(std::uint64_t{1} << slot);
            places[t] = to_final(slot);
        }
        return;
    }
    reset_slots(slots, size);
    with_levels(slots.shape.levels, [&](auto tag) {
        for (idx t = size - 1; t >= 0; --t) {
            places[t] =
                to_final(take_slot<decltype(tag)::value>(slots, static_cast<idx>(entries[t])));
        }
    });
}

template void place_group(const queue_keys&, idx, const std::uint16_t*, idx*, free_slots&);
template void place_group(const queue_keys&, idx, const idx*, idx*, free_slots&);

void begin_pass(queue_keys& q, idx key_count) {
    q.key_count = key_count;
    q.shape = shape_for(key_count);
    q.counts.assign(q.shape.entries, 0);
    fit(q.start, key_count + 1);
    fit(q.fill, key_count);
    fit(q.front, key_count);
    std::fill(q.start.begin(), q.start.begin() + key_count + 1, 0);
}

idx end_count(queue_keys& q) {
    idx largest = 0;
    for (idx key = 0; key < q.key_count; ++key) {
        largest = std::max(largest, q.start[at(key) + 1]);
        q.start[at(key) + 1] += q.start[at(key)];
        q.fill[at(key)] = q.start[at(key)];
    }
    return largest;
}

void reserve_scan(pass_workspace& ws, idx m, bool wide) {
    fit(ws.scanned, m);
    if (wide) {
        fit(ws.entries, m);
    } else {
        fit(ws.short_entries, m);
    }
}

template <class entry_t>
void resolve_groups(const entry_t* entries, idx* order, pass_workspace& ws) {
    const queue_keys& q = ws.keys;
    const idx* const scanned = ws.scanned.data();
    for (idx key = 0; key < q.key_count; ++key) {
        const idx first = q.start[at(key)];
        const idx size = q.start[at(key) + 1] - first;
        if (size <= 1) {
            if (size == 1) {
                order[first] = scanned[first];
            }
            continue;
        }
        fit(ws.places, size);
        idx* const places = ws.places.data();
        place_group(q, key, entries + first, places, ws.slots);
        for (idx t = 0; t < size; ++t) {
            order[first + places[t]] = scanned[first + t];
        }
    }
}

template void resolve_groups(const std::uint16_t*, idx*, pass_workspace&);
template void resolve_groups(const idx*, idx*, pass_workspace&);

}  // namespace quavlet::grouping
