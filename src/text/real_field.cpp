#include "text/real_field.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "text/fields.hpp"

namespace quavlet {

namespace {

// Decimal digits and exponent of |v| rounded to `digits` significant digits,
// ties to even on the exact binary value. v is finite and non-zero.
struct decimal {
    std::array<char, 20> mantissa;  // `digits` characters, the first non-zero
    int exponent;
};

// Splits to_chars' scientific form "d.ddde+XX" (or "de+XX") into its digits
// and exponent.
int split_scientific(const char* text, const char* end, std::array<char, 20>& mantissa,
                     int& exponent) {
    const char* e = std::find(text, end, 'e');
    int n = 0;
    for (const char* p = text; p < e && n < static_cast<int>(mantissa.size()); ++p) {
        if (*p != '.') {
            mantissa[static_cast<std::size_t>(n++)] = *p;
        }
    }
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    return n;
}

// Powers of ten as correctly rounded doubles, 10^-300 ... 10^300.
constexpr int pow10_limit = 300;
using pow10_table = std::array<double, 2 * pow10_limit + 1>;

pow10_table make_powers_of_ten() {
    pow10_table t{};
    for (int k = -pow10_limit; k <= pow10_limit; ++k) {
        const std::string text = "1e" + std::to_string(k);
        std::from_chars(text.data(), text.data() + text.size(),
                        t[static_cast<std::size_t>(k + pow10_limit)]);
    }
    return t;
}

const pow10_table powers_of_ten = make_powers_of_ten();

double pow10(int k) {
    return powers_of_ten[static_cast<std::size_t>(k + pow10_limit)];
}

// The digits of v scaled to `digits` places, computed in double precision.
// The scaled value carries a relative error of a few binary steps, far less
// than 1e-6 of one unit of the last digit kept at up to 9 digits; so unless it
// falls that close to a midpoint, rounding it to the nearest integer is the
// correct rounding of v. Returns false when it cannot decide.
bool round_scaled(double magnitude, int digits, decimal& result) {
    if (digits > 9 || !(magnitude >= 1e-280 && magnitude <= 1e280)) {
        return false;
    }
    // v lies in [2^(e-1), 2^e); floor(log10(v)) is x or x + 1
    const int e = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1022;
    int x = ((e - 1) * 78913) >> 18;
    const double low = pow10(digits - 1);
    double scaled = magnitude * pow10(digits - 1 - x);
    if (scaled >= low * 10) {
        ++x;
        scaled = magnitude * pow10(digits - 1 - x);
    } else if (scaled < low) {
        --x;
        scaled = magnitude * pow10(digits - 1 - x);
    }
    auto rounded = static_cast<std::uint64_t>(scaled);  // floor: scaled is positive
    const double fraction = scaled - static_cast<double>(rounded);
    if (std::fabs(fraction - 0.5) < 1e-6) {
        return false;
    }
    rounded += fraction > 0.5 ? 1 : 0;
    if (rounded >= static_cast<std::uint64_t>(low * 10)) {
        rounded /= 10;  // carried into the next power of ten
        ++x;
    }
    // Two digits at a time, from the last.
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    int i = digits;
    while (i >= 2) {
        const auto pair = static_cast<std::size_t>(rounded % 100) * 2;
        rounded /= 100;
        result.mantissa[static_cast<std::size_t>(i - 2)] = pairs[pair];
        result.mantissa[static_cast<std::size_t>(i - 1)] = pairs[pair + 1];
        i -= 2;
    }
    if (i == 1) {
        result.mantissa[0] = static_cast<char>('0' + rounded);
    }
    result.exponent = x;
    return true;
}

decimal round_to_digits(double magnitude, int digits) {
    decimal result{};
    result.mantissa.fill('0');
    if (round_scaled(magnitude, digits, result)) {
        return result;
    }
    std::array<char, 64> text{};
    const char* end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                    std::chars_format::scientific, digits - 1)
                          .ptr;
    split_scientific(text.data(), end, result.mantissa, result.exponent);
    return result;
}

}  // namespace

void render_real(char* out, double value, int w, int d) {
    if (std::isnan(value)) {
        right_align(out, w, "NaN");
        return;
    }
    if (std::isinf(value)) {
        right_align(out, w, value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    // The body is the sign, one digit, the point, d digits and an exponent
    // part of four characters (E+dd or +ddd): its length is known up front,
    // so it is written in place behind the blanks.
    const bool negative = value < 0;  // not for -0, which is written as 0
    const int length = d + 6 + (negative ? 1 : 0);
    if (length > w) {
        std::memset(out, '*', static_cast<std::size_t>(w));
        return;
    }
    char* p = out;
    for (int i = length; i < w; ++i) {
        *p++ = ' ';
    }
    decimal digits{};
    if (value != 0) {
        digits = round_to_digits(std::fabs(value), d + 1);
    } else {
        digits.mantissa.fill('0');
        digits.exponent = 0;
    }
    if (negative) {
        *p++ = '-';
    }
    *p++ = digits.mantissa[0];
    *p++ = '.';
    for (int i = 1; i <= d; ++i) {
        *p++ = digits.mantissa[static_cast<std::size_t>(i)];
    }
    int x = digits.exponent;
    const bool negative_exponent = x < 0;
    if (negative_exponent) {
        x = -x;
    }
    if (x <= 99) {
        *p++ = 'E';
    }
    *p++ = negative_exponent ? '-' : '+';
    if (x > 99) {
        *p++ = static_cast<char>('0' + x / 100);
    }
    *p++ = static_cast<char>('0' + x / 10 % 10);
    *p = static_cast<char>('0' + x % 10);
}

std::string render_real(double value, int w, int d) {
    std::string field(static_cast<std::size_t>(w), ' ');
    render_real(field.data(), value, w, d);
    return field;
}

}  // namespace quavlet
