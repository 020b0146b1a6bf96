// Free-form reading of numbers from a line of text.
//
// Values are separated by blanks or tabs, or by a comma with blanks or tabs
// around it. Two commas in a row (or a comma before the first value) give a
// null value, which leaves its target as it was; r*c gives c to the next r
// targets and r* gives r null values; a slash ends the reading. Values beyond
// the last target are not looked at.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "driver/text.hpp"

namespace quavlet {

namespace {

constexpr int malformed = 1;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool ends_value(char c) {
    return is_blank(c) || c == ',' || c == '/';
}

// Optional sign and digits, within the signed 32-bit range.
bool parse_integer(std::string_view token, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i == token.size()) {
        return false;
    }
    std::int64_t magnitude = 0;
    for (; i < token.size(); ++i) {
        if (!is_digit(token[i])) {
            return false;
        }
        magnitude = magnitude * 10 + (token[i] - '0');
        if (magnitude > std::int64_t{1} << 31) {
            return false;
        }
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(signed_value);
    return true;
}

// Optional sign; digits with at most one decimal point (at least one digit);
// an optional exponent: a letter E, D or Q (either case) and an optionally
// signed integer, or a sign and digits straight after the mantissa (1.5-3).
// A value too large for a 64-bit real is malformed; one too small rounds to
// the nearest real (down to a signed zero).
bool parse_real(std::string_view token, double& value) {
    std::size_t i = 0;
    const bool negative = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        ++i;
    }
    const std::size_t mantissa_begin = i;
    std::size_t digits = 0;
    std::size_t integer_digits = 0;
    std::size_t first_nonzero = std::string_view::npos;  // index among the digits
    bool point = false;
    std::uint64_t significand = 0;  // the digits as an integer, while they fit
    int significant_digits = 0;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (is_digit(c)) {
            if (c != '0' && first_nonzero == std::string_view::npos) {
                first_nonzero = digits;
            }
            if (first_nonzero != std::string_view::npos && ++significant_digits <= 19) {
                significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
            }
            ++digits;
            if (!point) {
                ++integer_digits;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    const std::string_view mantissa = token.substr(mantissa_begin, i - mantissa_begin);
    std::int64_t exponent = 0;
    if (i < token.size()) {
        char c = token[i];
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
            ++i;
        } else if (c != '+' && c != '-') {
            return false;
        }
        bool exponent_negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            exponent_negative = token[i] == '-';
            ++i;
        }
        if (i == token.size()) {
            return false;
        }
        for (; i < token.size(); ++i) {
            c = token[i];
            if (!is_digit(c)) {
                return false;
            }
            if (exponent < 100000) {  // far beyond any real; saturate
                exponent = exponent * 10 + (c - '0');
            }
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    if (first_nonzero == std::string_view::npos) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // One more than the power of ten of the first non-zero digit.
    const std::int64_t leading = first_nonzero < integer_digits
                                     ? static_cast<std::int64_t>(integer_digits - first_nonzero)
                                     : -static_cast<std::int64_t>(first_nonzero - integer_digits);

    // Exact fast path: a significand below 2^53 and a power of ten up to
    // 10^22 are both exact doubles, so one multiplication or division rounds
    // correctly.
    static constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const std::int64_t scale =
        exponent -
        static_cast<std::int64_t>(digits - integer_digits);  // value = significand * 10^scale
    if (significant_digits <= 19 && significand <= (std::uint64_t{1} << 53) && scale >= -22 &&
        scale <= 22) {
        const auto m = static_cast<double>(significand);
        const double magnitude = scale >= 0 ? m * exact_powers[scale] : m / exact_powers[-scale];
        value = negative ? -magnitude : magnitude;
        return true;
    }

    // The mantissa and exponent in the form from_chars reads.
    std::array<char, 640> local;
    std::string large;
    const std::size_t needed = mantissa.size() + 16;
    char* normal = local.data();
    if (needed > local.size()) {
        large.resize(needed);
        normal = large.data();
    }
    char* out = normal;
    if (negative) {
        *out++ = '-';
    }
    out = std::copy(mantissa.begin(), mantissa.end(), out);
    *out++ = 'e';
    out = std::to_chars(out, normal + needed, exponent).ptr;
    double parsed = 0;
    const auto [end, error] = std::from_chars(normal, out, parsed);
    if (end != out) {
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        if (leading + exponent > 0) {
            return false;  // overflow
        }
        parsed = negative ? -0.0 : 0.0;  // underflow below the smallest subnormal
    } else if (error != std::errc{} || std::isinf(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool assign(const free_form_target& target, std::string_view token) {
    if (const auto* real = std::get_if<double*>(&target)) {
        return parse_real(token, **real);
    }
    return parse_integer(token, *std::get<std::int32_t*>(target));
}

}  // namespace

free_form_result read_free_form(std::string_view text, std::span<const free_form_target> targets) {
    const std::size_t wanted = targets.size();
    std::size_t next = 0;  // next target to serve
    int served = 0;
    bool after_value = false;  // a value was read and no comma has followed it yet
    std::size_t i = 0;
    while (next < wanted) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            return {-1, served};
        }
        const char c = text[i];
        if (c == ',') {
            ++i;
            if (after_value) {
                after_value = false;
            } else {
                ++next;  // null value
            }
            continue;
        }
        if (c == '/') {
            return {0, served};
        }
        const std::size_t begin = i;
        std::size_t star = std::string_view::npos;  // the first '*' of the value
        while (i < text.size() && !ends_value(text[i])) {
            if (text[i] == '*' && star == std::string_view::npos) {
                star = i - begin;
            }
            ++i;
        }
        const std::string_view token = text.substr(begin, i - begin);
        after_value = true;
        if (star == std::string_view::npos) {
            if (!assign(targets[next], token)) {
                return {malformed, served};
            }
            ++next;
            ++served;
            continue;
        }
        std::int32_t repeat = 0;
        if (!parse_integer(token.substr(0, star), repeat) || repeat <= 0 ||
            token.substr(0, star).find_first_of("+-") != std::string_view::npos) {
            return {malformed, served};
        }
        const std::string_view repeated = token.substr(star + 1);
        const std::size_t count = std::min(static_cast<std::size_t>(repeat), wanted - next);
        for (std::size_t k = 0; k < count; ++k, ++next) {
            if (repeated.empty()) {
                continue;  // r null values
            }
            if (!assign(targets[next], repeated)) {
                return {malformed, served};
            }
            ++served;
        }
    }
    return {0, served};
}

}  // namespace quavlet
