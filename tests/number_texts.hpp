// Texts of reals for the cross-checks of the readers: doubles written
// exactly (to_text, shortest_text, bits_text), doubles drawn at random, a
// real taken apart into its digits and exponent (split), and the same value
// spelled in the other forms the readers take (respell), the one respelling
// every cross-check uses.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace quavlet::testing {

// x as to_chars writes it in the format with the precision.
inline std::string to_text(double x, std::chars_format format, int precision) {
    std::array<char, 1200> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, format, precision);
    return {buffer.data(), result.ptr};
}

// x in the fewest digits that read back as x.
inline std::string shortest_text(double x) {
    std::array<char, 64> buffer{};
    return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), x).ptr};
}

// The bits of x in hexadecimal, and x: what a report of a mismatch shows.
inline std::string bits_text(double x) {
    std::array<char, 24> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                   std::bit_cast<std::uint64_t>(x), 16)
                         .ptr;
    return "0x" + std::string(buffer.data(), end) + " " + shortest_text(x);
}

// A finite double of random bits.
inline double random_finite(std::mt19937_64& random) {
    while (true) {
        const double x = std::bit_cast<double>(random());
        if (std::isfinite(x)) {
            return x;
        }
    }
}

// A real in from_chars' own form (optional '-', digits with at most one
// point, optional 'e' and exponent) taken apart: its value is digits *
// 10^(exponent - (digits.size() - integer_digits)).
struct decimal {
    bool negative = false;
    std::string digits;
    std::size_t integer_digits = 0;
    long exponent = 0;
};

inline decimal split(std::string_view canonical) {
    decimal d;
    std::size_t i = 0;
    if (canonical[i] == '-') {
        d.negative = true;
        ++i;
    }
    bool point = false;
    for (; i < canonical.size() && canonical[i] != 'e' && canonical[i] != 'E'; ++i) {
        if (canonical[i] == '.') {
            point = true;
        } else {
            d.digits += canonical[i];
            if (!point) {
                ++d.integer_digits;
            }
        }
    }
    if (i < canonical.size()) {
        ++i;
        if (canonical[i] == '+') {
            ++i;
        }
        std::from_chars(canonical.data() + i, canonical.data() + canonical.size(), d.exponent);
    }
    return d;
}

// The same decimal value in another of the forms the readers take: the
// point moved (the exponent following it), leading and trailing zeros, a
// leading '+', an exponent letter E, D or Q in either case with or without
// its sign, or the sign straight after the mantissa, zeros before the
// exponent's digits, a point with nothing before or after it, no point at
// all.
inline std::string respell(const decimal& d, std::mt19937_64& random) {
    auto pick = [&random](std::uint64_t n) { return random() % n; };
    const std::size_t leading = pick(3) == 0 ? pick(4) + 1 : 0;
    const std::size_t trailing = pick(3) == 0 ? pick(4) + 1 : 0;
    const std::string digits = std::string(leading, '0') + d.digits + std::string(trailing, '0');
    const std::size_t n = digits.size();
    std::size_t point = 0;  // digits before the point in the new spelling
    switch (pick(4)) {
        case 0:
            point = leading + d.integer_digits;  // where it was
            break;
        case 1:
            point = pick(2) == 0 ? 0 : n;
            break;
        default:
            point = pick(n + 1);
    }
    // digits * 10^(e - (n - point)) / 10^trailing must stay the value.
    const long exponent = d.exponent - static_cast<long>(d.digits.size() - d.integer_digits) +
                          static_cast<long>(n - point) - static_cast<long>(trailing);
    std::string text;
    if (d.negative) {
        text += '-';
    } else if (pick(3) == 0) {
        text += '+';
    }
    text += digits.substr(0, point);
    const bool last_point = point == n && pick(2) == 0;  // "5." rather than "5"
    if (point < n || last_point) {
        text += '.';
    }
    text += digits.substr(point);
    if (exponent == 0 && pick(2) == 0) {
        return text;
    }
    const std::size_t zeros = pick(4) == 0 ? pick(3) + 1 : 0;
    const std::string magnitude = std::string(zeros, '0') + std::to_string(std::labs(exponent));
    const char sign = exponent < 0 ? '-' : '+';
    if (pick(4) == 0) {
        return text + sign + magnitude;  // 1.5-3
    }
    static constexpr std::string_view letters = "eEdDqQ";
    text += letters[pick(letters.size())];
    if (exponent < 0 || pick(2) == 0) {
        text += sign;
    }
    return text + magnitude;
}

}  // namespace quavlet::testing
