// The grouping's order by the same queue rule as group_order
// (src/survey/grouping_queue.hpp), written plainly: binary indexed trees for
// the counts of smaller keys and for the free slots, a 32-bit array for each
// thing kept per line, the second pass run on each run of equal A by itself,
// and the current sources counted by sorting the pairs. What the grouping's
// packed queues, trees of four children and bit selection are measured
// against, in grouping_bench and in whole runs (bench/variants/).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "survey/bulk_array.hpp"
#include "survey/grouping.hpp"

namespace quavlet::baselines {

namespace plain_detail {

inline std::size_t at(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

// Counts over the places 0 ... size-1 in a binary indexed tree.
class counts {
  public:
    // Every place holding each.
    explicit counts(std::int32_t size, std::int32_t each = 0) : tree_(at(size) + 1, 0) {
        for (std::int32_t i = 1; i <= size; ++i) {
            tree_[at(i)] += each;
            const std::int32_t parent = i + (i & -i);
            if (parent <= size) {
                tree_[at(parent)] += tree_[at(i)];
            }
        }
    }

    void add(std::int32_t place, std::int32_t amount) {
        const auto size = static_cast<std::int32_t>(tree_.size()) - 1;
        for (std::int32_t i = place + 1; i <= size; i += i & -i) {
            tree_[at(i)] += amount;
        }
    }

    // The sum over the places before place.
    std::int32_t before(std::int32_t place) const {
        std::int32_t sum = 0;
        for (std::int32_t i = place; i > 0; i -= i & -i) {
            sum += tree_[at(i)];
        }
        return sum;
    }

    // The first place whose sum through it exceeds rank.
    std::int32_t find(std::int32_t rank) const {
        const auto size = static_cast<std::int32_t>(tree_.size()) - 1;
        std::int32_t place = 0;
        for (auto step =
                 static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(size)));
             step > 0; step /= 2) {
            if (place + step <= size && tree_[at(place + step)] <= rank) {
                place += step;
                rank -= tree_[at(place)];
            }
        }
        return place;
    }

  private:
    std::vector<std::int32_t> tree_;
};

// One exchange pass over ids in scan order with the keys 0 ... key_count-1:
// the ids in the order the pass leaves them. Each key's queue is a cyclic
// list whose front moves with every smaller key seen; an element enters its
// list just before the front, and the lists are resolved latest entry first,
// each element taking the free slot of its entry index.
inline std::vector<std::int32_t> queue_pass(const std::vector<std::int32_t>& ids,
                                            const std::vector<std::int32_t>& keys,
                                            std::int32_t key_count) {
    const auto m = static_cast<std::int32_t>(ids.size());
    std::vector<std::int32_t> start(at(key_count) + 1, 0);
    for (const std::int32_t k : keys) {
        ++start[at(k) + 1];
    }
    for (std::int32_t k = 0; k < key_count; ++k) {
        start[at(k) + 1] += start[at(k)];
    }
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    std::vector<std::int32_t> front(at(key_count), 0);
    std::vector<std::int32_t> scanned(at(m));
    std::vector<std::int32_t> entry(at(m));
    counts seen(key_count);
    for (std::int32_t j = 0; j < m; ++j) {
        const std::int32_t v = keys[at(j)];
        const std::int32_t smaller = seen.before(v);
        seen.add(v, 1);
        const std::int32_t size = fill[at(v)] - start[at(v)];
        const std::int32_t e =
            size > 0 ? static_cast<std::int32_t>((std::int64_t{front[at(v)]} + smaller) % size) : 0;
        front[at(v)] = e + 1 - smaller;
        scanned[at(fill[at(v)])] = ids[at(j)];
        entry[at(fill[at(v)])] = e;
        ++fill[at(v)];
    }
    std::vector<std::int32_t> out(at(m));
    for (std::int32_t v = 0; v < key_count; ++v) {
        const std::int32_t first = start[at(v)];
        const std::int32_t size = start[at(v) + 1] - first;
        if (size == 0) {
            continue;
        }
        // every smaller element has rotated the queue by the end
        const auto offset = static_cast<std::int32_t>((std::int64_t{front[at(v)]} + first) % size);
        counts free(size, 1);
        for (std::int32_t t = size - 1; t >= 0; --t) {
            const std::int32_t slot = free.find(entry[at(first + t)]);
            free.add(slot, -1);
            out[at(first + (slot - offset + size) % size)] = scanned[at(first + t)];
        }
    }
    return out;
}

}  // namespace plain_detail

// group_order's result for valid lines.
inline bulk_vector<std::int32_t> plain_group_order(const line_pairs& lines) {
    using plain_detail::at;
    const std::size_t n = lines.a.size();
    std::vector<std::int32_t> by_a;
    {
        std::vector<std::int32_t> ids(n);
        std::vector<std::int32_t> keys(n);
        for (std::size_t j = 0; j < n; ++j) {
            ids[j] = static_cast<std::int32_t>(j);
            keys[j] = static_cast<std::int32_t>(lines.rank[lines.a[j]]);
        }
        by_a = plain_detail::queue_pass(ids, keys, static_cast<std::int32_t>(lines.rank_count));
    }
    bulk_vector<std::int32_t> order(n);
    const auto a_of = [&](std::size_t d) { return lines.rank[lines.a[at(by_a[d])]]; };
    for (std::size_t first = 0, last = 0; first < n; first = last) {
        for (last = first + 1; last < n && a_of(last) == a_of(first); ++last) {
        }
        const std::vector<std::int32_t> run(by_a.begin() + static_cast<std::ptrdiff_t>(first),
                                            by_a.begin() + static_cast<std::ptrdiff_t>(last));
        // the run's ranks of B, numbered among themselves
        std::vector<std::uint32_t> b(run.size());
        for (std::size_t t = 0; t < run.size(); ++t) {
            b[t] = lines.rank[lines.b[at(run[t])]];
        }
        std::vector<std::uint32_t> distinct = b;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        std::vector<std::int32_t> b_keys(run.size());
        for (std::size_t t = 0; t < run.size(); ++t) {
            b_keys[t] = static_cast<std::int32_t>(
                std::lower_bound(distinct.begin(), distinct.end(), b[t]) - distinct.begin());
        }
        const std::vector<std::int32_t> sorted =
            plain_detail::queue_pass(run, b_keys, static_cast<std::int32_t>(distinct.size()));
        std::copy(sorted.begin(), sorted.end(), order.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return order;
}

// count_pairs' result for valid lines.
inline std::int32_t plain_count_pairs(const line_pairs& lines) {
    std::vector<std::uint64_t> pairs(lines.a.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i] = std::uint64_t{lines.rank[lines.a[i]]} << 32 | lines.rank[lines.b[i]];
    }
    std::sort(pairs.begin(), pairs.end());
    return static_cast<std::int32_t>(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
}

}  // namespace quavlet::baselines
