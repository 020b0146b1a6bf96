/*
 * Checks that two ways of ranking (A, B) pairs, by hashing and by sorting, agree with a slow
 * reference built on an ordered map. Inputs go through map_ranks for the expected ranks, and plain
 * widens each result to 32 bits so that one comparison serves both code widths. A second test pins
 * the exact counts at which hashing returns false, either past the caller's limit or past what
 * 16-bit codes can number.
 */
#include "survey/grouping_pairs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quavlet::grouping {
namespace {

// No pair count can exceed this, so the width of the code type is the only limit left to hit.
constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

struct keys {
    std::string what;
    std::vector<double> xa, xb;
};

// The ranks from an ordered map of the pairs (which, like the grouping, takes
// -0 and +0 for one key), all as 32-bit numbers.
struct plain_ranks {
    std::vector<std::int32_t> of_line, a_of_pair, b_of_pair, first_pair_of_a;
};

// Collects the distinct pairs first, then numbers them in map order, by A and then B. Pairs (1,2),
// (1,5), (3,0) give first_pair_of_a {0,2,3}, a_of_pair {0,0,1} and b_of_pair {0,1,0}.
plain_ranks map_ranks(const keys& k) {
    std::map<std::pair<double, double>, std::int32_t> rank;
    for (std::size_t i = 0; i < k.xa.size(); ++i) {
        rank[{k.xa[i], k.xb[i]}] = 0;
    }
    plain_ranks out;
    std::int32_t next = 0;
    const double* previous_a = nullptr;
    for (auto& [pair, r] : rank) {
        r = next++;
        if (previous_a == nullptr || *previous_a != pair.first) {
            out.first_pair_of_a.push_back(r);
        }
        // Points into the map's own key, which stays put because nothing is inserted during this
        // loop.
        previous_a = &pair.first;
        out.a_of_pair.push_back(static_cast<std::int32_t>(out.first_pair_of_a.size()) - 1);
        out.b_of_pair.push_back(r - out.first_pair_of_a.back());
    }
    // Closing entry, so that A number g owns pairs first_pair_of_a[g] up to first_pair_of_a[g +
    // 1]; with no lines it is the sole entry, 0.
    out.first_pair_of_a.push_back(next);
    for (std::size_t i = 0; i < k.xa.size(); ++i) {
        out.of_line.push_back(rank[{k.xa[i], k.xb[i]}]);
    }
    return out;
}

template <class code_t>
plain_ranks plain(const pair_ranks<code_t>& ranks) {
    return {std::vector<std::int32_t>(ranks.of_line.begin(), ranks.of_line.end()), ranks.a_of_pair,
            ranks.b_of_pair, ranks.first_pair_of_a};
}

void expect_same(const plain_ranks& got, const plain_ranks& want, const std::string& what) {
    EXPECT_EQ(got.of_line, want.of_line) << what;
    EXPECT_EQ(got.a_of_pair, want.a_of_pair) << what;
    EXPECT_EQ(got.b_of_pair, want.b_of_pair) << what;
    EXPECT_EQ(got.first_pair_of_a, want.first_pair_of_a) << what;
}

std::vector<keys> inputs() {
    std::mt19937 rng(17);
    std::vector<keys> out = {
        {"no lines", {}, {}},
        {"one line", {2.5}, {-1}},
        {"-0 and +0 are one key", {0.0, -0.0, 1.0, -0.0, 0.0}, {-0.0, 0.0, -0.0, 3.0, 3.0}},
        {"same A, B down", {1, 1, 1, 1}, {4, 3, 2, 1}},
    };
    const std::vector<double> pool = {0.0, -0.0, 1.0, -2.5, 3.0, 10.0, -7.0, 0.5};
    keys ties{"heavy ties", {}, {}};
    keys repeats{"runs of one pair, as acquired", {}, {}};
    keys many{"thousands of pairs", {}, {}};
    keys distinct{"all distinct", {}, {}};
    for (int i = 0; i < 3000; ++i) {
        ties.xa.push_back(pool[rng() % pool.size()]);
        ties.xb.push_back(pool[rng() % 3]);
        repeats.xa.push_back(static_cast<double>((i / 8) % 13));
        repeats.xb.push_back(static_cast<double>((i / 8) % 13 + 1 + (i / 104) % 4));
        many.xa.push_back(static_cast<double>(rng() % 50) * 0.5);
        many.xb.push_back(static_cast<double>(rng() % 100) - 50.0);
        distinct.xa.push_back(static_cast<double>(rng()) * 1e-3);
        // B alone differs on every line, so the pairs stay distinct even if a random A repeats.
        distinct.xb.push_back(-static_cast<double>(i));
    }
    out.insert(out.end(), {ties, repeats, many, distinct});
    return out;
}

TEST(GroupingPairs, BothWaysRankLikeAnOrderedMap) {
    pair_ranks<std::uint16_t> ranks16;  // each reused from input to input
    pair_ranks<std::int32_t> ranks32;
    for (const keys& k : inputs()) {
        const plain_ranks want = map_ranks(k);
        ASSERT_TRUE(rank_pairs_by_hashing(k.xa, k.xb, no_limit, ranks16)) << k.what;
        expect_same(plain(ranks16), want, k.what + ", hashing, 16 bits");
        ASSERT_TRUE(rank_pairs_by_hashing(k.xa, k.xb, no_limit, ranks32)) << k.what;
        expect_same(plain(ranks32), want, k.what + ", hashing, 32 bits");
        // Reuses the storage that hashing just filled, so leftovers from it would show up in the
        // comparison.
        rank_pairs_by_sorting(k.xa, k.xb, ranks32);
        expect_same(plain(ranks32), want, k.what + ", sorting");
    }
}

// pairs distinct pairs, each on two lines.
keys distinct_pairs(std::size_t pairs) {
    keys k{std::to_string(pairs) + " pairs", {}, {}};
    for (std::size_t i = 0; i < 2 * pairs; ++i) {
        // 7919 shares no factor with the counts used here, so each run of `pairs` steps visits
        // every p once: with 100 pairs, 0, 19, 38 and so on, starting over at i = 100.
        const std::size_t p = (i * 7919) % pairs;  // every pair, scattered
        k.xa.push_back(static_cast<double>(p % 300));
        k.xb.push_back(static_cast<double>(p / 300));
    }
    return k;
}

TEST(GroupingPairs, HashingGivesUpPastItsLimits) {
    // Hashing stops past pair_limit, and when 16 bits cannot number the pairs;
    // 32 bits then still can.
    pair_ranks<std::uint16_t> ranks16;
    pair_ranks<std::int32_t> ranks32;
    const keys few = distinct_pairs(100);
    // The limit is inclusive: 100 pairs pass at 100 and fail at 99.
    EXPECT_TRUE(rank_pairs_by_hashing(few.xa, few.xb, 100, ranks16));
    EXPECT_FALSE(rank_pairs_by_hashing(few.xa, few.xb, 99, ranks16));
    EXPECT_FALSE(rank_pairs_by_hashing(few.xa, few.xb, 99, ranks32));

    // Ranks run from 0 to 65535, exactly filling 16 bits; one more pair would need rank 65536.
    const keys fits = distinct_pairs(65536);
    EXPECT_TRUE(rank_pairs_by_hashing(fits.xa, fits.xb, no_limit, ranks16));
    expect_same(plain(ranks16), map_ranks(fits), fits.what);

    const keys too_many = distinct_pairs(65537);
    EXPECT_FALSE(rank_pairs_by_hashing(too_many.xa, too_many.xb, no_limit, ranks16));
    const plain_ranks want = map_ranks(too_many);
    ASSERT_TRUE(rank_pairs_by_hashing(too_many.xa, too_many.xb, no_limit, ranks32));
    expect_same(plain(ranks32), want, too_many.what + ", hashing");
    rank_pairs_by_sorting(too_many.xa, too_many.xb, ranks32);
    expect_same(plain(ranks32), want, too_many.what + ", sorting");
}

}  // namespace
}  // namespace quavlet::grouping
