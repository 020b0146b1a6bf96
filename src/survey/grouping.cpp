#include "survey/grouping.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include "survey/grouping_index.hpp"
#include "survey/grouping_queue.hpp"

namespace quavlet {

namespace {

using grouping::subscript;

constexpr auto max_lines = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// The rank of every electrode, checked, and their count. When rank_count
// exceeds the electrodes, the ranks are renumbered densely in the same order,
// so that a table per rank is never larger than one per electrode.
struct checked_ranks {
    std::span<const std::uint32_t> of;  // per electrode
    std::int32_t count = 0;
    std::vector<std::uint32_t> renumbered;
};

std::uint32_t largest(std::span<const std::uint32_t> values) {
    std::uint32_t most = 0;
    for (const std::uint32_t v : values) {
        most = std::max(most, v);
    }
    return most;
}

checked_ranks check(const line_pairs& lines) {
    if (lines.a.size() != lines.b.size()) {
        throw std::invalid_argument("grouping: a and b differ in size");
    }
    if (lines.a.size() > max_lines) {
        throw std::invalid_argument("grouping: more than INT32_MAX lines");
    }
    const std::size_t electrodes = lines.rank.size();
    if (!lines.a.empty() && (std::max(largest(lines.a), largest(lines.b)) >= electrodes)) {
        throw std::invalid_argument("grouping: an electrode number without a rank");
    }
    if (!lines.rank.empty() && largest(lines.rank) >= lines.rank_count) {
        throw std::invalid_argument("grouping: a rank not below rank_count");
    }
    checked_ranks ranks;
    ranks.of = lines.rank;
    if (lines.rank_count <= electrodes && lines.rank_count <= max_lines) {
        ranks.count = static_cast<std::int32_t>(lines.rank_count);
        return ranks;
    }
    std::vector<std::uint32_t> distinct(lines.rank.begin(), lines.rank.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() > max_lines) {
        throw std::invalid_argument("grouping: more than INT32_MAX ranks");
    }
    ranks.renumbered.resize(electrodes);
    for (std::size_t e = 0; e < electrodes; ++e) {
        ranks.renumbered[e] = static_cast<std::uint32_t>(
            std::lower_bound(distinct.begin(), distinct.end(), lines.rank[e]) - distinct.begin());
    }
    ranks.of = ranks.renumbered;
    ranks.count = static_cast<std::int32_t>(distinct.size());
    return ranks;
}

// The second pass over the lines of one A, given in the order of the first
// pass with the rank of their B, each rank added as it comes. The ranks of B
// are renumbered among those of the run, so that the pass's tables are as
// small as the run.
struct second_pass {
    std::vector<std::int32_t> b_count;    // per rank: the run's lines with it; 0 between runs
    std::vector<std::int32_t> local;      // per rank: its number among the run's ranks
    std::vector<std::uint32_t> distinct;  // the run's ranks
    grouping::pass_workspace ws;

    explicit second_pass(std::int32_t rank_count)
        : b_count(subscript(rank_count), 0), local(subscript(rank_count)) {}

    void add(std::uint32_t b_rank) {
        if (b_count[b_rank]++ == 0) {
            distinct.push_back(b_rank);
        }
    }

