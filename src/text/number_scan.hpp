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
// A real is read in two steps that every reader of reals shares: its parts
// (scan_real_parts), then its value, by one exact product for the short ones
// (exact_short_real) and by read_real_rest for what is long, large or small.
// The steps are inline, so that a reader of many numbers pays no call for the
// common short ones.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quavlet {

// What a character is to the scan of a real, looked up in a table of kinds:
// char_point for the point, char_exponent for what may begin an exponent
// after a mantissa (a letter E, D or Q in either case, or a sign), and for
// the rest char_other or a kind of the reader's own above char_exponent (a
// separator, say), which ends a real all the same. The table's last entry,
// after those of the 256 characters, is the kind of the end of the text.
enum : std::uint8_t { char_other, char_point, char_exponent };

using char_kinds = std::array<std::uint8_t, 257>;
inline constexpr std::size_t end_of_text = 256;

// The kinds of a reader that knows no character but those of reals: what a
// reader with kinds of its own starts from.
inline constexpr char_kinds real_char_kinds = [] {
    char_kinds table{};
    table['.'] = char_point;
    for (const char c : {'E', 'e', 'D', 'd', 'Q', 'q', '+', '-'}) {
        table[static_cast<unsigned char>(c)] = char_exponent;
    }
    return table;
}();

// The kind of the character at p, or of the end of the text at last.
// Unbounded, p is known to be before last.
template <bool bounded>
inline std::uint8_t kind_at(const char* p, const char* last, const char_kinds& kinds) {
    if (bounded && p == last) {
        return kinds[end_of_text];
    }
    return kinds[static_cast<unsigned char>(*p)];
}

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

// The value of a digit character, or more than 9 for any other character.
inline unsigned digit_value(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// Reads digits from p onto the end of accumulated, which wraps around past 19
// digits (the caller counts them). Returns the position after the last digit.
//
// Bounded, while four characters remain they are looked at without an end
// test each. (Not eight digits at a time in one 64-bit word: the position
// of the next character would then wait on arithmetic, where a branch per
// digit lets the processor run ahead.)
// Unbounded, no character is compared with last: the caller knows that a
// character that is not a digit comes before it.
template <bool bounded = true>
inline const char* read_digits(const char* p, const char* last, std::uint64_t& accumulated) {
    std::uint64_t a = accumulated;
    while (bounded && last - p >= 4) {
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
    for (; !bounded || p != last; ++p) {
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

// Reads the exponent that begins at p, at a character of kind char_exponent:
// the letter if any, an optional sign and at least one digit; the magnitude
// saturates at exponent_limit. Returns the position after it, or nullptr when
// it has no digit. Unbounded as read_digits.
template <bool bounded = true>
inline const char* read_exponent(const char* p, const char* last, std::int64_t& exponent) {
    if (*p != '+' && *p != '-') {
        ++p;  // the letter
    }
    bool negative = false;
    if ((!bounded || p != last) && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const digits = p;
    std::uint64_t magnitude = 0;
    for (; !bounded || p != last; ++p) {
        const unsigned d = digit_value(*p);
        if (d > 9) {
            break;
        }
        magnitude = magnitude * 10 + d;
    }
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

// A real as scan_real_parts has read it: where its mantissa (the digits and
// point after the sign) begins, the digits as an integer (wrapped around when
// there are more than 19 of them), how many digits there are (0: the
// characters are not a real of the form) and how many follow the point, the
// exponent (saturated at exponent_limit) and whether the mantissa has a
// point.
struct scanned_real {
    const char* mantissa;
    std::uint64_t significand;
    std::int64_t digits;
    std::int64_t fraction_digits;
    std::int64_t exponent;
    bool point;
    bool negative;
};

// Reads the parts of the real that begins at first: an optional sign, digits
// with at most one point, an optional exponent. Returns the position after
// them and sets after to the kind (in kinds) of the character there; sets
// real.digits to 0 when they are not a real of the form (no digit, an
// exponent without digits). Unbounded as read_digits.
template <bool bounded = true>
inline const char* scan_real_parts(const char* first, const char* last, const char_kinds& kinds,
                                   scanned_real& real, std::uint8_t& after) {
    namespace d = number_scan_detail;
    const char* p = first;
    if (bounded && p == last) {
        real = {p, 0, 0, 0, 0, false, false};
        after = kinds[end_of_text];
        return p;
    }
    const bool negative = *p == '-';
    if (negative || *p == '+') {
        ++p;
    }
    const char* const mantissa = p;
    std::uint64_t significand = 0;
    p = d::read_digits<bounded>(p, last, significand);
    std::int64_t digits = p - mantissa;
    std::int64_t fraction_digits = 0;
    std::uint8_t kind = kind_at<bounded>(p, last, kinds);
    const bool point = kind == char_point;
    if (point) {
        ++p;
        const char* const fraction = p;
        p = d::read_digits<bounded>(p, last, significand);
        fraction_digits = p - fraction;
        digits += fraction_digits;
        kind = kind_at<bounded>(p, last, kinds);
    }
    std::int64_t exponent = 0;
    if (kind == char_exponent) {
        const char* const exponent_end = d::read_exponent<bounded>(p, last, exponent);
        if (exponent_end == nullptr) {
            digits = 0;  // not a real
        } else {
            p = exponent_end;
            kind = kind_at<bounded>(p, last, kinds);
        }
    }
    real = {mantissa, significand, digits, fraction_digits, exponent, point, negative};
    after = kind;
    return p;
}

// The value of a short real, the common case: 1 to 19 digits making an
// integer of at most 2^53, an exact double, times or divided by 10^0 to
// 10^22, exact doubles too, so that the one product or quotient rounds
// correctly. False, value untouched, for any other real or none. (The
// attributes only lay the code out for the common case, which
// read_leading_reals_varied_user_lines in bench/number_bench.cpp times.)
inline bool exact_short_real(const scanned_real& real, double& value) {
    constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;
    const std::int64_t scale = real.exponent - real.fraction_digits;
    const auto index = static_cast<std::uint64_t>(scale + 22);
    if (static_cast<std::uint64_t>(real.digits - 1) >= 15 || index > 44) [[unlikely]] {
        // Not the common case of 1 to 15 digits, below 2^53 whatever they are.
        if (real.digits == 0 || real.digits > 19 || real.significand > two_to_53 || index > 44) {
            return false;
        }
    }
    // (at most 2^53, so the signed conversion is the same and shorter)
    const auto m = static_cast<double>(static_cast<std::int64_t>(real.significand));
    const double power = number_scan_detail::powers_around_one[index];
    double magnitude = 0;
    if (scale >= 0) [[likely]] {
        magnitude = m * power;
    } else {
        magnitude = m / power;
    }
    value = real.negative ? -magnitude : magnitude;
    return true;
}

// The value of a real that exact_short_real does not give, by from_chars.
// False when the value is too large.
bool read_real_rest(const scanned_real& real, double& value);

inline const char* scan_real(const char* first, const char* last, double& value) {
    scanned_real real;
    std::uint8_t after = 0;
    const char* const end = scan_real_parts(first, last, real_char_kinds, real, after);
    if (exact_short_real(real, value)) {
        return end;
    }
    if (real.digits == 0) {
        return nullptr;
    }
    // (a copy for the call, so that real itself can stay in registers)
    const scanned_real rest = real;
    return read_real_rest(rest, value) ? end : nullptr;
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
