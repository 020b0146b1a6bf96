#include "text/real_field.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "text/decimal_powers.hpp"
#include "text/fields.hpp"
#include "text/wide_multiply.hpp"

namespace quavlet {

namespace {

constexpr int max_d = 17;

// The steps a record repeats for each field are inlined where the compiler
// takes the hint, so that the fields' steps can be interleaved.
#if defined(__GNUC__)
#define QUAVLET_INLINE [[gnu::always_inline]] inline
#else
#define QUAVLET_INLINE inline
#endif

constexpr std::uint64_t pow10(int k) {
    return integer_powers_of_ten[static_cast<std::size_t>(k)];
}

// |v| rounded to `count` significant digits: digits * 10^(exponent - count + 1)
// with 10^(count-1) <= digits < 10^count; digits 0 and exponent 0 for zero.
struct decimal {
    std::uint64_t digits;
    int exponent;
};

// |v| rounded as above, and whether the integer rounding below is sure of it.
struct rounding {
    decimal value;
    bool sure;
};

// Rounds the finite magnitude with these bits (zero and subnormals included)
// to count <= 18 digits with integers alone; `sure` is false where the exact
// fallback must decide.
//
// With v = f * 2^(e - 63), f holding 64 bits, and 10^x <= v < 10^(x+1), the
// digits are v * 10^q rounded, q = count - 1 - x. The table gives 10^q as a
// 128-bit T times a power of two, short of it by less than one unit of T.
// Up to 9 digits only T's first 64 bits, T', are used: f * T' falls short of
// the exact f * 10^q (in the units of T') by less than f < 2^64 units of the
// product's last place; beyond, the whole T, and f * T falls short by less
// than 2^64 units of the last place of a 192-bit product, of which the first
// 128 bits are kept. Either way the kept 128 bits hold the scaled value's
// integer part over s bits of fraction; their first 64, `rest`, are the
// fraction in units of 2^-64, short of the exact one by less than 1 + 2^(64-s)
// units with one product, 1 + 2^-s with two. With the integer part below
// 10^count, s is at least 62 - floor(log2(10^count)), at least 3. The exact
// fraction lies in [rest, rest + margin): rounding is down when rest +
// margin <= 2^63 and up when rest > 2^63. Between, the product is exact
// where the part of T used is 10^q itself (0 <= q <= 27 with one product,
// 0 <= q <= 55 with two): then the bits below `rest` tell ties from values
// above the half. Otherwise the exact fallback decides; values other than
// ties that are not exact products come there with a chance of 2^-33 or less
// (one product, up to 9 digits) or 2^-63 (two products).
//
// The branches left are each taken the same way nearly always; the
// direction of the rounding, which goes either way, takes none.
template <int count>
QUAVLET_INLINE rounding round_to_digits(std::uint64_t bits) {
    const auto biased_exponent = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t f = 0;
    int e = 0;  // floor(log2(v))
    if (biased_exponent != 0) {
        f = (fraction | std::uint64_t{1} << 52) << 11;
        e = biased_exponent - 1023;
    } else {
        // v = fraction * 2^-1074; zero runs through the same steps with f = 0
        // (the 1 keeps its shift below 64) and comes out as the digits 0
        const int zeros = std::countl_zero(fraction | 1);
        f = fraction << zeros;
        e = -1011 - zeros;
    }
    int x = decimal_exponent_of_power_of_two(e);  // x or x - 1
    // (positive doubles are in the order of their bits)
    x += bits >= std::bit_cast<std::uint64_t>(decade_start(x + 1)) ? 1 : 0;
    const int q = count - 1 - x;
    const power_of_ten& t = power_of_ten_significand(q);
    constexpr bool one_product = count <= 9;
    std::uint64_t top = 0;
    std::uint64_t middle = 0;
    std::uint64_t bottom = 0;  // below the kept 128 bits
    if constexpr (one_product) {
        const uint128 product = multiply_wide(f, t.high);
        top = product.high;
        middle = product.low;
    } else {
        const uint128 low = multiply_wide(f, t.low);
        const uint128 high = multiply_wide(f, t.high);
        middle = high.low + low.high;
        top = high.high + (middle < high.low ? 1 : 0);
        bottom = low.low;
    }
    // v * 10^q = (top, middle) * 2^-(64 + s)
    const int s = 62 - e - binary_exponent_of_power_of_ten(q);
    std::uint64_t digits = top >> s;
    const std::uint64_t rest = top << (64 - s) | middle >> s;
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    constexpr std::uint64_t margin =
        one_product ? 2 + (std::uint64_t{1} << (2 + binary_exponent_of_power_of_ten(count))) : 2;
    bool sure = true;
    if (rest - (half - margin + 1) <= margin - 1) [[unlikely]] {
        constexpr int max_exact_q = one_product ? 27 : 55;
        sure = q >= 0 && q <= max_exact_q;
        const bool beyond_rest = (middle << (64 - s) | bottom) != 0;
        const bool odd = (digits & 1) != 0;
        digits += rest > half || (rest == half && (beyond_rest || odd)) ? 1 : 0;
    } else {
        digits += rest > half ? 1 : 0;
    }
    if (digits == pow10(count)) {  // carried into the next power of ten
        digits = pow10(count - 1);
        ++x;
    }
    return {{digits, bits != 0 ? x : 0}, sure};
}

// The same rounding, by the standard library: exact in every case.
decimal round_to_digits_exactly(double magnitude, int count) {
    std::array<char, 64> text{};
    const char* end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                    std::chars_format::scientific, count - 1)
                          .ptr;
    // d.ddde+XX, or de+XX for one digit
    const char* e = std::find(static_cast<const char*>(text.data()), end, 'e');
    decimal result{0, 0};
    for (const char* p = text.data(); p < e; ++p) {
        if (*p != '.') {
            result.digits = result.digits * 10 + static_cast<std::uint64_t>(*p - '0');
        }
    }
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, result.exponent);
    return result;
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the n digits of v < 10^n, two at a time.
template <int n>
void write_digits(char* p, std::uint64_t v) {
    if constexpr (n == 1) {
        *p = static_cast<char>('0' + v);
    } else if constexpr (n == 2) {
        std::memcpy(p, digit_pairs + 2 * v, 2);
    } else if constexpr (n > 2) {
        // an even number of digits at the end, the upper part at most as long
        constexpr int low = ((n + 1) / 2 + 1) / 2 * 2;
        const std::uint64_t upper = v / pow10(low);
        write_digits<n - low>(p, upper);
        write_digits<low>(p + (n - low), v - upper * pow10(low));
    }
}

// The exponent part of every decimal exponent a double can have: E+dd, E-dd
// up to 99, +ddd and -ddd beyond.
constexpr int min_exponent = -324;
constexpr int max_exponent = 308;
using exponent_part = std::array<char, 4>;

constexpr std::array<exponent_part, max_exponent - min_exponent + 1> make_exponent_parts() {
    std::array<exponent_part, max_exponent - min_exponent + 1> parts{};
    for (int x = min_exponent; x <= max_exponent; ++x) {
        const int magnitude = x < 0 ? -x : x;
        const char sign = x < 0 ? '-' : '+';
        const auto digit = [](int v) { return static_cast<char>('0' + v); };
        parts[static_cast<std::size_t>(x - min_exponent)] =
            magnitude <= 99 ? exponent_part{'E', sign, digit(magnitude / 10), digit(magnitude % 10)}
                            : exponent_part{sign, digit(magnitude / 100),
                                            digit(magnitude / 10 % 10), digit(magnitude % 10)};
    }
    return parts;
}

constexpr std::array<exponent_part, max_exponent - min_exponent + 1> exponent_parts =
    make_exponent_parts();

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t infinity_bits = std::uint64_t{0x7ff} << 52;

// The four digits of every n < 10^4, with leading zeros: eight digits are
// two lookups, which a survey's many fields keep at hand.
using four_digit_text = std::array<char, 4>;

constexpr std::array<four_digit_text, 10000> make_four_digits() {
    std::array<four_digit_text, 10000> table{};
    for (int n = 0; n < 10000; ++n) {
        const auto digit = [](int v) { return static_cast<char>('0' + v); };
        table[static_cast<std::size_t>(n)] = {digit(n / 1000), digit(n / 100 % 10),
                                              digit(n / 10 % 10), digit(n % 10)};
    }
    return table;
}

constexpr std::array<four_digit_text, 10000> four_digits = make_four_digits();

// The eight digits of n < 10^8, with leading zeros, as two halves.
struct eight_digit_text {
    const four_digit_text& upper;
    const four_digit_text& lower;
};

inline eight_digit_text eight_digits(std::uint64_t n) {
    const auto v = static_cast<std::uint32_t>(n);
    const std::uint32_t high = v / 10000;
    return {four_digits[high], four_digits[v - high * 10000]};
}

// Writes the d + 1 digits of v < 10^(d+1) with the point after the first.
template <int d>
void write_significand(char* p, std::uint64_t v) {
    if constexpr (d >= 4 && d <= 7) {
        // the first digit is digit 7 - d of the eight, the last four the lower half
        const eight_digit_text digits = eight_digits(v);
        p[0] = digits.upper[7 - d];
        p[1] = '.';
        std::memcpy(p + 2, digits.upper.data() + (8 - d), d - 4);
        std::memcpy(p + 2 + (d - 4), digits.lower.data(), 4);
    } else {
        const std::uint64_t first = v / pow10(d);
        p[0] = static_cast<char>('0' + first);
        p[1] = '.';
        write_digits<d>(p + 2, v - first * pow10(d));
    }
}

// The body is the sign, one digit, the point, d digits and an exponent part
// of four characters: its length is known up front, so it is written in place
// behind the blanks. Requires w >= d + 6, and w > d + 6 for a negative value.
template <int d>
void write_field(char* out, int w, std::uint64_t negative, decimal rounded) {
    constexpr int length = d + 6;  // without the sign
    char* p = out + (w - length);
    if (w > length) {
        // blanks up to the sign's place, eight at a time, then the body over them
        for (int i = 0; i < w - length - 1; i += 8) {
            std::memcpy(out + i, "        ", 8);
        }
        p[-1] = static_cast<char>(' ' + ('-' - ' ') * static_cast<int>(negative));
    }
    write_significand<d>(p, rounded.digits);
    std::memcpy(p + 2 + d,
                exponent_parts[static_cast<std::size_t>(rounded.exponent - min_exponent)].data(),
                4);
}

// The rare cases, each out of the way of the common one.

void render_not_finite(char* out, std::uint64_t bits, int w) {
    using namespace std::string_view_literals;
    const std::uint64_t magnitude = bits & ~sign_bit;
    right_align(out, w,
                magnitude > infinity_bits ? "NaN"sv
                : bits != magnitude       ? "-Infinity"sv
                                          : "Infinity"sv);
}

template <int d>
void render_exactly(char* out, double value, int w) {
    write_field<d>(out, w, value < 0 ? 1 : 0, round_to_digits_exactly(std::fabs(value), d + 1));
}

template <int d>
void render_real_with(char* out, double value, int w) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~sign_bit;
    if (magnitude >= infinity_bits) {
        return render_not_finite(out, bits, w);
    }
    if (w < d + 6 || (w == d + 6 && value < 0)) {
        std::memset(out, '*', static_cast<std::size_t>(w));  // the body does not fit
        return;
    }
    const rounding rounded = round_to_digits<d + 1>(magnitude);
    if (!rounded.sure) {
        return render_exactly<d>(out, value, w);
    }
    // -0 is written as 0
    write_field<d>(out, w, bits >> 63 & (magnitude != 0 ? 1 : 0), rounded.value);
}

