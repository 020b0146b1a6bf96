// The texts of reals that the readers are cross-checked on, family by
// family, each with the value it must read as: parse_real against it in
// number_test.cpp, the sweep over data lines (read_leading_reals) in
// free_form_test.cpp. The reference is from_chars (and strtod, to tell an
// overflow from an underflow) on a text in its own form, which the family
// then spells in other forms (respell). QUAVLET_CROSS_CHECK_SCALE multiplies
// the families' sizes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "big_integer.hpp"
#include "cross_check.hpp"
#include "number_texts.hpp"
#include "test_support.hpp"

namespace quavlet::testing {

// Where a family's texts go: each text, the value it must read as (nullopt:
// refused), and the text in from_chars' form it was spelled from.
using real_text_sink = std::function<void(std::string_view text, std::optional<double> expected,
                                          std::string_view origin)>;

namespace real_text_detail {

// What a real written in from_chars' own form must read as: from_chars'
// value; where from_chars reports the value out of range, strtod tells an
// overflow (refused: nullopt) from an underflow (a zero of the text's sign).
inline std::optional<double> reference(const std::string& canonical) {
    double value = 0;
    const auto [end, error] =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (end != canonical.data() + canonical.size()) {
        ADD_FAILURE() << "not in from_chars' form: " << canonical;
        return std::nullopt;
    }
    if (error == std::errc{}) {
        return value;
    }
    const double by_strtod = std::strtod(canonical.c_str(), nullptr);
    if (std::isinf(by_strtod)) {
        return std::nullopt;
    }
    if (by_strtod != 0) {
        ADD_FAILURE() << "from_chars and strtod disagree on " << canonical;
    }
    return canonical[0] == '-' ? -0.0 : 0.0;
}

// A text in from_chars' form, and as many other spellings of its value.
inline void respellings(const real_text_sink& sink, const std::string& canonical, int count,
                        std::mt19937_64& random) {
    const std::optional<double> expected = reference(canonical);
    sink(canonical, expected, canonical);
    const decimal d = split(canonical);
    for (int k = 0; k < count; ++k) {
        sink(respell(d, random), expected, canonical);
    }
}

// Random bits, with one double in four from the edges: subnormals, the two
// lowest and the two highest binades of the normals.
inline double random_finite_with_edges(std::mt19937_64& random, int i) {
    const std::uint64_t sign_and_fraction = random() & 0x800fffffffffffffu;
    std::uint64_t biased_exponent = 0;  // subnormal
    switch (i % 16) {
        case 1:
        case 2:
            break;
        case 3:
            biased_exponent = 1 + random() % 2;
            break;
        case 4:
            biased_exponent = 2045 + random() % 2;
            break;
        default:
            return random_finite(random);
    }
    return std::bit_cast<double>(sign_and_fraction | biased_exponent << 52);
}

// The exact decimal value of n * 2^power: n * 2^power when power >= 0, else
// n * 5^-power digits and the exponent power.
inline decimal exact_decimal(std::uint64_t n, int power) {
    big_integer value = big_from(n);
    decimal d;
    if (power >= 0) {
        value = shift_left(value, power);
    } else {
        int fives = -power;
        for (; fives >= 13; fives -= 13) {
            value = multiply(value, big_from(1220703125));  // 5^13
        }
        for (; fives > 0; --fives) {
            value = multiply(value, big_from(5));
        }
        d.exponent = power;
    }
    d.digits = decimal_digits(value);
    d.integer_digits = d.digits.size();
    return d;
}

inline std::string canonical_text(const decimal& d) {
    std::string text = d.negative ? "-" : "";
    text += d.digits.substr(0, d.integer_digits);
    if (d.integer_digits < d.digits.size()) {
        text += "." + d.digits.substr(d.integer_digits);
    }
    return text + "e" + std::to_string(d.exponent);
}

// The decimal just below or just above d by one unit of a digit appended
// far beyond any double's precision.
inline decimal nudged(decimal d, bool up) {
    if (up) {
        d.digits += "0000000001";
    } else {
        std::size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '0') {
            d.digits[--i] = '9';
        }
        --d.digits[i - 1];  // d is not zero
        d.digits += "9999999999";
    }
    d.exponent -= 10;
    d.integer_digits = d.digits.size();
    return d;
}

inline void random_bits_in_every_form(const real_text_sink& sink) {
    // Doubles from random bit patterns (a quarter of them subnormals and
    // the edges of the normals), written shortest, scientific, fixed and
    // general with random precisions, each then spelled in other forms.
    std::mt19937_64 random(1);
    const long count = 40000 * cross_check_scale();
    for (int i = 0; i < count; ++i) {
        const double x = random_finite_with_edges(random, i);
        const int precision = static_cast<int>(random() % 26);
        respellings(sink, shortest_text(x), 2, random);
        respellings(sink, to_text(x, std::chars_format::scientific, precision), 2, random);
        respellings(sink, to_text(x, std::chars_format::general, precision), 2, random);
        if (std::abs(x) < 1e40 || i % 16 == 0) {  // fixed: up to 309 integer digits
            respellings(sink, to_text(x, std::chars_format::fixed, precision), 2, random);
        }
    }
}

inline void short_decimals(const real_text_sink& sink) {
    // What survey files hold: up to 21 digits, the point anywhere, powers of
    // ten around the edges of the exact products (15 and 19 digits, 10^22).
    std::mt19937_64 random(2);
    const long count = 100000 * cross_check_scale();
    for (int i = 0; i < count; ++i) {
        const std::size_t length =
            random() % 4 == 0 ? 14 + random() % 8 : 1 + random() % 9;  // 14-21 or 1-9
        std::string digits;
        for (std::size_t k = 0; k < length; ++k) {
            digits += static_cast<char>('0' + random() % 10);
        }
        if (random() % 8 == 0) {
            digits.replace(0, std::min<std::size_t>(length, 1 + random() % 3), "999");
            digits.resize(length);
        }
        const std::size_t point = random() % (length + 1);
        const long scale = static_cast<long>(random() % 81) - 40;  // of the last digit
        const long exponent = scale + static_cast<long>(length - point);
        std::string text = random() % 2 == 0 ? "-" : "";
        text += digits.substr(0, point) + "." + digits.substr(point);
        if (exponent != 0 || random() % 2 == 0) {
            text += "e" + std::to_string(exponent);
        }
        respellings(sink, text, 2, random);
    }
}

inline void halfway_points_and_neighbours(const real_text_sink& sink) {
    // The hardest texts to round: exactly halfway between two neighbouring
    // doubles (ties go to the even one), and a hair below and above.
    std::mt19937_64 random(3);
    const long count = 12000 * cross_check_scale();
    auto halfway_and_neighbours = [&](double x) {
        // x and its upper neighbour are m * 2^e and (m + 1) * 2^e; halfway is
        // (2m + 1) * 2^(e - 1).
        int e = 0;
        const double fraction = std::frexp(x, &e);  // x = fraction * 2^e
        std::uint64_t m = 0;
        int power = 0;
        if (x < std::numeric_limits<double>::min()) {
            m = static_cast<std::uint64_t>(std::ldexp(x, 1074));
            power = -1074;
        } else {
            m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
            power = e - 53;
        }
        decimal halfway = exact_decimal(2 * m + 1, power - 1);
        halfway.negative = random() % 2 == 0;
        const std::string text = canonical_text(halfway);
        respellings(sink, text, 1, random);
        respellings(sink, canonical_text(nudged(halfway, false)), 1, random);
        respellings(sink, canonical_text(nudged(halfway, true)), 1, random);
    };
    for (int i = 0; i < count; ++i) {
        double x = std::abs(random_finite(random));
        if (i % 2 == 0) {
            x = std::ldexp(1.0 + std::ldexp(static_cast<double>(random() >> 11), -53),
                           static_cast<int>(random() % 160) - 80);  // around 1
        }
        halfway_and_neighbours(x);
    }
    // the edges: between zero and the smallest subnormal, the largest
    // subnormal and the smallest normal, and above the largest double
    // (2^1024 - 2^970, which rounds to infinity: refused)
    for (const double x : {0.0, std::numeric_limits<double>::denorm_min(),
                           std::nextafter(std::numeric_limits<double>::min(), 0.0),
                           std::numeric_limits<double>::min(),
                           std::nextafter(std::numeric_limits<double>::max(), 0.0),
                           std::numeric_limits<double>::max()}) {
        halfway_and_neighbours(x);
    }
}

inline void every_decimal_exponent(const real_text_sink& sink) {
    // Every power of ten from 10^-350 to 10^310 with short and long
    // mantissas: the subnormal range, the edges of the normal range,
    // underflow to zero and overflow.
    std::mt19937_64 random(4);
    const long per_exponent = 40 * cross_check_scale();
    for (long exponent = -350; exponent <= 310; ++exponent) {
        for (int k = 0; k < per_exponent; ++k) {
            std::string mantissa;
            switch (k % 5) {
                case 0:
                    mantissa = std::to_string(1 + random() % 9);
                    break;
                case 1:
                    mantissa = "9.99999999999999999999";
                    break;
                case 2:
                    mantissa = "1.00000000000000000001";
                    break;
                default: {
                    const std::size_t length = 2 + random() % 30;
                    mantissa = std::to_string(1 + random() % 9) + ".";
                    for (std::size_t i = 0; i < length; ++i) {
                        mantissa += static_cast<char>('0' + random() % 10);
                    }
                }
            }
            const std::string sign = random() % 2 == 0 ? "-" : "";
            respellings(sink, sign + mantissa + "e" + std::to_string(exponent), 1, random);
        }
    }
}

inline void large_integers(const real_text_sink& sink) {
    // Integers from 2^53 to 10^19 - 1, where the digits still fit the
    // significand but a double no longer holds every integer, and the exact
    // halfway integers among them.
    std::mt19937_64 random(5);
    const long count = 20000 * cross_check_scale();
    for (int i = 0; i < count; ++i) {
        std::uint64_t n = 0;
        if (i % 2 == 0) {
            n = (std::uint64_t{1} << 53) + random() % 9990000000000000000u;
        } else {
            // (2m + 1) * 2^(e - 1): halfway between m * 2^e and (m + 1) * 2^e
            const int e = 1 + static_cast<int>(random() % 10);
            const std::uint64_t m = (std::uint64_t{1} << 52) | (random() >> 12);
            n = (2 * m + 1) << (e - 1);
        }
        const std::string sign = random() % 2 == 0 ? "-" : "";
        respellings(sink, sign + std::to_string(n), 2, random);
    }
}

inline void long_mantissas(const real_text_sink& sink) {
    // Hundreds of digits, with zeros before and after the significant ones.
    std::mt19937_64 random(6);
    const long count = 2000 * cross_check_scale();
    for (int i = 0; i < count; ++i) {
        const std::size_t length = 20 + random() % 800;
        std::string digits;
        for (std::size_t k = 0; k < length; ++k) {
            digits += static_cast<char>('0' + random() % 10);
        }
        if (i % 3 == 0) {
            digits.insert(0, random() % 300, '0');
        }
        if (i % 3 == 1) {
            digits.append(random() % 300, '0');
        }
        const std::size_t point = random() % (digits.size() + 1);
        const long exponent = static_cast<long>(random() % 1400) - 700;
        respellings(
            sink,
            digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(exponent),
            1, random);
    }
}

}  // namespace real_text_detail

