/*
 * Produces uniform numbers by stepping two congruential seeds and combining their difference, and
 * turns pairs of them into normal deviates by rejection. All state lives in the caller's
 * generator, so the order of calls decides the sequence.
 */
#include "noise/generator.hpp"

#include <cmath>

namespace quavlet {

namespace {

constexpr std::int64_t m1 = 2147483563;
constexpr std::int64_t a1 = 40014;
constexpr std::int64_t m2 = 2147483399;
constexpr std::int64_t a2 = 40692;
constexpr std::int64_t wrap = 2147483562;  // m1 - 1
// The double nearest to this decimal; deliberately not 1 / m1.
constexpr double output_scale = 4.65661305739176e-10;

double next_uniform(generator& g) {
    // The product can reach about 8.6e13, so it needs 64 bits before the remainder is taken.
    g.seed1 = static_cast<std::int32_t>(a1 * g.seed1 % m1);
    g.seed2 = static_cast<std::int32_t>(a2 * g.seed2 % m2);
    std::int64_t z = std::int64_t{g.seed1} - g.seed2;
    // Keeps z at 1 or more: equal seeds give 0 + 2147483562.
    if (g.seed1 <= g.seed2) {
        z += wrap;
    }
    return static_cast<double>(z) * output_scale;
}

}  // namespace

std::pair<double, double> uniform_pair(generator& g) {
    const double first = next_uniform(g);
    const double second = next_uniform(g);
    return {first, second};
}

double normal_deviate(generator& g) {
    double result = g.spare_deviate;
    if (g.need_pair) {
        double p = 0;
        double q = 0;
        double r = 0;
        do {
            const auto [u1, u2] = uniform_pair(g);
            p = 2.0 * u1 - 1.0;
            q = 2.0 * u2 - 1.0;
            r = p * p + q * q;
        } while (r >= 1.0);
        // Both p and q share this factor, so one accepted pair yields two deviates.
        const double f = std::sqrt((2.0 * std::log(r)) / (-r));
        g.spare_deviate = p * f;
        result = q * f;
    }
    g.need_pair = !g.need_pair;
    return result;
}

}  // namespace quavlet
