#include "noise/seeding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "system/fault_door.hpp"

namespace quavlet {
namespace {

struct seeding_case {
    std::int32_t t;
    std::int32_t seed1;
    std::int32_t seed2;
};

TEST(SeedFromTime, Examples) {
    const seeding_case cases[] = {
        {0x00008000, 86, 492},  // w1 = 0x80000000, w2 = 0xFFFFFFF8
        {0, 2147483562, 2147483398},
        // bit 15 clear: halves swapped, then rotated left by 4:
        // w1 = 0x56781234, w2 = 0x67812345
        {0x12345678, 0x56781234, 0x67812345},
        // w1 = 0x00010000, w2 = 0x00100000
        {1, 0x00010000, 0x00100000},
        // t = -1: every bit set in w1 and w2 (0xFFFFFFFF = 4294967295), so the
        // limit is subtracted twice: 4294967295 - 2 * 2147483562 = 171 and
        // 4294967295 - 2 * 2147483398 = 499
        {-1, 171, 499},
        // A word exactly at its limit is kept: w1 = 0x7FFFFFAA = 2147483562,
        // w2 = 0xFFFFFAA7 - 2147483398 = 2147482529
        {-5603329, 2147483562, 2147482529},
        // w1 = 0x67FFFFF0, w2 = 0x7FFFFF06 = 2147483398
        {static_cast<std::int32_t>(0xFFF067FFu), 0x67FFFFF0, 2147483398},
        // Negative t (clocks from 2038-01-19 03:14:08 UTC on): the halves are
        // still exchanged, so the low half of t still counts.
        // w1 = 0x00008000, w2 = 0x00080000
        {std::numeric_limits<std::int32_t>::min(), 32768, 524288},
        // w1 = 0x00008001, w2 = 0x00080010
        {static_cast<std::int32_t>(0x80010000u), 32769, 524304},
        // the high half of a negative t becomes the low half of w1:
        // w1 = 0x5678F234, w2 = 0x678F2345
        {static_cast<std::int32_t>(0xF2345678u), 0x5678F234, 0x678F2345},
    };
    for (const auto& c : cases) {
        generator g{};
        seed_from_time(g, c.t);
        EXPECT_EQ(g.seed1, c.seed1) << "t = " << c.t;
        EXPECT_EQ(g.seed2, c.seed2) << "t = " << c.t;
    }
}

// After 2038 every second still gives other seeds: the clock readings of a
// day from t = -2^31 on are 86400 different seed pairs.
TEST(SeedFromTime, NegativeClockReadingsGiveDistinctSeeds) {
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    for (std::int64_t t = std::numeric_limits<std::int32_t>::min(); seen.size() < 86400; ++t) {
        generator g{};
        seed_from_time(g, static_cast<std::int32_t>(t));
        ASSERT_TRUE(seen.insert({g.seed1, g.seed2}).second) << "t = " << t;
    }
}

TEST(SeedFromTime, Bit15SetPutsSeed2Between492And499) {
    for (std::int32_t low = 0x8000; low <= 0xFFFF; low += 0x1111) {
        generator g{};
        seed_from_time(g, 0x2A5B0000 | low);
        EXPECT_GE(g.seed2, 492);
        EXPECT_LE(g.seed2, 499);
    }
}

TEST(SeedFromTime, SeedsStayInTheirRangesAndPairStateIsKept) {
    for (std::int64_t t = std::numeric_limits<std::int32_t>::min();
         t <= std::numeric_limits<std::int32_t>::max(); t += 7919 * 8191) {
        generator g{1, 1, false, 0.25};
        seed_from_time(g, static_cast<std::int32_t>(t));
        ASSERT_GE(g.seed1, 1);
        ASSERT_LE(g.seed1, 2147483562);
        ASSERT_GE(g.seed2, 1);
        ASSERT_LE(g.seed2, 2147483398);
        ASSERT_FALSE(g.need_pair);
        ASSERT_EQ(g.spare_deviate, 0.25);
    }
}

// The clock reading is the calendar second plus the milliseconds since the
// process started, taken to 32 bits: both clocks as the door gives them.
TEST(ClockTime, SecondsOfTheCalendarPlusMillisecondsOfTheRun) {
    using namespace std::chrono;
    struct reading {
        std::int64_t calendar_ms;  // since 1970-01-01 00:00:00 UTC
        std::int64_t elapsed_ms;   // since the process started
        std::int32_t t;
    };
    const reading readings[] = {
        {1577836800000, 0, 1577836800},
        {1577836800999, 1234, 1577836800 + 1234},  // the calendar's milliseconds do not count
        {2147483647000, 1, std::numeric_limits<std::int32_t>::min()},  // 2038-01-19 03:14:08
        {4294967296000, 5, 5},                                         // 2106: wrapped
    };
    const steady_clock::time_point start{seconds(1000)};
    for (const reading& r : readings) {
        testing::plan = testing::door_plan{};
        testing::plan.calendar = system_clock::time_point(milliseconds(r.calendar_ms));
        testing::plan.monotonic = start + milliseconds(r.elapsed_ms);
        EXPECT_EQ(clock_time(testing::fault_door(), start), r.t) << r.calendar_ms;
    }
    testing::plan = testing::door_plan{};
}

}  // namespace
}  // namespace quavlet