// A family of texts: its name, and what gives them to a sink.
struct real_text_family {
    const char* name;
    void (*texts)(const real_text_sink& sink);
};

inline const real_text_family real_text_families[] = {
    {"random_bits", real_text_detail::random_bits_in_every_form},
    {"short_decimals", real_text_detail::short_decimals},
    {"halfway_points", real_text_detail::halfway_points_and_neighbours},
    {"every_exponent", real_text_detail::every_decimal_exponent},
    {"large_integers", real_text_detail::large_integers},
    {"long_mantissas", real_text_detail::long_mantissas},
};

inline void PrintTo(const real_text_family& f, std::ostream* out) {
    *out << f.name;
}

inline std::string real_text_family_name(const ::testing::TestParamInfo<real_text_family>& info) {
    return info.param.name;
}

// What a reader made of a text: whether it read it, and the value it holds
// then; for a text it refused, the value it held before.
struct real_read {
    bool read;
    double value;
};

// Every text of the family given to read (the text, and the value the
// target holds before), which must read it as its reference, bit for bit,
// or refuse it where the reference does, the value untouched.
template <class read_fn>
void check_family(const real_text_family& family, std::string_view reader, read_fn read) {
    cross_check check(family.name, "texts");
    family.texts([&](std::string_view text, std::optional<double> expected,
                     std::string_view origin) {
        constexpr double untouched = -12345.678;
        const real_read got = read(text, untouched);
        const double wanted = expected.value_or(untouched);
        const bool same =
            got.read == expected.has_value() &&
            std::bit_cast<std::uint64_t>(got.value) == std::bit_cast<std::uint64_t>(wanted);
        check.compare(same, [&] {
            return std::string(reader) + " \"" + std::string(text) + "\" (from " +
                   std::string(origin) + ") read " + (got.read ? bits_text(got.value) : "refused") +
                   ", expected " + (expected ? bits_text(*expected) : "refused");
        });
    });
}

}  // namespace quavlet::testing
