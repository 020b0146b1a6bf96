// Reading a number in place, for readers that find where a number ends by
// reading it: the forms of number.hpp, read in one pass over the characters.
//
// Each scan reads the number that begins at first: every character that can
// continue its form, up to the first that cannot (or last). It returns the
// position after those characters when they are a whole number of the form
// (the caller decides whether what follows may end it) and sets value; it
// returns nullptr and leaves value as it was when they are not (no digit, a
// sign or exponent letter without digits after it, out of range).
//
// The common short numbers are read here, inline, so that a reader of many
// numbers pays no call for them; what is long, large or small goes to
// read_real_rest.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quavlet {

namespace number_scan_detail {

// The powers of ten that are exact doubles.
inline constexpr std::array<double, 23> exact_powers = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^|k| for k from -22 to 22, at k + 22.
inline constexpr std::array<double, 45> powers_around_one = [] {
    std::array<double, 45> table{};
    for (std::size_t k = 0; k <= 22; ++k) {
        table[22 + k] = exact_powers[k];
        table[22 - k] = exact_powers[k];
    }
    return table;
}();

// The characters that may begin an exponent after a mantissa: a letter E, D
// or Q (either case) or a sign.
inline constexpr std::array<bool, 256> starts_exponent = [] {
    std::array<bool, 256> table{};
    for (const char c : {'E', 'e', 'D', 'd', 'Q', 'q', '+', '-'}) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

// The value of a digit character, or more than 9 for any other character.
inline unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// Reads digits from p onto the end of accumulated, which wraps around past 19
// digits (the caller counts them). Returns the position after the last digit.
// While four characters remain they are looked at without an end test each.
// (Eight digits at a time in one 64-bit word was measured slower on survey
// lines: the position of the next character then waits on arithmetic, where
// a branch per digit lets the processor run ahead.)
inline const char* read_digits(const char* p, const char* last, std::uint64_t& accumulated) {
    std::uint64_t a = accumulated;
    while (last - p >= 4) {
        const unsigned d0 = digit_value(p[0]);
        if (d0 > 9) {
            accumulated = a;
            return p;
        }
        const unsigned d1 = digit_value(p[1]);
        if (d1 > 9) {
            accumulated = a * 10 + d0;
            return p + 1;
        }
        const unsigned d2 = digit_value(p[2]);
        if (d2 > 9) {
            accumulated = a * 100 + (d0 * 10 + d1);
            return p + 2;
        }
        const unsigned d3 = digit_value(p[3]);
        if (d3 > 9) {
            accumulated = a * 1000 + (d0 * 100 + d1 * 10 + d2);
            return p + 3;
        }
        a = a * 10000 + (d0 * 1000 + d1 * 100 + d2 * 10 + d3);
        p += 4;
    }
    for (; p != last; ++p) {
        const unsigned d = digit_value(*p);
        if (d > 9) {
            break;
        }
        a = a * 10 + d;
    }
    accumulated = a;
    return p;
}

// The largest exponent magnitude kept: larger ones are taken as this one,
// which is beyond any real whatever the number of digits of a mantissa that
// fits in memory.
inline constexpr std::int64_t exponent_limit = 1000000000000000;

// Reads the exponent that begins at p, at a character of starts_exponent: the
// letter if any, an optional sign and at least one digit; the magnitude
// saturates at exponent_limit. Returns the position after it, or nullptr when
// it has no digit.
inline const char* read_exponent(const char* p, const char* last, std::int64_t& exponent) {
    if (*p != '+' && *p != '-') {
        ++p;  // the letter
    }
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const digits = p;
    std::uint64_t magnitude = 0;
    p = read_digits(p, last, magnitude);
    if (p == digits) {
        return nullptr;
    }
    if (p - digits > 15) {
        // Perhaps beyond exponent_limit, perhaps leading zeros: again, saturating.
        magnitude = 0;
        for (const char* q = digits; q != p; ++q) {
            magnitude = std::min(magnitude * 10 + digit_value(*q),
                                 static_cast<std::uint64_t>(exponent_limit));
        }
    }
    const auto m = static_cast<std::int64_t>(magnitude);
    exponent = negative ? -m : m;
    return p;
}

}  // namespace number_scan_detail

// A real as scan_real has read it: where its mantissa (the digits and point
// after the sign) begins, the digits as an integer (wrapped around when there
// are more than 19 of them), how many digits there are and how many follow
// the point, the exponent (saturated at exponent_limit) and whether the
// mantissa has a point.
struct scanned_real {
    const char* mantissa;
    std::uint64_t significand;
    std::int64_t digits;
    std::int64_t fraction_digits;
    std::int64_t exponent;
    bool point;
    bool negative;
};

// The value of a real that is not one of the short ones scan_real makes
// itself: the exact products that remain, and from_chars for the rest. False
// when the value is too large.
bool read_real_rest(const scanned_real& real, double& value);

inline const char* scan_real(const char* first, const char* last, double& value) {
    namespace d = number_scan_detail;
    const char* p = first;
    if (p == last) {
        return nullptr;
    }
    const bool negative = *p == '-';
    if (negative || *p == '+') {
        ++p;
    }
    const char* const mantissa = p;
    std::uint64_t significand = 0;
    p = d::read_digits(p, last, significand);
    std::int64_t digits = p - mantissa;
    std::int64_t fraction_digits = 0;
    const bool point = p != last && *p == '.';
    if (point) {
        ++p;
        const char* const fraction_begin = p;
        p = d::read_digits(p, last, significand);
        fraction_digits = p - fraction_begin;
        digits += fraction_digits;
    }
    if (digits == 0) {
        return nullptr;
    }
    std::int64_t exponent = 0;
    if (p != last && d::starts_exponent[static_cast<unsigned char>(*p)]) {
        p = d::read_exponent(p, last, exponent);
        if (p == nullptr) {
            return nullptr;
        }
    }
    const std::int64_t scale = exponent - fraction_digits;
    // Up to 15 digits make an integer below 2^53, an exact double, and 10^0
    // to 10^22 are exact doubles: one multiplication or division rounds
    // correctly.
    const auto index = static_cast<std::uint64_t>(scale + 22);
    if (digits <= 15 && index <= 44) {
        // (below 2^53, so the signed conversion is the same and shorter)
        const auto m = static_cast<double>(static_cast<std::int64_t>(significand));
        const double power = d::powers_around_one[index];
        const double magnitude = scale >= 0 ? m * power : m / power;
        value = negative ? -magnitude : magnitude;
        return p;
    }
    const scanned_real real{mantissa, significand, digits,  fraction_digits,
                            exponent, point,       negative};
    return read_real_rest(real, value) ? p : nullptr;
}

inline const char* scan_integer(const char* first, const char* last, std::int32_t& value) {
    namespace d = number_scan_detail;
    const char* p = first;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == last || d::digit_value(*p) > 9) {
        return nullptr;
    }
    std::int64_t magnitude = 0;
    for (; p != last; ++p) {
        const unsigned digit = d::digit_value(*p);
        if (digit > 9) {
            break;
        }
        magnitude = magnitude * 10 + digit;
        if (magnitude > std::int64_t{1} << 31) {
            return nullptr;
        }
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT32_MAX) {
        return nullptr;
    }
    value = static_cast<std::int32_t>(signed_value);
    return p;
}

}  // namespace quavlet