    // Writes the run's lines, lines[0 ... size-1] with the ranks of B b_rank,
    // to out in the order of the pass.
    void run(const std::int32_t* lines, const std::uint32_t* b_rank, std::int32_t size,
             std::int32_t* out) {
        if (distinct.size() == 1) {  // one B: the pass leaves the run as it is
            std::copy(lines, lines + size, out);
        } else {
            std::sort(distinct.begin(), distinct.end());
            grouping::queue_keys& q = ws.keys;
            grouping::begin_pass(q, static_cast<std::int32_t>(distinct.size()));
            for (std::size_t i = 0; i < distinct.size(); ++i) {
                local[distinct[i]] = static_cast<std::int32_t>(i);
                grouping::count_key(q, static_cast<std::int32_t>(i), b_count[distinct[i]]);
            }
            const std::int32_t largest = grouping::end_count(q);
            const std::int32_t* const local_of = local.data();
            grouping::finish_pass(
                size, [=](std::int32_t p) { return local_of[b_rank[p]]; }, lines, largest, out, ws);
        }
        for (const std::uint32_t r : distinct) {
            b_count[r] = 0;
        }
        distinct.clear();
    }
};

// Both passes, once the first pass's groups are counted in q (largest_group
// the largest). The scan carries each line's rank of B beside its insertion
// index in one aux_t, the index above b_bits bits.
template <class aux_t>
void both_passes(const line_pairs& lines, std::span<const std::uint32_t> rank,
                 std::int32_t rank_count, int b_bits, grouping::queue_keys& q,
                 bulk_vector<std::int32_t>& order) {
    const std::size_t n = lines.a.size();
    bulk_vector<aux_t> aux(n);  // every entry written by the scan
    grouping::with_levels(q.shape.levels, [&](auto tag) {
        const std::uint32_t* const a = lines.a.data();
        const std::uint32_t* const b = lines.b.data();
        const std::uint32_t* const rank_of = rank.data();
        std::int32_t* const out = order.data();
        aux_t* const carried = aux.data();
        const grouping::queue_scan scan = grouping::scan_of(q);
        for (std::size_t j = 0; j < n; ++j) {
            const grouping::insertion in = grouping::insert<decltype(tag)::value>(
                scan, static_cast<std::int32_t>(rank_of[a[j]]));
            out[in.position] = static_cast<std::int32_t>(j);
            carried[in.position] = static_cast<aux_t>(aux_t(in.entry) << b_bits) | rank_of[b[j]];
        }
    });
    const aux_t b_mask = (aux_t{1} << b_bits) - 1;
    second_pass second(rank_count);
    grouping::free_slots slots;
    std::vector<std::int32_t> places;  // of the lines of one A, in the order of the first pass
    bulk_vector<std::int32_t> run;     // the lines of one A in the order of the first pass
    std::vector<std::uint32_t> run_b;
    for (std::int32_t key = 0; key < rank_count; ++key) {
        const std::int32_t first = q.start[subscript(key)];
        const std::int32_t size = q.start[subscript(key) + 1] - first;
        if (size <= 1) {
            continue;  // the scan has put its line in place
        }
        places.resize(subscript(size));
        run.resize(subscript(size));
        run_b.resize(subscript(size));
        const aux_t* const carried = aux.data() + first;
        for (std::int32_t t = 0; t < size; ++t) {
            places[subscript(t)] = static_cast<std::int32_t>(carried[t] >> b_bits);
        }
        grouping::place_group(q, key, places.data(), places.data(), slots);
        for (std::int32_t t = 0; t < size; ++t) {
            const auto b_rank = static_cast<std::uint32_t>(carried[t] & b_mask);
            run[subscript(places[subscript(t)])] = order[subscript(first + t)];
            run_b[subscript(places[subscript(t)])] = b_rank;
            second.add(b_rank);
        }
        second.run(run.data(), run_b.data(), size, order.data() + first);
    }
}

}  // namespace

bulk_vector<std::int32_t> group_order(const line_pairs& lines) {
    const checked_ranks ranks = check(lines);
    const std::size_t n = lines.a.size();
    bulk_vector<std::int32_t> order(n);  // every entry written by the first pass
    if (n == 0) {
        return order;
    }
    grouping::queue_keys q;
    grouping::begin_pass(q, ranks.count);
    for (const std::uint32_t e : lines.a) {
        grouping::count_key(q, static_cast<std::int32_t>(ranks.of[e]));
    }
    const std::int32_t largest_group = grouping::end_count(q);
    if (largest_group == 1) {  // no two lines of one A: the passes sort by A
        for (std::size_t j = 0; j < n; ++j) {
            order[subscript(q.start[ranks.of[lines.a[j]]])] = static_cast<std::int32_t>(j);
        }
        return order;
    }
    const auto b_bits =
        static_cast<int>(std::bit_width(static_cast<std::uint32_t>(ranks.count - 1)));
    const auto entry_bits =
        static_cast<int>(std::bit_width(static_cast<std::uint32_t>(largest_group - 1)));
    if (b_bits + entry_bits <= 32) {
        both_passes<std::uint32_t>(lines, ranks.of, ranks.count, b_bits, q, order);
    } else {
        both_passes<std::uint64_t>(lines, ranks.of, ranks.count, b_bits, q, order);
    }
    return order;
}

// One bit per possible pair of ranks when that table takes at most 4 bytes a
// line (32 bits) plus 1 MiB (2^23 bits), half what sorting the pairs takes
// (8 bytes a line): a real survey has a few hundred electrode positions.
// Else the pairs sorted.
std::int32_t count_pairs(const line_pairs& lines) {
    const checked_ranks ranks = check(lines);
    const std::size_t n = lines.a.size();
    const auto rank_count = static_cast<std::uint64_t>(ranks.count);
    const std::uint32_t* const rank = ranks.of.data();
    std::int32_t count = 0;
    if (rank_count * rank_count <= 32 * std::uint64_t{n} + (std::uint64_t{1} << 23)) {
        std::vector<std::uint64_t> seen(
            static_cast<std::size_t>((rank_count * rank_count + 63) / 64));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t cell = rank[lines.a[i]] * rank_count + rank[lines.b[i]];
            std::uint64_t& word = seen[cell / 64];
            const std::uint64_t bit = std::uint64_t{1} << (cell % 64);
            count += (word & bit) == 0 ? 1 : 0;
            word |= bit;
        }
        return count;
    }
    bulk_vector<std::uint64_t> pairs(n);  // every entry written below
    for (std::size_t i = 0; i < n; ++i) {
        pairs[i] = std::uint64_t{rank[lines.a[i]]} << 32 | rank[lines.b[i]];
    }
    std::sort(pairs.begin(), pairs.end());
    return static_cast<std::int32_t>(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
}

}  // namespace quavlet
