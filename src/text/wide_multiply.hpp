// The full 128-bit product of two 64-bit integers.
#pragma once

#include <cstdint>

namespace quavlet {

struct uint128 {
    std::uint64_t high;
    std::uint64_t low;
};

// Standard C++ only: four 32 x 32-bit products.
constexpr uint128 multiply_wide_portable(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_low = a & 0xffffffffu;
    const std::uint64_t a_high = a >> 32;
    const std::uint64_t b_low = b & 0xffffffffu;
    const std::uint64_t b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low;
    const std::uint64_t high_low = a_high * b_low;
    const std::uint64_t low_high = a_low * b_high;
    const std::uint64_t high_high = a_high * b_high;
    // the middle column: at most 3 * (2^32 - 1), no overflow
    const std::uint64_t middle =
        (low_low >> 32) + (high_low & 0xffffffffu) + (low_high & 0xffffffffu);
    return {high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
            middle << 32 | (low_low & 0xffffffffu)};
}

// One instruction where the compiler has a 128-bit integer type.
constexpr uint128 multiply_wide(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
    __extension__ typedef unsigned __int128 wide;
    const wide product = static_cast<wide>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    return multiply_wide_portable(a, b);
#endif
}

}  // namespace quavlet
