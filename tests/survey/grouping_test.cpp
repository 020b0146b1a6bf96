#include "survey/grouping.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "survey/literal_exchange.hpp"

namespace quavlet {
namespace {

using order_t = std::vector<std::int32_t>;

order_t as_order(const bulk_vector<std::int32_t>& order) {
    return {order.begin(), order.end()};
}

using quavlet::testing::literal_order;

// The (A, B) pairs of an input that failed (-0 shows as -0.000000).
std::string describe(const std::vector<double>& xa, const std::vector<double>& xb) {
    std::string s;
    for (std::size_t i = 0; i < xa.size(); ++i) {
        s += "(" + std::to_string(xa[i]) + "," + std::to_string(xb[i]) + ") ";
    }
    return s;
}

// The order by group_order and by each ranking of the pairs (the two passes
// are the same for all).
std::vector<std::pair<std::string, order_t>> every_way(const std::vector<double>& xa,
                                                       const std::vector<double>& xb) {
    constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();
    std::vector<std::pair<std::string, order_t>> out;
    out.push_back({"group_order", as_order(group_order(xa, xb))});
    grouping::pair_ranks<std::uint16_t> ranks16;
    if (grouping::rank_pairs_by_hashing(xa, xb, no_limit, ranks16)) {
        out.push_back({"hashing, 16-bit ranks", as_order(grouping::order_by_pairs(ranks16))});
    }
    grouping::pair_ranks<std::int32_t> ranks32;
    EXPECT_TRUE(grouping::rank_pairs_by_hashing(xa, xb, no_limit, ranks32));
    out.push_back({"hashing, 32-bit ranks", as_order(grouping::order_by_pairs(ranks32))});
    grouping::rank_pairs_by_sorting(xa, xb, ranks32);
    out.push_back({"sorting", as_order(grouping::order_by_pairs(ranks32))});
    return out;
}

// Every way against the reference.
void expect_order(const std::vector<double>& xa, const std::vector<double>& xb,
                  const order_t& want) {
    for (const auto& [name, order] : every_way(xa, xb)) {
        EXPECT_EQ(order, want) << name << ": " << describe(xa, xb);
    }
}

void expect_literal_order(const std::vector<double>& xa, const std::vector<double>& xb) {
    expect_order(xa, xb, literal_order(xa, xb));
}

TEST(GroupOrder, WorkedExamples) {
    struct example {
        const char* what;
        std::vector<double> xa, xb;
        order_t order;  // 0-based line of datum 1, 2, ...
    };
    const example examples[] = {
        {"no lines", {}, {}, {}},
        {"one line", {4}, {1}, {0}},
        {"same A and B keep file order", {1, 1, 1}, {2, 2, 2}, {0, 1, 2}},
        {"A 2, 2, 1 reverses the lines", {2, 2, 1}, {0, 0, 0}, {2, 1, 0}},
        {"five-line file: pairs (0,0), (0,0), (-10,0)", {0, 0, -10}, {0, 0, 0}, {2, 1, 0}},
        {"A and B swapped stay apart", {0, 5}, {5, 0}, {0, 1}},
        {"-0 and +0 are one A", {0.0, -0.0, 0.0}, {3, 2, 1}, {2, 1, 0}},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.what);
        expect_order(e.xa, e.xb, e.order);
        EXPECT_EQ(literal_order(e.xa, e.xb), e.order) << e.what;
    }
}

TEST(GroupOrder, FiveLineExampleMapsLinesToData) {
    const order_t order =
        as_order(group_order(std::vector<double>{0, 0, -10}, std::vector<double>{0, 0, 0}));
    std::vector<std::int32_t> idat_of_line(order.size());
    for (std::size_t d = 0; d < order.size(); ++d) {
        idat_of_line[static_cast<std::size_t>(order[d])] = static_cast<std::int32_t>(d + 1);
    }
    EXPECT_EQ(idat_of_line, (std::vector<std::int32_t>{3, 2, 1}));
}

TEST(GroupOrder, MatchesExchangePassesOnRandomInputsWithHeavyTies) {
    const std::vector<double> pool = {0.0, -0.0, 1.0, -2.5, 3.0, 10.0, -7.0, 0.5};
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = rng() % 301;
        const std::size_t na = 1 + rng() % pool.size();
        const std::size_t nb = 1 + rng() % pool.size();
        std::vector<double> xa(n), xb(n);
        for (std::size_t i = 0; i < n; ++i) {
            xa[i] = pool[rng() % na];
            xb[i] = pool[rng() % nb];
        }
        expect_literal_order(xa, xb);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(GroupOrder, MatchesExchangePassesOnSortedAndPatternedInputs) {
    std::mt19937 rng(7);
    for (std::size_t n : {2U, 3U, 17U, 64U, 200U}) {
        std::vector<double> up(n), down(n), zeros(n), saw(n), noise(n);
        for (std::size_t i = 0; i < n; ++i) {
            up[i] = static_cast<double>(i / 3);
            down[i] = static_cast<double>((n - i) / 2);
            zeros[i] = (i % 2 == 0) ? 0.0 : -0.0;
            saw[i] = static_cast<double>(i % 5);
            noise[i] = static_cast<double>(rng() % 4);
        }
        const std::vector<double>* keys[] = {&up, &down, &zeros, &saw, &noise};
        for (const std::vector<double>* a : keys) {
            for (const std::vector<double>* b : keys) {
                expect_literal_order(*a, *b);
            }
        }
    }
}

TEST(GroupOrder, MatchesExchangePassesWithManyDistinctPairs) {
    // About 480 pairs, enough to make the pair table grow; then pairs nearly all
    // distinct, which group_order hands over to sorting.
    std::mt19937 rng(99);
    for (std::size_t b_values : {12U, 1000U}) {
        const std::size_t n = 2500;
        std::vector<double> xa(n), xb(n);
        for (std::size_t i = 0; i < n; ++i) {
            xa[i] = static_cast<double>(rng() % 40) * 0.25;
            xb[i] = static_cast<double>(rng() % b_values) - 500.0;
        }
        expect_literal_order(xa, xb);
    }
}

TEST(GroupOrder, MatchesExchangePassesWithLargeGroups) {
    // Groups of hundreds to thousands of lines, in random order and in blocks as
    // a survey is acquired.
    std::mt19937 rng(4242);
    const std::size_t n = 4000;
    std::vector<double> xa(n), xb(n), block_a(n), block_b(n);
    for (std::size_t i = 0; i < n; ++i) {
        xa[i] = static_cast<double>(rng() % 3);
        xb[i] = static_cast<double>(rng() % 2);
        block_a[i] = static_cast<double>((i / 7) % 5);
        block_b[i] = static_cast<double>((i / 3) % 4) - static_cast<double>(rng() % 2);
    }
    expect_literal_order(xa, xb);
    expect_literal_order(block_a, block_b);
    expect_literal_order(block_a, xb);
}

TEST(GroupOrder, MatchesTheQueueRuleBeyondSixteenBits) {
    // More than 65536 lines in one A and in one pair: 32-bit insertion
    // indices. The literal passes would take minutes at this size; with so few
    // keys the queue rule, simulated queue by queue, is quick.
    std::mt19937 rng(65537);
    const std::size_t n = 300000;
    std::vector<double> xa(n), xb(n);
    for (std::size_t i = 0; i < n; ++i) {
        xa[i] = static_cast<double>(rng() % 4);
        xb[i] = rng() % 20 == 0 ? static_cast<double>(1 + rng() % 3) : 0.0;
    }
    const order_t want = quavlet::testing::queue_rule_order(xa, xb);
    for (const auto& [name, order] : every_way(xa, xb)) {
        EXPECT_TRUE(order == want) << name;
    }
}

TEST(GroupOrder, WaysAgreeBeyondSixteenBitPairs) {
    // Too many pairs for 16-bit ranks: about 69000 among 300000 lines, which
    // group_order hashes into 32-bit ranks, and about 148000 among 270000, past
    // a quarter, which it sorts. Too many keys for either reference at this
    // size, so the ways are compared with each other (each matches the passes
    // on the smaller inputs, and each step has its own tests).
    struct many_pairs {
        std::size_t lines, a_values, b_values;
    };
    std::mt19937 rng(65538);
    for (const many_pairs& m : {many_pairs{300000, 7, 10000}, many_pairs{270000, 10, 20000}}) {
        std::vector<double> xa(m.lines), xb(m.lines);
        for (std::size_t i = 0; i < m.lines; ++i) {
            xa[i] = static_cast<double>(rng() % m.a_values);
            xb[i] = static_cast<double>(rng() % m.b_values);
        }
        const std::vector<std::pair<std::string, order_t>> ways = every_way(xa, xb);
        ASSERT_EQ(ways.size(), 3U);  // no 16-bit ranks
        for (const auto& [name, order] : ways) {
            EXPECT_TRUE(order == ways.back().second) << name << ", " << m.lines << " lines";
        }
    }
}

TEST(GroupOrder, RefusesArraysOfDifferentSizes) {
    const std::vector<double> xa = {1, 2, 3};
    const std::vector<double> xb = {1, 2};
    EXPECT_THROW((void)group_order(xa, xb), std::invalid_argument);
    EXPECT_THROW((void)group_order(xb, xa), std::invalid_argument);
}

}  // namespace
}  // namespace quavlet
