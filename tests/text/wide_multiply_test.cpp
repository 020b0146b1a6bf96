/*
 * Checks multiply_wide and multiply_wide_portable against a slower product built from 32-bit
 * halves, over chosen edge cases and many random pairs.
 */
#include "text/wide_multiply.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace quavlet {
namespace {

// The product's 32-bit columns summed one by one, for comparison.
uint128 multiply_by_columns(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t x[] = {a & 0xffffffffu, a >> 32};
    const std::uint64_t y[] = {b & 0xffffffffu, b >> 32};
    std::uint64_t column[4] = {};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const std::uint64_t p = x[i] * y[j];
            // At most three halves below 2^32 meet in one column, so the 64-bit sums cannot
            // overflow. For 0xffffffff squared, column 0 gets 1 and column 1 gets 0xfffffffe.
            column[i + j] += p & 0xffffffffu;
            column[i + j + 1] += p >> 32;
        }
    }
    std::uint64_t words[4] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t sum = column[i] + carry;
        words[i] = sum & 0xffffffffu;
        carry = sum >> 32;
    }
    return {words[3] << 32 | words[2], words[1] << 32 | words[0]};
}

TEST(WideMultiply, BothWaysGiveTheFullProduct) {
    constexpr std::uint64_t max = ~std::uint64_t{0};
    // The fixed seed gives the same number sequence on every run, so a failure can be repeated.
    std::mt19937_64 random(3);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, max},
        {1, max},
        {max, max},
        {max, 2},
        {0xffffffffu, 0xffffffffu},
        {std::uint64_t{1} << 63, std::uint64_t{1} << 63},
        {0x100000000u, 0xffffffffu}};
    for (int i = 0; i < 100000; ++i) {
        // The shift cycles through 0 to 63, so second factors range from full width down to a
        // single bit; a shift by 64 would be undefined.
        cases.emplace_back(random(), random() >> (i % 64));
    }
    for (const auto& [a, b] : cases) {
        const uint128 expected = multiply_by_columns(a, b);
        for (const uint128 product : {multiply_wide(a, b), multiply_wide_portable(a, b)}) {
            ASSERT_EQ(product.high, expected.high) << a << " * " << b;
            ASSERT_EQ(product.low, expected.low) << a << " * " << b;
        }
    }
    // These constants do not depend on multiply_by_columns, so they hold even if the comparison
    // itself were broken.
    EXPECT_EQ(multiply_wide_portable(max, max).high, max - 1);  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
    EXPECT_EQ(multiply_wide_portable(max, max).low, 1u);
}

}  // namespace
}  // namespace quavlet
