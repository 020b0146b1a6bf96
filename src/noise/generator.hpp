// The program's own pseudo-random source: a combined multiplicative
// congruential generator of uniform numbers, and normal deviates made from
// them by the polar method.
#pragma once

#include <cstdint>
#include <utility>

namespace quavlet {

// The state of both: seed1 in 1 ... 2147483562, seed2 in 1 ... 2147483398
// (set by seeding.hpp), and the spare deviate of the last pair. need_pair
// alternates true, false, true, ... from the first deviate on, whatever the
// seeds.
struct generator {
    std::int32_t seed1 = 0;
    std::int32_t seed2 = 0;
    bool need_pair = true;
    double spare_deviate = 0;
};

// The next two uniform numbers, each strictly between 0 and 1, the first
// computed completely before the second.
std::pair<double, double> uniform_pair(generator& g);

// The next standard normal deviate: the first of a new pair is made from the
// pair's second uniform number, the next call returns the other.
double normal_deviate(generator& g);

}  // namespace quavlet
