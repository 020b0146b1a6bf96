/*
 * Checks the powers of ten and the floored logarithms behind the number conversions with exact
 * big-integer arithmetic, so that no rounding in the test can hide an error. Each question is
 * reduced to the sign of n * 2^two - 10^ten, which compare_with_power_of_ten settles between two
 * integers. The tests then bracket a result between neighbours, one on each side of the power, so
 * that only the right value passes.
 */
#include "text/decimal_powers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "big_integer.hpp"

namespace quavlet {
namespace {

using testing::add_one;
using testing::big_integer;
using testing::compare;
using testing::multiply;
using testing::shift_left;

// Takes k from 0 to 400 and does not check it. The list is built on the first call, each entry
// from the one before it.
const big_integer& exact_power_of_ten(int k) {
    static const std::vector<big_integer> powers = [] {
        std::vector<big_integer> p{{1}};
        for (int i = 1; i <= 400; ++i) {
            p.push_back(multiply(p.back(), {10}));
        }
        return p;
    }();
    return powers[static_cast<std::size_t>(k)];
}

// The sign of n * 2^two - 10^ten, exactly.
int compare_with_power_of_ten(const big_integer& n, int two, int ten) {
    // A negative exponent moves to the other side as a positive one, so both sides stay integers:
    // 2^-1 against 10^-1 becomes 10 against 2.
    const big_integer left =
        shift_left(multiply(n, exact_power_of_ten(ten < 0 ? -ten : 0)), two > 0 ? two : 0);
    const big_integer right = shift_left(exact_power_of_ten(ten > 0 ? ten : 0), two < 0 ? -two : 0);
    return compare(left, right);
}

TEST(DecimalPowers, IntegerPowersAreEveryPowerOfTenBelowTwoToThe64) {
    for (std::size_t k = 0; k < integer_powers_of_ten.size(); ++k) {
        const std::string text = "1" + std::string(k, '0');
        std::uint64_t expected = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
        // from_chars reports an error for a value past 64 bits, so a table with one power too many
        // stops here.
        ASSERT_EQ(error, std::errc()) << k;
        EXPECT_EQ(integer_powers_of_ten[k], expected) << k;
    }
    // the next power does not fit
    EXPECT_GT(integer_powers_of_ten.back(), std::numeric_limits<std::uint64_t>::max() / 10);
}

TEST(DecimalPowers, SignificandsAreTenToTheQCutTo128Bits) {
    for (int q = min_power_of_ten; q <= max_power_of_ten; ++q) {
        SCOPED_TRACE(q);
        const power_of_ten& p = power_of_ten_significand(q);
        ASSERT_EQ(p.high >> 63, 1u);
        const big_integer t = testing::big_from_words(p.high, p.low);
        // The top bit of t stands for 2^127, hence the 127. Up to q = 55, 5^q fits in 128 bits and
        // nothing is cut off.
        const int two = binary_exponent_of_power_of_ten(q) - 127;
        // t * 2^two <= 10^q < (t + 1) * 2^two, equal where 10^q has 128 bits or fewer
        EXPECT_EQ(compare_with_power_of_ten(t, two, q), q >= 0 && q <= 55 ? 0 : -1);
        EXPECT_EQ(compare_with_power_of_ten(add_one(t), two, q), 1);
        if (q >= 0 && q <= 27) {
            EXPECT_EQ(p.low, 0u);  // 5^q < 2^64: the first 64 bits alone are exact
        }
    }
}

TEST(DecimalPowers, ExponentsOfPowersAreFloorsOfLogarithms) {
    for (int q = -324; q <= max_power_of_ten; ++q) {
        // 2^b <= 10^q < 2^(b + 1)
        const int b = binary_exponent_of_power_of_ten(q);
        EXPECT_LE(compare_with_power_of_ten({1}, b, q), 0) << q;
        EXPECT_EQ(compare_with_power_of_ten({1}, b + 1, q), 1) << q;
    }
    // These are the exponents of every power of two that is a double, subnormal ones included. For
    // e = 10, 1024 lies between 10^3 and 10^4, so k is 3.
    for (int e = -1074; e <= 1023; ++e) {
        // 10^k <= 2^e < 10^(k + 1)
        const int k = decimal_exponent_of_power_of_two(e);
        EXPECT_GE(compare_with_power_of_ten({1}, e, k), 0) << e;
        EXPECT_EQ(compare_with_power_of_ten({1}, e, k + 1), -1) << e;
    }
}

// A positive finite double as significand * 2^exponent.
int compare_double_with_power_of_ten(double v, int k) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    // The sign bit of a positive double is 0, so the shift leaves the exponent alone.
    const auto biased_exponent = static_cast<int>(bits >> 52);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    // A subnormal has no hidden leading bit and uses the scale of biased exponent 1.
    if (biased_exponent != 0) {
        significand |= std::uint64_t{1} << 52;
    }
    // 1075 is the bias 1023 plus 52 fraction bits: 1.0 gives 2^52 * 2^(1023 - 1075).
    return compare_with_power_of_ten(testing::big_from_words(0, significand),
                                     (biased_exponent != 0 ? biased_exponent : 1) - 1075, k);
}

TEST(DecimalPowers, DecadesStartAtTheFirstDoubleNotBelowThePower) {
    for (int k = min_decade; k <= max_decade; ++k) {
        const double start = decade_start(k);
        EXPECT_GE(compare_double_with_power_of_ten(start, k), 0) << k;
        EXPECT_EQ(compare_double_with_power_of_ten(std::nextafter(start, 0.0), k), -1) << k;
    }
}

}  // namespace
}  // namespace quavlet