// Whole records: every field rounded first, then every field written, so
// that the independent roundings of the fields overlap, with one test for
// them all of whether the rare cases came up.

// A record's field rounded but not yet written.
struct record_field {
    decimal rounded;
    std::uint64_t negative;
};

// Rounds as render_real does; a value not finite or not surely rounded
// sets `unsure` (and a value not finite is rounded as zero).
template <int d>
QUAVLET_INLINE record_field round_record_field(double value, unsigned& unsure) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~sign_bit;
    const unsigned finite = magnitude < infinity_bits ? 1 : 0;
    const rounding r = round_to_digits<d + 1>(magnitude & (0 - std::uint64_t{finite}));
    unsure |= (finite & (r.sure ? 1u : 0u)) ^ 1u;
    return {r.value, bits > sign_bit ? 1u : 0u};  // not -0
}

// Writes a record's real(w,d) field, 4 <= d <= 7, in overlapping stores:
// the eight digits of its significand with leading zeros, placed so that the
// second digit lands after the point; over them the four characters up to
// the point (a blank, the sign, the first digit, the point); the exponent
// part, and when blanks_after four blanks over the next field's start (the
// next field writes over them, but for one blank when it has two before its
// sign). So a field with more than one blank before its sign must follow
// one written with blanks_after.
template <int d, int w, bool blanks_after>
QUAVLET_INLINE void put_record_field(char* out, const record_field& field) {
    constexpr int pad = w - d - 6;  // the blanks and the sign's place
    static_assert(pad == 2 || pad == 3, "one blank in the head, one more before");
    static_assert(d >= 4 && d <= 7, "the first digit is in the upper half");
    const eight_digit_text digits = eight_digits(field.rounded.digits);
    char* point = out + pad + 1;
    char* eight = point + 1 - (8 - d);
    std::memcpy(eight, digits.upper.data(), 4);
    std::memcpy(eight + 4, digits.lower.data(), 4);
    const char head[4] = {' ', static_cast<char>(' ' + ('-' - ' ') * field.negative),
                          digits.upper[7 - d], '.'};
    std::memcpy(point - 3, head, 4);
    std::memcpy(
        out + (w - 4),
        exponent_parts[static_cast<std::size_t>(field.rounded.exponent - min_exponent)].data(), 4);
    if constexpr (blanks_after) {
        std::memcpy(out + w, "    ", 4);
    }
}

