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

template <class entry_t>
void run_pass(std::span<const std::uint32_t> keys, std::span<const idx> ids, idx* order,
              entry_t* entries, pass_workspace& ws) {
    queue_keys& q = ws.keys;
    const queue_scan scan = scan_of(q);
    const auto m = static_cast<idx>(keys.size());
    for (idx j = 0; j < m; ++j) {
        const insertion in = insert(scan, static_cast<idx>(keys[at(j)]));
        order[in.position] = ids[at(j)];
        entries[in.position] = static_cast<entry_t>(in.entry);
    }
    for (idx key = 0; key < q.key_count; ++key) {
        const idx first = q.start[at(key)];
        const idx size = q.start[at(key) + 1] - first;
        if (size <= 1) {
            continue;
        }
        fit(ws.places, size);
        fit(ws.list, size);
        place_group(q, key, entries + first, ws.places.data(), ws.slots);
        for (idx t = 0; t < size; ++t) {
            ws.list[at(ws.places[at(t)])] = order[first + t];
        }
        std::copy(ws.list.begin(), ws.list.begin() + size, order + first);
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
    for (idx t = size - 1; t >= 0; --t) {
        places[t] = to_final(take_slot(slots, static_cast<idx>(entries[t])));
    }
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

void exchange_pass(std::span<const std::uint32_t> keys, idx key_count, std::span<const idx> ids,
                   std::span<idx> order, pass_workspace& ws) {
    queue_keys& q = ws.keys;
    begin_pass(q, key_count);
    for (const std::uint32_t key : keys) {
        count_key(q, static_cast<idx>(key));
    }
    const auto m = static_cast<idx>(keys.size());
    if (end_count(q) <= 65536) {  // every insertion index fits
        fit(ws.short_entries, m);
        run_pass(keys, ids, order.data(), ws.short_entries.data(), ws);
    } else {
        fit(ws.entries, m);
        run_pass(keys, ids, order.data(), ws.entries.data(), ws);
    }
}

}  // namespace quavlet::grouping
