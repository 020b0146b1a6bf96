#include "noise/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
    generator = generator_state{1, 1};
    const auto [u1, u2] = uniform_pair();
    EXPECT_EQ(u1, static_cast<double>(40014 - 40692 + 2147483562) * scale);
    EXPECT_EQ(u2, static_cast<double>(1601120196 - 1655838864 + 2147483562) * scale);
    EXPECT_EQ(generator.seed1, 1601120196);
    EXPECT_EQ(generator.seed2, 1655838864);
}

TEST(UniformPair, AgreesWithSquaredMultipliersAndStaysInsideTheOpenInterval) {
    generator = generator_state{12345, 2147483398};
    for (int i = 0; i < 10000; ++i) {
        const auto [s1, s2] = two_steps(generator.seed1, generator.seed2);
        const auto [u1, u2] = uniform_pair();
        ASSERT_EQ(generator.seed1, s1);
        ASSERT_EQ(generator.seed2, s2);
        ASSERT_GT(u1, 0.0);
        ASSERT_LT(u1, 1.0);
        ASSERT_GT(u2, 0.0);
        ASSERT_LT(u2, 1.0);
        // The second number comes from the seeds left after the call.
        const std::int64_t z = s1 - s2 + (s1 <= s2 ? 2147483562 : 0);
        ASSERT_EQ(u2, static_cast<double>(z) * scale);
    }
}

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
        generator = generator_state{};
        seed_from_time(c.t);
        EXPECT_EQ(generator.seed1, c.seed1) << "t = " << c.t;
        EXPECT_EQ(generator.seed2, c.seed2) << "t = " << c.t;
    }
}

TEST(SeedFromTime, Bit15SetPutsSeed2Between492And499) {
    for (std::int32_t low = 0x8000; low <= 0xFFFF; low += 0x1111) {
        generator = generator_state{};
        seed_from_time(0x2A5B0000 | low);
        EXPECT_GE(generator.seed2, 492);
        EXPECT_LE(generator.seed2, 499);
    }
}

TEST(SeedFromTime, SeedsStayInTheirRangesAndPairStateIsKept) {
    for (std::int64_t t = std::numeric_limits<std::int32_t>::min();
         t <= std::numeric_limits<std::int32_t>::max(); t += 7919 * 8191) {
        generator = generator_state{1, 1, false, 0.25};
        seed_from_time(static_cast<std::int32_t>(t));
        ASSERT_GE(generator.seed1, 1);
        ASSERT_LE(generator.seed1, 2147483562);
        ASSERT_GE(generator.seed2, 1);
        ASSERT_LE(generator.seed2, 2147483398);
        ASSERT_FALSE(generator.need_pair);
        ASSERT_EQ(generator.spare_deviate, 0.25);
    }
}

// The polar method worked through from the uniform numbers: the odd calls
// give q * f of a new accepted pair, the even calls p * f of the same pair.
TEST(NormalDeviate, OddCallsGiveQTimesFEvenCallsPTimesFOfTheSamePair) {
    const generator_state start{86, 492};
    generator = start;
    std::vector<double> drawn;
    for (int k = 0; k < 2001; ++k) {
        drawn.push_back(normal_deviate());
    }
    EXPECT_FALSE(generator.need_pair);  // odd number of calls
    const generator_state after = generator;

    generator = start;
    int rejected = 0;
    for (std::size_t k = 0; k < drawn.size(); k += 2) {
        double p = 0;
        double q = 0;
        double r = 0;
        for (;;) {
            const auto [u1, u2] = uniform_pair();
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
    EXPECT_EQ(generator.seed1, after.seed1);
    EXPECT_EQ(generator.seed2, after.seed2);
}

TEST(NormalDeviate, SampleLooksStandardNormal) {
    generator = generator_state{};
    seed_from_time(0x5F5E1000);
    const int n = 200000;
    double sum = 0;
    double sum_sq = 0;
    for (int i = 0; i < n; ++i) {
        const double g = normal_deviate();
        sum += g;
        sum_sq += g * g;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.015);
    EXPECT_NEAR(sum_sq / n - mean * mean, 1.0, 0.015);
}

survey_data with_values(std::vector<double> dobs) {
    survey_data s;
    s.ndat = static_cast<std::int32_t>(dobs.size());
    s.dsd.assign(dobs.size(), 123.0);
    s.dobs = std::move(dobs);
    return s;
}

TEST(AssignSd, MagnitudeTimesPcntPlusFloor) {
    struct sd_case {
        double pcnt;
        double floor;
        std::vector<double> dobs;
        std::vector<double> dsd;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const sd_case cases[] = {
        {0.0, 0.0, {12.5, -3.0, 0.0}, {0.0, 0.0, 0.0}},
        {0.0, 0.25, {12.5, -3.0, 0.0}, {0.25, 0.25, 0.25}},
        {0.1, 0.0, {-2.5, 2.5, 0.0, -0.0}, {0.25, 0.25, 0.0, 0.0}},
        {5.0, 1.0, {2.0, -4.0}, {11.0, 21.0}},  // 5 is 500 %
        {0.05, 0.001, {-inf}, {inf}},
        // product rounded before the sum: 0.1 * 3 is 0.30000000000000004
        {0.1, 1e-17, {3.0}, {0.1 * 3.0 + 1e-17}},
    };
    for (const auto& c : cases) {
        survey_data s = with_values(c.dobs);
        assign_sd(s, c.pcnt, c.floor);
        EXPECT_EQ(s.dsd, c.dsd) << "pcnt " << c.pcnt << " floor " << c.floor;
    }
    survey_data s = with_values({std::nan("")});
    assign_sd(s, 0.05, 0.0);
    EXPECT_TRUE(std::isnan(s.dsd[0]));
}

TEST(FillNoisyValues, OneDeviatePerDatumInDatumOrder) {
    survey_data s = with_values({10.0, -20.0, 0.0, 5.5, 1e6});
    s.dsd = {0.5, 2.0, 0.0, 0.0, 1e3};
    std::vector<double> dnoisy(s.dobs.size());
    generator = generator_state{2147483562, 2147483398};
    fill_noisy_values(s, dnoisy);

    generator = generator_state{2147483562, 2147483398};
    for (std::size_t d = 0; d < dnoisy.size(); ++d) {
        const double g = normal_deviate();
        EXPECT_EQ(dnoisy[d], g * s.dsd[d] + s.dobs[d]) << "datum " << d + 1;
    }
    EXPECT_EQ(dnoisy[2], 0.0);  // sd 0 keeps the value
    EXPECT_EQ(dnoisy[3], 5.5);
    EXPECT_NE(dnoisy[0], 10.0);
}

TEST(AddGaussianNoise, ZeroSdKeepsEveryValue) {
    survey_data s = with_values({1.5, -2.5, 0.0, 7.0});
    assign_sd(s, 0.0, 0.0);
    generator = generator_state{};
    const std::vector<double> dnoisy = add_gaussian_noise(s);
    EXPECT_EQ(dnoisy, s.dobs);
    // one deviate per datum: four calls end with a pair completed
    EXPECT_TRUE(generator.need_pair);
    EXPECT_GE(generator.seed1, 1);
    EXPECT_GE(generator.seed2, 1);
}

}  // namespace
}  // namespace quavlet
