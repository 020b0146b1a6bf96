#include "text/decimal_powers.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace quavlet {

namespace {

// Stops the compilation when a table would come out wrong.
constexpr void require(bool holds) {
    if (!holds) {
        throw std::logic_error("decimal power tables");
    }
}

// An unsigned integer of up to 1280 bits, 32-bit limbs from the least
// significant: room for 10^341 and for 2^1216.
class big_integer {
  public:
    constexpr explicit big_integer(int power_of_two) {
        limbs_[static_cast<std::size_t>(power_of_two / 32)] = std::uint32_t{1}
                                                              << (power_of_two % 32);
    }

    constexpr void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t x = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(x);
            carry = x >> 32;
        }
        require(carry == 0);
    }

    // Truncating division.
    constexpr void divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (std::size_t i = limb_count; i-- > 0;) {
            const std::uint64_t x = remainder << 32 | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(x / divisor);
            remainder = x % divisor;
        }
    }

    constexpr int bit_length() const {
        for (std::size_t i = limb_count; i-- > 0;) {
            if (limbs_[i] != 0) {
                return static_cast<int>(32 * i) + 32 - std::countl_zero(limbs_[i]);
            }
        }
        return 0;
    }

    // Bits from..from+63 as one integer; bits below bit 0 count as zeros.
    constexpr std::uint64_t bits(int from) const {
        const int word = from >= 0 ? from / 32 : -((31 - from) / 32);  // floor(from / 32)
        const int offset = from - 32 * word;
        const std::uint64_t low = limb(word) | std::uint64_t{limb(word + 1)} << 32;
        const std::uint64_t high = limb(word + 2);
        return offset == 0 ? low : low >> offset | high << (64 - offset);
    }

    // Whether any bit below bit n is set.
    constexpr bool any_below(int n) const {
        for (int i = 0; i < n; i += 32) {
            const int count = n - i < 32 ? n - i : 32;
            const std::uint32_t mask =
                count == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
            if ((limb(i / 32) & mask) != 0) {
                return true;
            }
        }
        return false;
    }

  private:
    static constexpr std::size_t limb_count = 40;

    constexpr std::uint32_t limb(int i) const {
        return i >= 0 && i < static_cast<int>(limb_count) ? limbs_[static_cast<std::size_t>(i)] : 0;
    }

    std::array<std::uint32_t, limb_count> limbs_{};
};

// 10^-k for k >= 1 is held as floor(2^scale / 10^k) * 2^-scale: dividing the
// truncated quotient by ten again truncates the exact one, so every step is
// exact, and 2^1216 / 10^308 still has more than 128 bits.
constexpr int scale = 1216;

constexpr auto make_power_of_ten_table() {
    std::array<power_of_ten, max_power_of_ten - min_power_of_ten + 1> table{};
    // 10^q has length bits; its first 128 are the significand.
    const auto put = [&table](int q, const big_integer& n, int length) {
        table[static_cast<std::size_t>(q - min_power_of_ten)] = {n.bits(length - 64),
                                                                 n.bits(length - 128)};
    };
    big_integer power(0);
    for (int q = 0; q <= max_power_of_ten; ++q) {
        const int length = power.bit_length();
        require(length - 1 == binary_exponent_of_power_of_ten(q));
        put(q, power, length);
        power.multiply(10);
    }
    big_integer reciprocal(scale);
    for (int q = -1; q >= min_power_of_ten; --q) {
        reciprocal.divide(10);
        // 10^q lies in [r, r + 1) * 2^-scale, r having length bits
        const int length = reciprocal.bit_length();
        require(length - 1 - scale == binary_exponent_of_power_of_ten(q));
        require(length >= 128);
        put(q, reciprocal, length);
    }
    return table;
}

// The double significand * 2^exponent, significand <= 2^53, rounded to no
// double: the caller has made it one.
constexpr double make_double(std::uint64_t significand, int exponent) {
    if (significand == std::uint64_t{1} << 53) {
        significand >>= 1;
        ++exponent;
    }
    if (significand < std::uint64_t{1} << 52) {
        require(exponent == -1074);  // subnormal
        return std::bit_cast<double>(significand);
    }
    require(exponent + 1075 >= 1 && exponent + 1075 <= 2046);
    return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1075) << 52 |
                                 (significand - (std::uint64_t{1} << 52)));
}

// Of a value whose highest set bit is 2^top: the exponent of its last
// significand bit as a double, normal or subnormal.
constexpr int last_bit_exponent(int top) {
    return top - 52 > -1074 ? top - 52 : -1074;
}

constexpr auto make_decade_start_table() {
    std::array<double, max_decade - min_decade + 1> table{};
    const auto put = [&table](int k, double start) {
        table[static_cast<std::size_t>(k - min_decade)] = start;
    };
    big_integer power(0);
    for (int k = 0; k <= max_decade; ++k) {
        const int exponent = last_bit_exponent(power.bit_length() - 1);
        const std::uint64_t significand =
            power.bits(exponent) + (power.any_below(exponent) ? 1 : 0);
        put(k, make_double(significand, exponent));
        power.multiply(10);
    }
    big_integer reciprocal(scale);
    for (int k = -1; k >= min_decade; --k) {
        reciprocal.divide(10);
        // 10^k is never a multiple of the last bit: always round up
        const int exponent = last_bit_exponent(reciprocal.bit_length() - 1 - scale);
        put(k, make_double(reciprocal.bits(exponent + scale) + 1, exponent));
    }
    return table;
}

constexpr bool binary_exponents_of_powers_of_ten_hold() {
    big_integer power(0);
    for (int q = 0; q <= max_power_of_ten; ++q) {
        if (power.bit_length() - 1 != binary_exponent_of_power_of_ten(q)) {
            return false;
        }
        power.multiply(10);
    }
    big_integer reciprocal(scale);
    for (int q = -1; q >= -324; --q) {
        reciprocal.divide(10);
        if (reciprocal.bit_length() - 1 - scale != binary_exponent_of_power_of_ten(q)) {
            return false;
        }
    }
    return true;
}
static_assert(binary_exponents_of_powers_of_ten_hold());

// decimal_exponent_of_power_of_two(e) = k exactly when 10^k <= 2^e < 10^(k+1).
// For k != 0, 10^k is no power of two, so 10^k <= 2^e when e is above
// floor(log2(10^k)).
constexpr bool power_of_ten_at_most(int k, int e) {
    return k == 0 ? e >= 0 : e > binary_exponent_of_power_of_ten(k);
}

constexpr bool decimal_exponents_of_powers_of_two_hold() {
    for (int e = -1074; e <= 1023; ++e) {
        const int k = decimal_exponent_of_power_of_two(e);
        if (!power_of_ten_at_most(k, e) || power_of_ten_at_most(k + 1, e)) {
            return false;
        }
    }
    return true;
}
static_assert(decimal_exponents_of_powers_of_two_hold());

}  // namespace

constexpr std::array<power_of_ten, max_power_of_ten - min_power_of_ten + 1> power_of_ten_table =
    make_power_of_ten_table();

constexpr std::array<double, max_decade - min_decade + 1> decade_start_table =
    make_decade_start_table();

}  // namespace quavlet
