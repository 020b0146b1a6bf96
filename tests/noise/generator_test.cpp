#include "noise/generator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "noise/seeding.hpp"

namespace quavlet {
namespace {

constexpr double scale = 4.65661305739176e-10;

// One step of each generator done with the squared multipliers, as a second
// way to the seeds after a pair.
std::pair<std::int64_t, std::int64_t> two_steps(std::int64_t s1, std::int64_t s2) {
    return {1601120196 * s1 % 2147483563, 1655838864 * s2 % 2147483399};
}

// The output scale is the decimal 4.65661305739176e-10, not 1 / m1: the two
// differ in the last digits of both numbers here.
TEST(UniformPair, FromSeedsOneOne) {
    generator g{1, 1};
    const auto [u1, u2] = uniform_pair(g);
    EXPECT_EQ(u1, static_cast<double>(40014 - 40692 + 2147483562) * scale);
    EXPECT_EQ(u2, static_cast<double>(1601120196 - 1655838864 + 2147483562) * scale);
    EXPECT_EQ(g.seed1, 1601120196);
    EXPECT_EQ(g.seed2, 1655838864);
}

TEST(UniformPair, AgreesWithSquaredMultipliersAndStaysInsideTheOpenInterval) {
    generator g{12345, 2147483398};
    for (int i = 0; i < 10000; ++i) {
        const auto [s1, s2] = two_steps(g.seed1, g.seed2);
        const auto [u1, u2] = uniform_pair(g);
        ASSERT_EQ(g.seed1, s1);
        ASSERT_EQ(g.seed2, s2);
        ASSERT_GT(u1, 0.0);
        ASSERT_LT(u1, 1.0);
        ASSERT_GT(u2, 0.0);
        ASSERT_LT(u2, 1.0);
        // The second number comes from the seeds left after the call.
        const std::int64_t z = s1 - s2 + (s1 <= s2 ? 2147483562 : 0);
        ASSERT_EQ(u2, static_cast<double>(z) * scale);
    }
}

// The polar method worked through from the uniform numbers: the odd calls
// give q * f of a new accepted pair, the even calls p * f of the same pair.
TEST(NormalDeviate, OddCallsGiveQTimesFEvenCallsPTimesFOfTheSamePair) {
    const generator start{86, 492};
    generator g = start;
    std::vector<double> drawn;
    for (int k = 0; k < 2001; ++k) {
        drawn.push_back(normal_deviate(g));
    }
    EXPECT_FALSE(g.need_pair);  // odd number of calls
    const generator after = g;

    g = start;
    int rejected = 0;
    for (std::size_t k = 0; k < drawn.size(); k += 2) {
        double p = 0;
        double q = 0;
        double r = 0;
        for (;;) {
            const auto [u1, u2] = uniform_pair(g);
            p = 2.0 * u1 - 1.0;
            q = 2.0 * u2 - 1.0;
            r = p * p + q * q;
            if (r < 1.0) {
                break;
            }
            ++rejected;
        }
        const double f = std::sqrt((2.0 * std::log(r)) / (-r));
        ASSERT_EQ(drawn[k], q * f) << "call " << k + 1;
        if (k + 1 < drawn.size()) {
            ASSERT_EQ(drawn[k + 1], p * f) << "call " << k + 2;
        } else {
            EXPECT_EQ(after.spare_deviate, p * f);
        }
    }
    EXPECT_GT(rejected, 0);  // the rejection path was taken
    EXPECT_EQ(g.seed1, after.seed1);
    EXPECT_EQ(g.seed2, after.seed2);
}

TEST(NormalDeviate, SampleLooksStandardNormal) {
    generator g{};
    seed_from_time(g, 0x5F5E1000);
    const int n = 200000;
    double sum = 0;
    double sum_sq = 0;
    for (int i = 0; i < n; ++i) {
        const double deviate = normal_deviate(g);
        sum += deviate;
        sum_sq += deviate * deviate;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.015);
    EXPECT_NEAR(sum_sq / n - mean * mean, 1.0, 0.015);
}

}  // namespace
}  // namespace quavlet
