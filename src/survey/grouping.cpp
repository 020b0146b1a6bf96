#include "survey/grouping.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include "survey/grouping_queue.hpp"

namespace quavlet {

namespace grouping {

namespace {

using idx = std::int32_t;

std::size_t at(idx i) {
    return static_cast<std::size_t>(i);
}

}  // namespace

// The first pass orders the lines by the rank of their A. After it the lines
// of each A stand together, and the second pass orders each such run by the
// rank of B among the pairs with that A.
template <class code_t>
bulk_vector<std::int32_t> order_by_pairs(const pair_ranks<code_t>& ranks) {
    const auto n = static_cast<idx>(ranks.of_line.size());
    const auto a_count = static_cast<idx>(ranks.first_pair_of_a.size()) - 1;
    bulk_vector<idx> order(at(n));  // every entry written by the first pass
    queue_workspace ws;
    exchange_pass<code_t>(ranks.of_line, ranks.a_of_pair, a_count, order, ws);

    const std::vector<idx> a_start(ws.start.begin(), ws.start.begin() + a_count + 1);
    bulk_vector<idx> run;  // the lines of one A, in the order of the first pass
    bulk_vector<code_t> run_codes;
    for (idx a = 0; a < a_count; ++a) {
        const idx b_count = ranks.first_pair_of_a[at(a + 1)] - ranks.first_pair_of_a[at(a)];
        if (b_count < 2) {
            continue;
        }
        const auto first = order.begin() + a_start[at(a)];
        const auto last = order.begin() + a_start[at(a + 1)];
        run.assign(first, last);
        run_codes.resize(run.size());
        for (std::size_t j = 0; j < run.size(); ++j) {
            run_codes[j] = ranks.of_line[at(run[j])];
        }
        const std::span<idx> run_order(first, last);
        exchange_pass<code_t>(run_codes, ranks.b_of_pair, b_count, run_order, ws);
        for (idx& line : run_order) {
            line = run[at(line)];
        }
    }
    return order;
}

template bulk_vector<std::int32_t> order_by_pairs(const pair_ranks<std::uint16_t>&);
template bulk_vector<std::int32_t> order_by_pairs(const pair_ranks<std::int32_t>&);

}  // namespace grouping

// Hashing finds the pairs of a real survey faster and in less memory than
// sorting the lines, and its ranks fit 16 bits there. Past half the lines in
// distinct pairs, sorting is the faster and smaller of the two. Past 65536
// pairs hashing tries again with 32-bit ranks, but gives way already past a
// quarter of the lines: data with that many pairs are seldom a real survey,
// and mostly distinct ones would otherwise be hashed at length only to be
// sorted.
bulk_vector<std::int32_t> group_order(std::span<const double> xa_line,
                                      std::span<const double> xb_line) {
    if (xa_line.size() != xb_line.size()) {
        throw std::invalid_argument("group_order: xa_line and xb_line differ in size");
    }
    if (xa_line.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::invalid_argument("group_order: more than INT32_MAX lines");
    }
    {
        grouping::pair_ranks<std::uint16_t> ranks;
        if (grouping::rank_pairs_by_hashing(xa_line, xb_line, xa_line.size() / 2 + 64, ranks)) {
            return grouping::order_by_pairs(ranks);
        }
    }
    // Hashing into 16 bits failed: too many pairs, or keys that defeat the
    // hash. Only a limit above 65536 lets 32 bits do better.
    const std::size_t wide_limit = xa_line.size() / 4 + 64;
    grouping::pair_ranks<std::int32_t> ranks;
    if (wide_limit <= 65536 ||
        !grouping::rank_pairs_by_hashing(xa_line, xb_line, wide_limit, ranks)) {
        grouping::rank_pairs_by_sorting(xa_line, xb_line, ranks);
    }
    return grouping::order_by_pairs(ranks);
}

bulk_vector<std::int32_t> group_order(const line_pairs& lines) {
    std::vector<double> xa(lines.a.size());
    std::vector<double> xb(lines.b.size());
    for (std::size_t i = 0; i < xa.size(); ++i) {
        xa[i] = lines.rank[lines.a[i]];
        xb[i] = lines.rank[lines.b[i]];
    }
    return group_order(std::span<const double>(xa), std::span<const double>(xb));
}

std::int32_t count_pairs(const line_pairs& lines) {
    std::vector<std::uint64_t> keys(lines.a.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = std::uint64_t{lines.rank[lines.a[i]]} << 32 | lines.rank[lines.b[i]];
    }
    std::sort(keys.begin(), keys.end());
    return static_cast<std::int32_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

}  // namespace quavlet
