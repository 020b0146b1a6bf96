// Powers of ten for turning between binary reals and decimal digits with
// integer arithmetic: every power of ten a 64-bit integer holds, 10^q as a
// 128-bit significand cut short (never rounded up), and the smallest double at
// or above each power of ten. The last two tables are computed at compile time
// from exact big integers.
#pragma once

#include <array>
#include <cstdint>

namespace quavlet {

// 10^k for 0 <= k <= 19: every power of ten below 2^64.
inline constexpr std::array<std::uint64_t, 20> integer_powers_of_ten = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;  // wraps after the last entry, which is not kept
    }
    return powers;
}();

// floor(log2(10^q)), for -324 <= q <= 341.
constexpr int binary_exponent_of_power_of_ten(int q) {
    return (q * 1741647) >> 19;
}

// floor(log10(2^e)), for every e a double can have: -1074 <= e <= 1023.
constexpr int decimal_exponent_of_power_of_two(int e) {
    return (e * 78913) >> 18;
}

// 10^q = (high * 2^64 + low + r) * 2^(binary_exponent_of_power_of_ten(q) - 127)
// with 0 <= r < 1: the significand has its top bit set and is 10^q truncated
// to 128 bits (exact, r = 0, for 0 <= q <= 55).
struct power_of_ten {
    std::uint64_t high;
    std::uint64_t low;
};

inline constexpr int min_power_of_ten = -308;
inline constexpr int max_power_of_ten = 341;
extern const std::array<power_of_ten, max_power_of_ten - min_power_of_ten + 1> power_of_ten_table;

inline const power_of_ten& power_of_ten_significand(int q) {
    return power_of_ten_table[static_cast<std::size_t>(q - min_power_of_ten)];
}

// For -323 <= k <= 308, the smallest double not below 10^k: a double v is at
// least 10^k exactly when it is at least this one.
inline constexpr int min_decade = -323;
inline constexpr int max_decade = 308;
extern const std::array<double, max_decade - min_decade + 1> decade_start_table;

inline double decade_start(int k) {
    return decade_start_table[static_cast<std::size_t>(k - min_decade)];
}

}  // namespace quavlet
