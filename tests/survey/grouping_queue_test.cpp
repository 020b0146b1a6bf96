#include "survey/grouping_queue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "survey/literal_exchange.hpp"

namespace quavlet::grouping {
namespace {

using quavlet::testing::literal_pass;
using quavlet::testing::queue_rule_pass;

std::vector<std::int32_t> scan_order(std::size_t m) {
    std::vector<std::int32_t> ids(m);
    for (std::size_t j = 0; j < m; ++j) {
        ids[j] = static_cast<std::int32_t>(j);
    }
    return ids;
}

// exchange_pass on the ranks, through codes that are not the ranks themselves
// (code c has rank c / 3) in both code types, against `want`; and the group
// starts it leaves in ws.
void expect_pass(const std::vector<std::int32_t>& ranks, std::int32_t rank_count,
                 const std::vector<std::int32_t>& want, queue_workspace& ws,
                 const std::string& what) {
    std::vector<std::int32_t> rank_of_code(3 * static_cast<std::size_t>(rank_count));
    for (std::size_t c = 0; c < rank_of_code.size(); ++c) {
        rank_of_code[c] = static_cast<std::int32_t>(c / 3);
    }
    std::vector<std::int32_t> codes32(ranks.size());
    std::vector<std::uint16_t> codes16(ranks.size());
    for (std::size_t j = 0; j < ranks.size(); ++j) {
        codes32[j] = 3 * ranks[j] + static_cast<std::int32_t>(j % 3);
        codes16[j] = static_cast<std::uint16_t>(codes32[j] % 65536);
    }
    std::vector<std::int32_t> starts(static_cast<std::size_t>(rank_count) + 1, 0);
    for (const std::int32_t r : ranks) {
        ++starts[static_cast<std::size_t>(r) + 1];
    }
    for (std::size_t r = 1; r < starts.size(); ++r) {
        starts[r] += starts[r - 1];
    }

    std::vector<std::int32_t> order(ranks.size());
    exchange_pass<std::int32_t>(codes32, rank_of_code, rank_count, order, ws);
    EXPECT_EQ(order, want) << what << ", 32-bit codes";
    EXPECT_EQ(std::vector<std::int32_t>(ws.start.begin(), ws.start.begin() + rank_count + 1),
              starts)
        << what;
    if (3 * rank_count <= 65536) {
        exchange_pass<std::uint16_t>(codes16, rank_of_code, rank_count, order, ws);
        EXPECT_EQ(order, want) << what << ", 16-bit codes";
    }
}

TEST(GroupingQueue, MatchesTheLiteralPass) {
    // Shapes that take each way through the pass: already in order, reversed,
    // one key, patterns, groups of up to 64 and beyond, and random ranks.
    std::mt19937 rng(3);
    queue_workspace ws;  // reused, as the grouping does
    struct shape {
        const char* what;
        std::int32_t (*rank)(std::size_t j, std::size_t m, std::mt19937& rng);
        std::int32_t rank_count;
    };
    const shape shapes[] = {
        {"in order",
         [](std::size_t j, std::size_t m, std::mt19937&) {
             return static_cast<std::int32_t>(5 * j / (m + 1));
         },
         5},
        {"reversed",
         [](std::size_t j, std::size_t m, std::mt19937&) {
             return static_cast<std::int32_t>(4 - 5 * j / (m + 1));
         },
         5},
        {"one key", [](std::size_t, std::size_t, std::mt19937&) { return 0; }, 1},
        {"saw",
         [](std::size_t j, std::size_t, std::mt19937&) { return static_cast<std::int32_t>(j % 7); },
         7},
        {"blocks",
         [](std::size_t j, std::size_t, std::mt19937&) {
             return static_cast<std::int32_t>((j / 9) % 4);
         },
         4},
        {"two keys",
         [](std::size_t, std::size_t, std::mt19937& r) {
             return static_cast<std::int32_t>(r() % 2);
         },
         2},
        {"mostly the largest",
         [](std::size_t, std::size_t, std::mt19937& r) {
             return r() % 10 == 0 ? static_cast<std::int32_t>(r() % 3) : 3;
         },
         4},
        {"many keys",
         [](std::size_t, std::size_t, std::mt19937& r) {
             return static_cast<std::int32_t>(r() % 150);
         },
         150},
    };
    for (const shape& s : shapes) {
        for (const std::size_t m : {0U, 1U, 2U, 3U, 10U, 64U, 65U, 200U, 700U}) {
            std::vector<std::int32_t> ranks(m);
            for (std::size_t j = 0; j < m; ++j) {
                ranks[j] = s.rank(j, m, rng);
            }
            expect_pass(ranks, s.rank_count, literal_pass(scan_order(m), ranks), ws,
                        std::string(s.what) + ", " + std::to_string(m) + " elements");
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(GroupingQueue, GroupsBeyondSixteenBitIndices) {
    // A group of more than 65536 elements needs 32-bit insertion indices; one
    // of exactly 65536 still fits 16 bits. Too large for the literal pass: the
    // queue rule, simulated queue by queue, is the reference.
    std::mt19937 rng(65536);
    queue_workspace ws;
    for (const std::size_t largest : {65536U, 65537U, 90000U}) {
        std::vector<std::int32_t> ranks;
        for (std::size_t count = 0; count < largest;) {
            const std::int32_t r = rng() % 5 == 0 ? static_cast<std::int32_t>(rng() % 2) : 2;
            count += r == 2 ? 1 : 0;
            ranks.push_back(r);
        }
        expect_pass(ranks, 3, queue_rule_pass(scan_order(ranks.size()), ranks), ws,
                    "a group of " + std::to_string(largest));
    }
}

}  // namespace
}  // namespace quavlet::grouping
