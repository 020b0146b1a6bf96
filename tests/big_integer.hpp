// Exact unsigned integers of any size for the tests: the arithmetic that
// checks the tables of decimal powers against their definition and writes
// doubles and the points halfway between them as exact decimals. Slow and
// plain on purpose: it shares nothing with the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quavlet::testing {

// 32-bit limbs, the least significant first.
using big_integer = std::vector<std::uint32_t>;

inline big_integer big_from(std::uint64_t n) {
    return {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n >> 32)};
}

// high * 2^64 + low.
inline big_integer big_from_words(std::uint64_t high, std::uint64_t low) {
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
            static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
}

inline big_integer multiply(const big_integer& a, const big_integer& b) {
    big_integer product(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::uint64_t x = std::uint64_t{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint32_t>(x);
            carry = x >> 32;
        }
        product[i + b.size()] = static_cast<std::uint32_t>(carry);
    }
    while (product.size() > 1 && product.back() == 0) {
        product.pop_back();
    }
    return product;
}

inline big_integer add_one(big_integer a) {
    a.push_back(0);
    for (std::uint32_t& limb : a) {
        if (++limb != 0) {
            break;
        }
    }
    return a;
}

inline big_integer shift_left(const big_integer& a, int bits) {
    big_integer shifted(static_cast<std::size_t>(bits / 32), 0);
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

// -1, 0 or 1 as a is below, equal to or above b.
inline int compare(big_integer a, big_integer b) {
    const auto trim = [](big_integer& x) {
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

// The decimal digits of a, without leading zeros ("0" for zero): divided by
// 10^9 again and again, each remainder giving nine digits.
inline std::string decimal_digits(big_integer a) {
    constexpr std::uint32_t billion = 1000000000;
    std::string digits;  // least significant first
    while (true) {
        while (!a.empty() && a.back() == 0) {
            a.pop_back();
        }
        if (a.empty()) {
            break;
        }
        std::uint64_t remainder = 0;
        for (std::size_t i = a.size(); i-- > 0;) {
            const std::uint64_t x = remainder << 32 | a[i];
            a[i] = static_cast<std::uint32_t>(x / billion);
            remainder = x % billion;
        }
        for (int k = 0; k < 9; ++k) {
            digits += static_cast<char>('0' + remainder % 10);
            remainder /= 10;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return digits.empty() ? "0" : std::string(digits.rbegin(), digits.rend());
}

}  // namespace quavlet::testing