template <std::size_t n, bool with_data>
char* render_record(char* out, const double* positions, double value, double sd) {
    unsigned unsure = 0;
    std::array<record_field, n> position_fields{};
    for (std::size_t i = 0; i < n; ++i) {
        position_fields[i] = round_record_field<position_digits>(positions[i], unsure);
    }
    record_field value_field{};
    record_field sd_field{};
    if constexpr (with_data) {
        value_field = round_record_field<value_digits>(value, unsure);
        sd_field = round_record_field<value_digits>(sd, unsure);
    }
    // (the value and sd fields need the blanks after the field before them)
    for (std::size_t i = 0; i + 1 < n; ++i) {
        put_record_field<position_digits, position_width, false>(out + position_width * i,
                                                                 position_fields[i]);
    }
    put_record_field<position_digits, position_width, with_data>(out + position_width * (n - 1),
                                                                 position_fields[n - 1]);
    char* end = out + position_width * n;
    if constexpr (with_data) {
        put_record_field<value_digits, value_width, true>(end, value_field);
        put_record_field<value_digits, value_width, false>(end + value_width, sd_field);
        end += 2 * value_width;
    }
    if (unsure != 0) {
        // a value not finite, or one the exact fallback decides: all over
        // again, field by field
        for (std::size_t i = 0; i < n; ++i) {
            render_real_with<position_digits>(out + position_width * i, positions[i],
                                              position_width);
        }
        if constexpr (with_data) {
            render_real_with<value_digits>(out + position_width * n, value, value_width);
            render_real_with<value_digits>(out + position_width * n + value_width, sd, value_width);
        }
    }
    return end;
}

