#include "text/number.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace quavlet {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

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

}  // namespace quavlet
