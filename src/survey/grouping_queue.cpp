#include "survey/grouping_queue.hpp"

#include <algorithm>
#include <cstddef>

namespace quavlet::grouping {

namespace {

using idx = std::int32_t;

std::size_t at(idx i) {
    return static_cast<std::size_t>(i);
}

idx lowest_bit(idx i) {
    return i & -i;
}

// Makes v hold at least size entries; their content is not kept.
template <class Array>
void fit(Array& v, idx size) {
    if (v.size() < at(size)) {
        v.clear();
        v.resize(at(size));
    }
}

// The scan. With s = the number of smaller elements scanned so far, the front
// offset of group r is (front[r] + s) mod its size: front[r] holds the offset
// just after the last insertion less s at that time, which applies every
// rotation since then at once. order and entries collect, group by group in
// scan order, every element and the index at which it entered.
template <class code_t, class entry_t>
void scan(std::span<const code_t> codes, const idx* rank_of_code, idx rank_count, idx* order,
          entry_t* entries, queue_workspace& ws) {
    idx* const seen = ws.seen.data();
    const idx* const start = ws.start.data();
    idx* const fill = ws.fill.data();
    idx* const front = ws.front.data();
    const auto m = static_cast<idx>(codes.size());

    std::fill(seen, seen + rank_count + 1, 0);
    for (idx j = 0; j < m; ++j) {
        const idx rank = rank_of_code[codes[at(j)]];
        idx smaller = 0;
        for (idx node = rank; node > 0; node -= lowest_bit(node)) {
            smaller += seen[node];
        }
        for (idx node = rank + 1; node <= rank_count; node += lowest_bit(node)) {
            ++seen[node];
        }
        const idx size = fill[rank] - start[rank];
        std::int64_t entry = 0;  // front[rank] is not set before the group's first element
        if (size > 0) {
            entry = std::int64_t{front[rank]} + smaller;  // at least 1
            if (entry >= size) {
                entry = entry - size < size ? entry - size : entry % size;
            }
        }
        front[rank] = static_cast<idx>(entry + 1 - smaller);
        order[fill[rank]] = j;
        entries[fill[rank]] = static_cast<entry_t>(entry);
        ++fill[rank];
    }
}

// Each group's list, resolved latest insertion first: an element that entered
// at index e takes the e-th free slot. Read from the front offset (every
// smaller element, start[r] of them, has rotated the queue by the end), the
// list is the queue.
template <class entry_t>
void resolve(idx rank_count, idx* order, const entry_t* entries, queue_workspace& ws) {
    const idx* const start = ws.start.data();
    const idx* const front = ws.front.data();
    free_slots& slots = ws.slots;
    for (idx rank = 0; rank < rank_count; ++rank) {
        const idx first = start[rank];
        const idx size = start[rank + 1] - first;
        if (size <= 1) {
            continue;
        }
        const auto offset = static_cast<idx>((std::int64_t{front[rank]} + first) % size);
        fit(ws.list, size);
        idx* const list = ws.list.data();
        const auto place = [&](idx slot, idx t) {
            list[slot >= offset ? slot - offset : slot - offset + size] = order[first + t];
        };
        reset_slots(slots, size);
        for (idx t = size - 1; t >= 0; --t) {
            place(take_slot(slots, entries[first + t]), t);
        }
        std::copy(list, list + size, order + first);
    }
}

}  // namespace

template <class code_t>
void exchange_pass(std::span<const code_t> codes, std::span<const std::int32_t> rank_of_code,
                   std::int32_t rank_count, std::span<std::int32_t> order, queue_workspace& ws) {
    const auto m = static_cast<idx>(codes.size());
    fit(ws.seen, rank_count + 1);
    fit(ws.start, rank_count + 1);
    fit(ws.fill, rank_count);
    fit(ws.front, rank_count);
    idx* const start = ws.start.data();
    idx* const fill = ws.fill.data();
    const idx* const rank_of = rank_of_code.data();

    // Group r takes the positions start[r] ... start[r+1]-1, in rank order.
    std::fill(start, start + rank_count + 1, 0);
    for (idx j = 0; j < m; ++j) {
        ++start[rank_of[codes[at(j)]] + 1];
    }
    idx largest = 0;
    for (idx rank = 0; rank < rank_count; ++rank) {
        largest = std::max(largest, start[rank + 1]);
        start[rank + 1] += start[rank];
        fill[rank] = start[rank];
    }
    if (largest <= 65536) {  // every insertion index fits
        fit(ws.short_entries, m);
        scan(codes, rank_of_code.data(), rank_count, order.data(), ws.short_entries.data(), ws);
        resolve(rank_count, order.data(), ws.short_entries.data(), ws);
    } else {
        fit(ws.entries, m);
        scan(codes, rank_of_code.data(), rank_count, order.data(), ws.entries.data(), ws);
        resolve(rank_count, order.data(), ws.entries.data(), ws);
    }
}

template void exchange_pass(std::span<const std::uint16_t>, std::span<const std::int32_t>,
                            std::int32_t, std::span<std::int32_t>, queue_workspace&);
template void exchange_pass(std::span<const std::int32_t>, std::span<const std::int32_t>,
                            std::int32_t, std::span<std::int32_t>, queue_workspace&);

}  // namespace quavlet::grouping
