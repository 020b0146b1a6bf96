#include "survey/grouping_queue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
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

// One exchange pass by the queue rule's steps over the elements j = 0 ...
// m-1 in scan order, element j having the key keys[j] < key_count: writes to
// order[t] the id of the element that the pass leaves at position t.
void exchange_pass(std::span<const std::uint32_t> keys, std::int32_t key_count,
                   std::span<const std::int32_t> ids, std::span<std::int32_t> order,
                   pass_workspace& ws) {
    queue_keys& q = ws.keys;
    begin_pass(q, key_count);
    for (const std::uint32_t key : keys) {
        count_key(q, static_cast<std::int32_t>(key));
    }
    const std::int32_t largest = end_count(q);
    finish_pass(
        static_cast<std::int32_t>(keys.size()),
        [&](std::int32_t j) { return static_cast<std::int32_t>(keys[subscript(j)]); }, ids.data(),
        largest, order.data(), ws);
}

// exchange_pass on the ranks, with ids that are not the positions in scan
// order, against `want` (in scan positions); and the group starts it leaves.
void expect_pass(const std::vector<std::int32_t>& ranks, std::int32_t rank_count,
                 const std::vector<std::int32_t>& want, pass_workspace& ws,
                 const std::string& what) {
    const std::vector<std::uint32_t> keys(ranks.begin(), ranks.end());
    std::vector<std::int32_t> ids(ranks.size());
    for (std::size_t j = 0; j < ids.size(); ++j) {
        ids[j] = static_cast<std::int32_t>(3 * j + 1);
    }
    std::vector<std::int32_t> starts(static_cast<std::size_t>(rank_count) + 1, 0);
    for (const std::int32_t r : ranks) {
        ++starts[static_cast<std::size_t>(r) + 1];
    }
    for (std::size_t r = 1; r < starts.size(); ++r) {
        starts[r] += starts[r - 1];
    }

    std::vector<std::int32_t> order(ranks.size());
    exchange_pass(keys, rank_count, ids, order, ws);
    for (std::int32_t& id : order) {
        id = (id - 1) / 3;
    }
    EXPECT_EQ(order, want) << what;
    EXPECT_EQ(
        std::vector<std::int32_t>(ws.keys.start.begin(), ws.keys.start.begin() + rank_count + 1),
        starts)
        << what;
}

TEST(GroupingQueue, MatchesTheLiteralPass) {
    // Shapes that take each way through the pass: already in order, reversed,
    // one key, patterns, groups of up to 64 and beyond, and random ranks.
    std::mt19937 rng(3);
    pass_workspace ws;  // reused, as the grouping does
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
        {"64 keys, a whole tree of three levels",
         [](std::size_t, std::size_t, std::mt19937& r) {
             return static_cast<std::int32_t>(r() % 64);
         },
         64},
        {"65 keys, one level more",
         [](std::size_t, std::size_t, std::mt19937& r) {
             return static_cast<std::int32_t>(r() % 65);
         },
         65},
        {"more keys than elements, some unused",
         [](std::size_t, std::size_t, std::mt19937& r) {
             return static_cast<std::int32_t>(r() % 1500);
         },
         2000},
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
    pass_workspace ws;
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
