#include "noise/seeding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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
    };
    for (const auto& c : cases) {
        generator g{};
        seed_from_time(g, c.t);
        EXPECT_EQ(g.seed1, c.seed1) << "t = " << c.t;
        EXPECT_EQ(g.seed2, c.seed2) << "t = " << c.t;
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

}  // namespace
}  // namespace quavlet
