#include "survey/grouping.hpp"

#include <cstddef>
#include <limits>
#include <stdexcept>

#include "survey/grouping_pairs.hpp"

namespace quavlet {

namespace grouping {

namespace {

using idx = std::int32_t;

std::size_t at(idx i) {
    return static_cast<std::size_t>(i);
}

// Both passes, from the pair ranks. The first orders the lines by the rank of
// their A; after it the lines of each A stand together, and the second orders
// each such run by the rank of B among the pairs with that A.
template <class code_t>
std::vector<idx> order_by_pairs(const pair_ranks<code_t>& ranks, const queue_paths& queue) {
    const auto n = static_cast<idx>(ranks.of_line.size());
    const auto a_count = static_cast<idx>(ranks.first_pair_of_a.size()) - 1;
    std::vector<idx> order(at(n));
    queue_workspace ws;
    exchange_pass<code_t>(ranks.of_line, ranks.a_of_pair, a_count, order, ws, queue);

    const std::vector<idx> a_start(ws.start.begin(), ws.start.begin() + a_count + 1);
    std::vector<idx> run;  // the lines of one A, in the order of the first pass
    std::vector<code_t> run_codes;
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
        exchange_pass<code_t>(run_codes, ranks.b_of_pair, b_count, run_order, ws, queue);
        for (idx& line : run_order) {
            line = run[at(line)];
        }
    }
    return order;
}

}  // namespace

std::vector<std::int32_t> group_order_by(std::span<const double> xa_line,
                                         std::span<const double> xb_line, const paths& how) {
    if (xa_line.size() != xb_line.size()) {
        throw std::invalid_argument("group_order: xa_line and xb_line differ in size");
    }
    if (xa_line.size() > static_cast<std::size_t>(std::numeric_limits<idx>::max())) {
        throw std::invalid_argument("group_order: more than INT32_MAX lines");
    }
    const std::size_t n = xa_line.size();
    // Past a quarter of the lines, sorting them all is faster than hashing
    // and then sorting the pairs.
    std::size_t hash_limit = n / 4 + 64;
    if (how.ranking == pair_ranking::hashing) {
        hash_limit = std::numeric_limits<std::size_t>::max();
    } else if (how.ranking == pair_ranking::sorting) {
        hash_limit = 0;
    }
    if (how.short_codes) {
        pair_ranks<std::uint16_t> ranks;
        if (hash_limit > 0 && rank_pairs_by_hashing(xa_line, xb_line, hash_limit, ranks)) {
            return order_by_pairs(ranks, how.queue);
        }
        if (hash_limit == 0 && rank_pairs_by_sorting(xa_line, xb_line, ranks)) {
            return order_by_pairs(ranks, how.queue);
        }
    }
    pair_ranks<std::int32_t> ranks;
    if (hash_limit > (how.short_codes ? 65536U : 0U) &&
        rank_pairs_by_hashing(xa_line, xb_line, hash_limit, ranks)) {
        return order_by_pairs(ranks, how.queue);
    }
    rank_pairs_by_sorting(xa_line, xb_line, ranks);
    return order_by_pairs(ranks, how.queue);
}

}  // namespace grouping

std::vector<std::int32_t> group_order(std::span<const double> xa_line,
                                      std::span<const double> xb_line) {
    return grouping::group_order_by(xa_line, xb_line, {});
}

}  // namespace quavlet
