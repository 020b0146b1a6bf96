#include "survey/grouping.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "survey/literal_exchange.hpp"

namespace quavlet {
namespace {

using order_t = std::vector<std::int32_t>;

using quavlet::testing::literal_order;

// The (A, B) pairs of an input that failed (-0 shows as -0.000000).
std::string describe(const std::vector<double>& xa, const std::vector<double>& xb) {
    std::string s;
    for (std::size_t i = 0; i < xa.size(); ++i) {
        s += "(" + std::to_string(xa[i]) + "," + std::to_string(xb[i]) + ") ";
    }
    return s;
}

// The ways group_order can take, each alone.
std::vector<std::pair<const char*, grouping::paths>> all_ways() {
    using grouping::pair_ranking;
    std::vector<std::pair<const char*, grouping::paths>> ways;
    ways.push_back({"group_order", {}});
    ways.push_back({"hashing", {pair_ranking::hashing, true, {}}});
    ways.push_back({"sorting", {pair_ranking::sorting, true, {}}});
    ways.push_back({"32-bit pair ranks", {pair_ranking::automatic, false, {}}});
    ways.push_back({"32-bit entries", {pair_ranking::automatic, true, {false}}});
    return ways;
}

// Every way of computing the order against the reference.
void expect_literal_order(const std::vector<double>& xa, const std::vector<double>& xb) {
    const order_t want = literal_order(xa, xb);
    EXPECT_EQ(group_order(xa, xb), want) << describe(xa, xb);
    for (const auto& [name, how] : all_ways()) {
        EXPECT_EQ(grouping::group_order_by(xa, xb, how), want) << name << ": " << describe(xa, xb);
    }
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
        EXPECT_EQ(group_order(e.xa, e.xb), e.order) << e.what;
        EXPECT_EQ(literal_order(e.xa, e.xb), e.order) << e.what;
    }
}

TEST(GroupOrder, FiveLineExampleMapsLinesToData) {
    const order_t order = group_order(std::vector<double>{0, 0, -10}, std::vector<double>{0, 0, 0});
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

TEST(GroupOrder, WaysAgreeBeyondSixteenBitCounts) {
    // About 69000 distinct pairs among 300000 lines, then more than 65536 lines
    // in one A and in one pair: group_order switches to 32-bit numbers there.
    // The exchange passes themselves would take minutes at this size, so the
    // independent ways are compared with each other (each matches them on the
    // small inputs).
    std::mt19937 rng(65537);
    const std::size_t n = 300000;
    std::vector<double> many_a(n), many_b(n), big_a(n), big_b(n);
    for (std::size_t i = 0; i < n; ++i) {
        many_a[i] = static_cast<double>(rng() % 7);
        many_b[i] = static_cast<double>(rng() % 10000);
        big_a[i] = static_cast<double>(rng() % 4);
        big_b[i] = rng() % 20 == 0 ? static_cast<double>(1 + rng() % 3) : 0.0;
    }
    for (const auto& [xa, xb] : {std::pair{&many_a, &many_b}, std::pair{&big_a, &big_b}}) {
        const order_t want = group_order(*xa, *xb);
        for (const auto& [name, how] : all_ways()) {
            EXPECT_EQ(grouping::group_order_by(*xa, *xb, how), want) << name;
        }
    }
}

TEST(GroupOrder, RefusesArraysOfDifferentSizes) {
    const std::vector<double> xa = {1, 2, 3};
    const std::vector<double> xb = {1, 2};
    EXPECT_THROW((void)group_order(xa, xb), std::invalid_argument);
}

}  // namespace
}  // namespace quavlet
