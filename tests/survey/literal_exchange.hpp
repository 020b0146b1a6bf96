// The two exchange passes that define the datum order, literally and in
// quadratic time: the reference the fast grouping is tested and benchmarked
// against. Beside them, the same passes by the queue rule simulated queue by
// queue, for inputs too large for the literal passes but with few distinct
// keys. Not part of the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace quavlet::testing {

// result[d] is the 0-based line that becomes datum d + 1.
inline std::vector<std::int32_t> literal_order(const std::vector<double>& xa,
                                               const std::vector<double>& xb) {
    const std::size_t n = xa.size();
    std::vector<std::int32_t> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::int32_t>(i);
    }
    auto at = [](std::int32_t line) { return static_cast<std::size_t>(line); };
    // By A: every later line whose A is smaller is exchanged into place i.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (xa[at(p[i])] > xa[at(p[j])]) {
                std::swap(p[i], p[j]);
            }
        }
    }
    // By B, among the following lines with the same A.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n && xa[at(p[j])] == xa[at(p[i])]; ++j) {
            if (xb[at(p[i])] > xb[at(p[j])]) {
                std::swap(p[i], p[j]);
            }
        }
    }
    return p;
}

// One exchange pass alone, literally: ids in scan order, with the keys key[id].
template <class key_t>
std::vector<std::int32_t> literal_pass(std::vector<std::int32_t> ids,
                                       const std::vector<key_t>& key) {
    auto key_of = [&](std::int32_t id) { return key[static_cast<std::size_t>(id)]; };
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        for (std::size_t j = i + 1; j < ids.size(); ++j) {
            if (key_of(ids[i]) > key_of(ids[j])) {
                std::swap(ids[i], ids[j]);
            }
        }
    }
    return ids;
}

// One exchange pass over ids in scan order with the keys key[id], by the queue
// rule: each element is appended to the queue of its key, after every
// non-empty queue of a larger key has moved its front element to its back.
// The queues, in key order, are the result. Time n times the distinct keys.
template <class key_t>
std::vector<std::int32_t> queue_rule_pass(const std::vector<std::int32_t>& ids,
                                          const std::vector<key_t>& key) {
    std::map<key_t, std::deque<std::int32_t>> queues;
    for (const std::int32_t id : ids) {
        queues[key[static_cast<std::size_t>(id)]];
    }
    for (const std::int32_t id : ids) {
        const key_t k = key[static_cast<std::size_t>(id)];
        for (auto it = queues.upper_bound(k); it != queues.end(); ++it) {
            if (!it->second.empty()) {
                it->second.push_back(it->second.front());
                it->second.pop_front();
            }
        }
        queues[k].push_back(id);
    }
    std::vector<std::int32_t> out;
    for (const auto& [k, queue] : queues) {
        out.insert(out.end(), queue.begin(), queue.end());
    }
    return out;
}

// literal_order by the queue rule.
inline std::vector<std::int32_t> queue_rule_order(const std::vector<double>& xa,
                                                  const std::vector<double>& xb) {
    std::vector<std::int32_t> lines(xa.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] = static_cast<std::int32_t>(i);
    }
    std::vector<std::int32_t> order = queue_rule_pass(lines, xa);
    auto a_of = [&](std::size_t d) { return xa[static_cast<std::size_t>(order[d])]; };
    for (std::size_t first = 0, last = 0; first < order.size(); first = last) {
        for (last = first + 1; last < order.size() && a_of(last) == a_of(first); ++last) {
        }
        const std::vector<std::int32_t> run(order.begin() + static_cast<std::ptrdiff_t>(first),
                                            order.begin() + static_cast<std::ptrdiff_t>(last));
        const std::vector<std::int32_t> sorted = queue_rule_pass(run, xb);
        std::copy(sorted.begin(), sorted.end(), order.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return order;
}

}  // namespace quavlet::testing
