#include "text/number_scan.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace quavlet {

namespace {

// Whether a real of the mantissa [begin, end) (digits and at most one point,
// at least one digit not zero) and exponent is 1 or more: its first non-zero
// digit's power of ten plus the exponent is not negative.
bool at_least_one(const char* begin, const char* end, std::int64_t exponent) {
    std::int64_t integer_digits_after = 0;  // integer digits after the first non-zero one
    bool seen_nonzero = false;
    std::int64_t zeros_after_point = 0;  // fraction zeros before the first non-zero digit
    bool point = false;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '.') {
            point = true;
        } else if (seen_nonzero) {
            if (!point) {
                ++integer_digits_after;
            }
        } else if (*p != '0') {
            seen_nonzero = true;
            if (point) {
                return exponent - zeros_after_point - 1 >= 0;
            }
        } else if (point) {
            ++zeros_after_point;
        }
    }
    return integer_digits_after + exponent >= 0;
}

// Any real of the form, by from_chars: the mantissa as it is and the
// exponent (saturated at exponent_limit) in from_chars' own form.
// A value too large is refused; one below half the smallest subnormal, which
// from_chars reports as out of range, is a signed zero.
bool read_by_from_chars(const char* begin, const char* end, std::int64_t exponent, bool negative,
                        double& value) {
    const auto length = static_cast<std::size_t>(end - begin);
    const std::size_t needed = length + 24;  // sign, 'e' and exponent
    std::array<char, 640> local;
    std::string large;
    char* text = local.data();
    if (needed > local.size()) {
        large.resize(needed);
        text = large.data();
    }
    char* out = text;
    if (negative) {
        *out++ = '-';
    }
    out = std::copy(begin, end, out);
    *out++ = 'e';
    out = std::to_chars(out, text + needed, exponent).ptr;
    double parsed = 0;
    const auto [stop, error] = std::from_chars(text, out, parsed);
    if (stop != out) {
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        if (at_least_one(begin, end, exponent)) {
            return false;  // overflow
        }
        parsed = negative ? -0.0 : 0.0;  // underflow below the smallest subnormal
    } else if (error != std::errc{} || std::isinf(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

bool read_real_rest(const scanned_real& real, double& value) {
    const char* const mantissa_end = real.mantissa + real.digits + (real.point ? 1 : 0);
    if (std::all_of(real.mantissa, mantissa_end, [](char c) { return c == '0' || c == '.'; })) {
        value = real.negative ? -0.0 : 0.0;
        return true;
    }
    return read_by_from_chars(real.mantissa, mantissa_end, real.exponent, real.negative, value);
}

}  // namespace quavlet
