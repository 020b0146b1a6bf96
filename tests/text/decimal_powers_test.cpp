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

namespace quavlet {
namespace {

// Exact unsigned integers, 32-bit limbs from the least significant, to check
// every table entry against its definition.
using big = std::vector<std::uint32_t>;

big from_words(std::uint64_t high, std::uint64_t low) {
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
            static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
}

big multiply(const big& a, const big& b) {
    big product(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::uint64_t x = std::uint64_t{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint32_t>(x);
            carry = x >> 32;
        }
        product[i + b.size()] = static_cast<std::uint32_t>(carry);
    }
    return product;
}

big add_one(big a) {
    a.push_back(0);
    for (std::uint32_t& limb : a) {
        if (++limb != 0) {
            break;
        }
    }
    return a;
}

big shift_left(const big& a, int bits) {
    big shifted(static_cast<std::size_t>(bits / 32), 0);
    shifted.insert(shifted.end(), a.begin(), a.end());
    shifted.push_back(0);
    const int rest = bits % 32;
    if (rest != 0) {
        for (std::size_t i = shifted.size(); i-- > 0;) {
            shifted[i] = shifted[i] << rest | (i > 0 ? shifted[i - 1] >> (32 - rest) : 0);
        }
    }
    return shifted;
}

int compare(big a, big b) {
    const auto trim = [](big& x) {
        while (!x.empty() && x.back() == 0) {
            x.pop_back();
        }
    };
    trim(a);
    trim(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

const big& exact_power_of_ten(int k) {
    static const std::vector<big> powers = [] {
        std::vector<big> p{{1}};
        for (int i = 1; i <= 400; ++i) {
            p.push_back(multiply(p.back(), {10}));
        }
        return p;
    }();
    return powers[static_cast<std::size_t>(k)];
}

// The sign of n * 2^two - 10^ten, exactly.
int compare_with_power_of_ten(const big& n, int two, int ten) {
    const big left =
        shift_left(multiply(n, exact_power_of_ten(ten < 0 ? -ten : 0)), two > 0 ? two : 0);
    const big right = shift_left(exact_power_of_ten(ten > 0 ? ten : 0), two < 0 ? -two : 0);
    return compare(left, right);
}

TEST(DecimalPowers, IntegerPowersAreEveryPowerOfTenBelowTwoToThe64) {
    for (std::size_t k = 0; k < integer_powers_of_ten.size(); ++k) {
        const std::string text = "1" + std::string(k, '0');
        std::uint64_t expected = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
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
        const big t = from_words(p.high, p.low);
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
    const auto biased_exponent = static_cast<int>(bits >> 52);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent != 0) {
        significand |= std::uint64_t{1} << 52;
    }
    return compare_with_power_of_ten(from_words(0, significand),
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
