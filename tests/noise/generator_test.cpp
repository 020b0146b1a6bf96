#include "noise/generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ios>
#include <utility>

#include "noise/seeding.hpp"

namespace quavlet {
namespace {

// What the generator gives from fixed seeds, bit for bit: the first four
// uniform numbers, the first six deviates (their pairs rejected 2, 3, 2 and
// 1 times), and the seeds after those deviates. Worked out once by the model
// of the generator in tests/e2e/tools/reference.py, written apart from the
// program, in Python; for the first row:
//   python3 -c 'import sys; sys.path.insert(0, "tests/e2e/tools"); import reference as r
//   g = r.Generator(0); g.s1, g.s2 = 1, 1; print([g.uniform().hex() for _ in range(4)])
//   g = r.Generator(0); g.s1, g.s2 = 1, 1; print([g.normal().hex() for _ in range(6)], g.s1, g.s2)'
struct known_sequence {
    std::int32_t seed1;
    std::int32_t seed2;
    std::array<double, 4> uniforms;
    std::array<double, 6> deviates;
    std::int32_t seed1_after;
    std::int32_t seed2_after;
};

const known_sequence known_sequences[] = {
    {1,
     1,
     {0x1.fffff563fff7dp-1, 0x1.f2f43cc3562f4p-1, 0x1.4b8302fc24ff4p-1, 0x1.551463da7f899p-2},
     {-0x1.590493ebe54d6p+0, 0x1.30dab8bd6f162p+0, -0x1.3f5fb64698005p-1, 0x1.fa6d919e5a9dcp-3,
      -0x1.04a968a7c43b2p-1, -0x1.cf9cc9d1c3b3ap-2},
     1695805043,
     1336516156},
    {86,  // seeded from the clock reading 0x8000
     492,
     {0x1.fc0c15096004ep-1, 0x1.843b2e7dcf4c0p-1, 0x1.06552dae348fcp-6, 0x1.6dbc2e96def62p-1},
     {-0x1.b48c1b569f880p-1, 0x1.2dd4f0bfdb54cp+0, 0x1.96983cfdd989bp+0, 0x1.81b23fd3ba8f4p-1,
      -0x1.4d539d18f38d7p-2, -0x1.1dfa4799cf558p-1},
     301329964,
     1862080832},
    {2147483562,  // the largest seeds
     2147483398,
     {0x1.a500011791ffdp-22, 0x1.a178b9153a2a0p-6, 0x1.68f9ff1fb602ap-2, 0x1.5575d09ec03bdp-1},
     {0x1.59049d1da8999p+0, -0x1.30daad7f229e0p+0, 0x1.3f5faf3e2cc14p-1, -0x1.fa6d7119bfde0p-3,
      0x1.04a956b99a558p-1, 0x1.cf9caaca9b6e6p-2},
     451678520,
     810967243},
    {12345,
     67890,
     {0x1.e31f32dcd2b6bp-1, 0x1.d10f2b70d411dp-1, 0x1.2c6aab277ed50p-3, 0x1.07870396ffa7dp-1},
     {0x1.90e844aa79b5bp-5, -0x1.2d13b8ae4c275p+0, 0x1.8907b4a305d21p+0, -0x1.3ca945d0e2d82p-1,
      -0x1.f2fdb52149391p-4, -0x1.62205ef9523a6p-2},
     1942689135,
     1213913691},
};

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(UniformPair, KnownSequencesFromFixedSeeds) {
    for (const known_sequence& k : known_sequences) {
        SCOPED_TRACE(k.seed1);
        generator g{k.seed1, k.seed2};
        for (std::size_t i = 0; i < k.uniforms.size(); i += 2) {
            const auto [first, second] = uniform_pair(g);
            EXPECT_TRUE(same_bits(first, k.uniforms[i])) << std::hexfloat << first;
            EXPECT_TRUE(same_bits(second, k.uniforms[i + 1])) << std::hexfloat << second;
        }
    }
}

TEST(NormalDeviate, KnownSequencesFromFixedSeeds) {
    // The pairs alternate: a call that makes a pair returns one deviate and
    // keeps the other for the next call, which draws nothing.
    for (const known_sequence& k : known_sequences) {
        SCOPED_TRACE(k.seed1);
        generator g{k.seed1, k.seed2};
        for (std::size_t i = 0; i < k.deviates.size(); ++i) {
            const double deviate = normal_deviate(g);
            EXPECT_TRUE(same_bits(deviate, k.deviates[i])) << i << ": " << std::hexfloat << deviate;
            EXPECT_EQ(g.need_pair, i % 2 == 1);
            if (i % 2 == 0) {
                EXPECT_TRUE(same_bits(g.spare_deviate, k.deviates[i + 1]));
            }
        }
        EXPECT_EQ(g.seed1, k.seed1_after);
        EXPECT_EQ(g.seed2, k.seed2_after);
    }
}

// a^k * s mod m, by squaring: the seeds after k steps, found another way than
// step by step.
std::int64_t after_steps(std::int64_t a, std::uint64_t k, std::int64_t s, std::int64_t m) {
    std::int64_t result = s % m;
    for (std::int64_t factor = a % m; k != 0; k >>= 1, factor = factor * factor % m) {
        if ((k & 1) != 0) {
            result = result * factor % m;
        }
    }
    return result;
}

TEST(UniformPair, SeedsFollowTheirMultipliersAndTheNumbersStayInsideTheOpenInterval) {
    // Each seed is multiplied at every step, by 40014 modulo 2147483563 and
    // by 40692 modulo 2147483399; the numbers lie strictly between 0 and 1
    // and are uniform (a mean of 1/2, far within its error).
    const std::pair<std::int32_t, std::int32_t> seeds = {12345, 2147483398};
    generator g{seeds.first, seeds.second};
    double sum = 0;
    double lowest = 1;
    double highest = 0;
    std::uint64_t pairs = 0;
    for (const std::uint64_t until : {1U, 2U, 3U, 1000U, 500000U}) {
        for (; pairs < until; ++pairs) {
            const auto [first, second] = uniform_pair(g);
            sum += first + second;
            lowest = std::min({lowest, first, second});
            highest = std::max({highest, first, second});
        }
        EXPECT_EQ(g.seed1, after_steps(40014, 2 * pairs, seeds.first, 2147483563)) << pairs;
        EXPECT_EQ(g.seed2, after_steps(40692, 2 * pairs, seeds.second, 2147483399)) << pairs;
    }
    EXPECT_GT(lowest, 0.0);
    EXPECT_LT(highest, 1.0);
    EXPECT_NEAR(sum / static_cast<double>(2 * pairs), 0.5, 0.002);
}

TEST(NormalDeviate, SampleLooksStandardNormal) {
    // Mean 0, variance 1, and the share within one and two standard
    // deviations of a normal law (0.6827 and 0.9545), each far within its
    // error at this size.
    generator g{};
    seed_from_time(g, 0x5F5E1000);
    const int n = 200000;
    double sum = 0;
    double sum_sq = 0;
    int within_one = 0;
    int within_two = 0;
    for (int i = 0; i < n; ++i) {
        const double deviate = normal_deviate(g);
        sum += deviate;
        sum_sq += deviate * deviate;
        within_one += std::abs(deviate) < 1.0 ? 1 : 0;
        within_two += std::abs(deviate) < 2.0 ? 1 : 0;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.015);
    EXPECT_NEAR(sum_sq / n - mean * mean, 1.0, 0.015);
    EXPECT_NEAR(static_cast<double>(within_one) / n, 0.6827, 0.006);
    EXPECT_NEAR(static_cast<double>(within_two) / n, 0.9545, 0.003);
}

}  // namespace
}  // namespace quavlet
