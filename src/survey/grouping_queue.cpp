#include "survey/grouping_queue.hpp"

#include <algorithm>
#include <bit>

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
    const auto m = static_cast<idx>(keys.size());
    for (idx j = 0; j < m; ++j) {
        const insertion in = insert(q, static_cast<idx>(keys[at(j)]));
        order[in.position] = ids[at(j)];
        entries[in.position] = static_cast<entry_t>(in.entry);
    }
    for (idx key = 0; key < q.key_count; ++key) {
        const idx first = q.start[at(key)];
        const idx size = q.start[at(key) + 1] - first;
        if (size <= 1) {
            continue;
        }
        fit(ws.list, size);
        idx* const list = ws.list.data();
        resolve_group(
            q, key, ws.slots, [&](idx t) { return static_cast<idx>(entries[first + t]); },
            [&](idx t, idx slot) { list[slot] = order[first + t]; });
        std::copy(list, list + size, order + first);
    }
}

}  // namespace

void begin_pass(queue_keys& q, idx key_count) {
    q.key_count = key_count;
    const auto span = std::bit_ceil(static_cast<std::uint32_t>(std::max(key_count, 1)));
    q.levels = std::countr_zero(span);
    fit(q.seen, static_cast<idx>(span));
    fit(q.start, key_count + 1);
    fit(q.fill, key_count);
    fit(q.front, key_count);
    std::fill(q.seen.begin(), q.seen.begin() + static_cast<std::ptrdiff_t>(span), 0);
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