// Any other number of positions, field by field.
char* render_record_fields(char* out, std::span<const double> positions) {
    for (const double x : positions) {
        render_real_with<position_digits>(out, x, position_width);
        out += position_width;
    }
    return out;
}

using renderer = void (*)(char*, double, int);

template <std::size_t... d>
constexpr std::array<renderer, sizeof...(d)> make_renderers(std::index_sequence<d...>) {
    return {&render_real_with<static_cast<int>(d)>...};
}

constexpr std::array<renderer, max_d + 1> renderers =
    make_renderers(std::make_index_sequence<max_d + 1>());

}  // namespace

void render_real(char* out, double value, int w, int d) {
    // the widths the program writes, without the call through the table
    if (d == 7) {
        return render_real_with<7>(out, value, w);
    }
    if (d == 5) {
        return render_real_with<5>(out, value, w);
    }
    renderers[static_cast<std::size_t>(d)](out, value, w);
}

std::string render_real(double value, int w, int d) {
    std::string field(static_cast<std::size_t>(w), ' ');
    render_real(field.data(), value, w, d);
    return field;
}

char* render_data_fields(char* out, std::span<const double> positions, double value, double sd) {
    switch (positions.size()) {
        case 2:
            return render_record<2, true>(out, positions.data(), value, sd);
        case 4:
            return render_record<4, true>(out, positions.data(), value, sd);
        default:
            out = render_record_fields(out, positions);
            render_real_with<value_digits>(out, value, value_width);
            render_real_with<value_digits>(out + value_width, sd, value_width);
            return out + 2 * value_width;
    }
}

char* render_positions(char* out, std::span<const double> positions) {
    switch (positions.size()) {
        case 2:
            return render_record<2, false>(out, positions.data(), 0, 0);
        case 4:
            return render_record<4, false>(out, positions.data(), 0, 0);
        default:
            return render_record_fields(out, positions);
    }
}

}  // namespace quavlet

#undef QUAVLET_INLINE
