#include "text/number.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"
#include "text/free_form.hpp"

namespace quavlet {
namespace {

TEST(ParseReal, AgreesWithFromChars) {
    // Decimal texts of every length and scale read as from_chars reads them.
    std::uint64_t state = 99;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int length = static_cast<int>((state >> 58) % 22) + 1;
        std::string digits;
        std::uint64_t bits = state;
        for (int k = 0; k < length; ++k) {
            digits += static_cast<char>('0' + bits % 10);
            bits = bits / 10 ^ (bits << 7);
        }
        const auto point = static_cast<std::size_t>((state >> 40) % (digits.size() + 1));
        const int exponent = static_cast<int>((state >> 20) % 80) - 40;
        const std::string text =
            digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(exponent);
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        double value = -1;
        ASSERT_TRUE(parse_real(text, value)) << text;
        ASSERT_EQ(value, expected) << text;
    }
}

// ---------------------------------------------------------------------------
// Cross-checks against from_chars, bit for bit, on texts made to reach every
// way a real is read, by parse_real and by the free-form sweep of
// read_leading_reals. QUAVLET_CROSS_CHECK_SCALE multiplies their sizes (for
// a long run: QUAVLET_CROSS_CHECK_SCALE=100).

std::string to_text(double x, std::chars_format format, int precision) {
    std::array<char, 1200> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, format, precision);
    return {buffer.data(), result.ptr};
}

std::string to_shortest_text(double x) {
    std::array<char, 64> buffer{};
    return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), x).ptr};
}

std::string bits_text(double x) {
    std::array<char, 24> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                   std::bit_cast<std::uint64_t>(x), 16)
                         .ptr;
    return "0x" + std::string(buffer.data(), end);
}

// What a real written in from_chars' own form (optional '-', digits with at
// most one point, optional 'e' and exponent) must read as: from_chars' value;
// where from_chars reports the value out of range, strtod tells an overflow
// (refused: nullopt) from an underflow (a zero of the text's sign).
std::optional<double> reference(const std::string& canonical) {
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

// Counts the texts checked and reports the first mismatches (then only
// counts them, so that a broken reader does not flood the log).
class cross_check {
  public:
    explicit cross_check(std::string name) : name_(std::move(name)) {}
    cross_check(const cross_check&) = delete;
    cross_check& operator=(const cross_check&) = delete;
    ~cross_check() {
        EXPECT_EQ(mismatches_, 0u) << name_;
        std::cout << "[ cross-check ] " << name_ << ": " << checked_ << " texts, " << mismatches_
                  << " mismatches\n";
    }

    // The text must read as expected (nullopt: be refused), bit for bit,
    // and a refused text must leave the value as it was. The free-form
    // sweep, which reads the short reals its own way, must read the text as
    // a line of one value alike (from a copy of exactly its size, so that
    // the sanitizers see any reading past its end).
    void expect(std::string_view text, std::optional<double> expected, std::string_view origin) {
        ++checked_;
        const double untouched = -12345.678;
        double value = untouched;
        const bool read = parse_real(text, value);
        const bool same = expected.has_value()
                              ? read && std::bit_cast<std::uint64_t>(value) ==
                                            std::bit_cast<std::uint64_t>(*expected)
                              : !read && std::bit_cast<std::uint64_t>(value) ==
                                             std::bit_cast<std::uint64_t>(untouched);
        report(same, "parse_real", text, read, value, expected, origin);

        const auto copy = testing::exact_copy(text);
        double swept = untouched;
        const bool swept_read = read_leading_reals(std::string_view(copy.get(), text.size()),
                                                   std::span(&swept, 1)) == 1;
        const bool swept_same = expected.has_value()
                                    ? swept_read && std::bit_cast<std::uint64_t>(swept) ==
                                                        std::bit_cast<std::uint64_t>(*expected)
                                    : !swept_read;
        report(swept_same, "read_leading_reals", text, swept_read, swept, expected, origin);
    }

    std::uint64_t checked() const { return checked_; }

  private:
    void report(bool same, std::string_view reader, std::string_view text, bool read, double value,
                std::optional<double> expected, std::string_view origin) {
        if (!same && ++mismatches_ <= 10) {
            ADD_FAILURE() << name_ << ": " << reader << " \"" << text << "\" (from " << origin
                          << ") read "
                          << (read ? bits_text(value) + " " + to_shortest_text(value) : "refused")
                          << ", expected "
                          << (expected ? bits_text(*expected) + " " + to_shortest_text(*expected)
                                       : "refused");
        }
    }

    std::string name_;
    std::uint64_t checked_ = 0;
    std::uint64_t mismatches_ = 0;
};

// A real in from_chars' form taken apart: value = digits * 10^(exponent -
// (digits.size() - integer_digits)).
struct decimal {
    bool negative = false;
    std::string digits;
    std::size_t integer_digits = 0;
    long exponent = 0;
};

decimal split(std::string_view canonical) {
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

std::string exponent_digits(long magnitude, int leading_zeros) {
    return std::string(static_cast<std::size_t>(leading_zeros), '0') + std::to_string(magnitude);
}

// The same decimal value in another of the forms parse_real reads: the point
// moved (the exponent following it), leading and trailing zeros, a leading
// '+', an exponent letter E, D or Q in either case with or without its sign,
// or the sign straight after the mantissa, a point with nothing before or
// after it, no point at all.
std::string respell(const decimal& d, std::mt19937_64& random) {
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
    const int zeros = pick(4) == 0 ? static_cast<int>(pick(3)) + 1 : 0;
    const long magnitude = std::labs(exponent);
    const char sign = exponent < 0 ? '-' : '+';
    if (pick(4) == 0) {
        return text + sign + exponent_digits(magnitude, zeros);  // 1.5-3
    }
    static constexpr std::string_view letters = "eEdDqQ";
    text += letters[pick(letters.size())];
    if (exponent < 0 || pick(2) == 0) {
        text += sign;
    }
    return text + exponent_digits(magnitude, zeros);
}

// Checks a text in from_chars' form and some other spellings of its value.
void check_with_respellings(cross_check& check, const std::string& canonical, int respellings,
                            std::mt19937_64& random) {
    const std::optional<double> expected = reference(canonical);
    check.expect(canonical, expected, canonical);
    const decimal d = split(canonical);
    for (int k = 0; k < respellings; ++k) {
        check.expect(respell(d, random), expected, canonical);
    }
}

double random_finite(std::mt19937_64& random) {
    while (true) {
        const double x = std::bit_cast<double>(random());
        if (std::isfinite(x)) {
            return x;
        }
    }
}

// Random bits, with one double in four from the edges: subnormals, the two
// lowest and the two highest binades of the normals.
double random_finite_with_edges(std::mt19937_64& random, int i) {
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

TEST(ParseReal, CrossCheckRandomBitsInEveryForm) {
    // Doubles from random bit patterns (a quarter of them subnormals and
    // the edges of the normals), written shortest, scientific, fixed and
    // general with random precisions, each then spelled in other forms.
    cross_check check("random bits");
    std::mt19937_64 random(1);
    const long count = 40000 * testing::cross_check_scale();
    for (int i = 0; i < count; ++i) {
        const double x = random_finite_with_edges(random, i);
        const int precision = static_cast<int>(random() % 26);
        check_with_respellings(check, to_shortest_text(x), 2, random);
        check_with_respellings(check, to_text(x, std::chars_format::scientific, precision), 2,
                               random);
        check_with_respellings(check, to_text(x, std::chars_format::general, precision), 2, random);
        if (std::abs(x) < 1e40 || i % 16 == 0) {  // fixed: up to 309 integer digits
            check_with_respellings(check, to_text(x, std::chars_format::fixed, precision), 2,
                                   random);
        }
    }
}

TEST(ParseReal, CrossCheckShortDecimals) {
    // What survey files hold: up to 21 digits, the point anywhere, powers of
    // ten around the edges of the exact products (15 and 19 digits, 10^22,
    // 10^37).
    cross_check check("short decimals");
    std::mt19937_64 random(2);
    const long count = 100000 * testing::cross_check_scale();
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
        check_with_respellings(check, text, 2, random);
    }
}

// Exact decimal expansions of doubles and of the points halfway between
// neighbours, with a small integer in base 10^9.
class big_decimal {
  public:
    explicit big_decimal(std::uint64_t n) {
        while (n != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(n % base));
            n /= base;
        }
    }
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % base);
            carry = product / base;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % base));
            carry /= base;
        }
    }
    void multiply_by_power(std::uint32_t factor, std::uint32_t chunk_factor, int chunk, int n) {
        for (; n >= chunk; n -= chunk) {
            multiply(chunk_factor);
        }
        for (; n > 0; --n) {
            multiply(factor);
        }
    }
    std::string digits() const {
        std::string text = limbs_.empty() ? "0" : std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            const std::string part = std::to_string(limbs_[i]);
            text += std::string(9 - part.size(), '0') + part;
        }
        return text;
    }

  private:
    static constexpr std::uint32_t base = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

// The exact decimal text of n * 2^power: digits and a power of ten.
decimal exact_decimal(std::uint64_t n, int power) {
    big_decimal value(n);
    decimal d;
    if (power >= 0) {
        value.multiply_by_power(2, 1u << 29, 29, power);
        d.exponent = 0;
    } else {
        value.multiply_by_power(5, 1220703125u, 13, -power);  // n * 5^-p / 10^-p
        d.exponent = power;
    }
    d.digits = value.digits();
    d.integer_digits = d.digits.size();
    return d;
}

std::string canonical_text(const decimal& d) {
    std::string text = d.negative ? "-" : "";
    text += d.digits.substr(0, d.integer_digits);
    if (d.integer_digits < d.digits.size()) {
        text += "." + d.digits.substr(d.integer_digits);
    }
    return text + "e" + std::to_string(d.exponent);
}

// The decimal just below or just above d by one unit of a digit appended
// far beyond any double's precision.
decimal nudged(decimal d, bool up) {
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

TEST(ParseReal, CrossCheckHalfwayPointsAndNeighbours) {
    // The hardest texts to round: exactly halfway between two neighbouring
    // doubles (ties go to the even one), and a hair below and above.
    cross_check check("halfway points");
    std::mt19937_64 random(3);
    const long count = 12000 * testing::cross_check_scale();
    auto check_halfway = [&](double x) {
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
        check_with_respellings(check, text, 1, random);
        check_with_respellings(check, canonical_text(nudged(halfway, false)), 1, random);
        check_with_respellings(check, canonical_text(nudged(halfway, true)), 1, random);
    };
    for (int i = 0; i < count; ++i) {
        double x = std::abs(random_finite(random));
        if (i % 2 == 0) {
            x = std::ldexp(1.0 + std::ldexp(static_cast<double>(random() >> 11), -53),
                           static_cast<int>(random() % 160) - 80);  // around 1
        }
        check_halfway(x);
    }
    // the edges: between zero and the smallest subnormal, the largest
    // subnormal and the smallest normal, and above the largest double
    // (2^1024 - 2^970, which rounds to infinity: refused)
    for (const double x : {0.0, std::numeric_limits<double>::denorm_min(),
                           std::nextafter(std::numeric_limits<double>::min(), 0.0),
                           std::numeric_limits<double>::min(),
                           std::nextafter(std::numeric_limits<double>::max(), 0.0),
                           std::numeric_limits<double>::max()}) {
        check_halfway(x);
    }
}

TEST(ParseReal, CrossCheckEveryDecimalExponent) {
    // Every power of ten from 10^-350 to 10^310 with short and long
    // mantissas: the subnormal range, the edges of the normal range,
    // underflow to zero and overflow.
    cross_check check("every exponent");
    std::mt19937_64 random(4);
    const long per_exponent = 40 * testing::cross_check_scale();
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
            check_with_respellings(check, sign + mantissa + "e" + std::to_string(exponent), 1,
                                   random);
        }
    }
}

TEST(ParseReal, CrossCheckLargeIntegers) {
    // Integers from 2^53 to 10^19 - 1, where the digits still fit the
    // significand but a double no longer holds every integer, and the exact
    // halfway integers among them.
    cross_check check("large integers");
    std::mt19937_64 random(5);
    const long count = 20000 * testing::cross_check_scale();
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
        check_with_respellings(check, sign + std::to_string(n), 2, random);
    }
}

TEST(ParseReal, CrossCheckLongMantissas) {
    // Hundreds of digits, with zeros before and after the significant ones.
    cross_check check("long mantissas");
    std::mt19937_64 random(6);
    const long count = 2000 * testing::cross_check_scale();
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
        check_with_respellings(
            check,
            digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(exponent),
            1, random);
    }
}

TEST(ParseReal, EdgesOfTheRange) {
    // Named edges, each read as from_chars reads it (the value written is
    // what that is: a check that the reference is the one meant).
    struct edge {
        const char* text;
        std::optional<double> value;
    };
    constexpr double max = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    const edge edges[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"+0", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.5", -0.5},
        {"+5.", 5.0},
        {"0.0e0", 0.0},
        {"-0.0e-999", -0.0},
        {"1.7976931348623157e308", max},
        {"1.7976931348623158e308", max},  // below halfway to 2^1024
        {"-1.7976931348623157D+308", -max},
        {"1.7976931348623159e308", std::nullopt},  // above halfway: infinite
        {"1e309", std::nullopt},
        {"-1e309", std::nullopt},
        {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
         "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
         "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
         "365510704342711559699508093042880177904174497792",
         std::nullopt},  // 2^1024 - 2^970, exactly halfway: ties to 2^1024
        {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
         "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
         "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
         "365510704342711559699508093042880177904174497791",
         max},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"2.2250738585072009e-308", std::nextafter(std::numeric_limits<double>::min(), 0.0)},
        {"4.9406564584124654e-324", tiny},
        {"5e-324", tiny},
        {"2.4703282292062328e-324", tiny},  // above half the smallest: up
        {"2.4703282292062327e-324", 0.0},   // below half: down to zero
        {"-2.4703282292062327e-324", -0.0},
        {"1e-400", 0.0},
        {"-1q-400", -0.0},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: ties to even
        {"9007199254740995", 9007199254740996.0},
        {"1e22", 1e22},
        {"1e23", 1e23},
        {"123456789012345e23", 123456789012345e23},
        {"8.98846567431158e307", 8.98846567431158e307},
    };
    for (const edge& e : edges) {
        SCOPED_TRACE(e.text);
        double value = -1;
        const bool read = parse_real(e.text, value);
        ASSERT_EQ(read, e.value.has_value());
        if (read) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(*e.value))
                << bits_text(value) << " " << to_shortest_text(value);
        }
    }
}

TEST(ParseReal, ExponentsAsLongAsTheMantissa) {
    // An exponent of seven digits against a mantissa of as many: their sum
    // decides, however large each is alone.
    const std::string zeros(1199999, '0');
    struct long_case {
        std::string text;
        std::optional<double> value;
    };
    const long_case cases[] = {
        {"0." + zeros + "1e1200000", 1.0},
        {"0." + zeros + "1e1199999", 0.1},
        {"-0." + zeros + "25D+1200002", -250.0},
        {"1" + zeros + "-1199998", 10.0},
        {"1" + zeros + "q-1199999", 1.0},
        {"1e1200000", std::nullopt},
        {"1e-1200000", 0.0},
        {"0." + zeros + "1e999999999999999999999", std::nullopt},
        {"1" + zeros + "e-999999999999999999999", 0.0},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.text.size() < 30
                         ? c.text
                         : c.text.substr(0, 12) + "..." + c.text.substr(c.text.size() - 12));
        double value = -1;
        const bool read = parse_real(c.text, value);
        ASSERT_EQ(read, c.value.has_value());
        if (read) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(*c.value));
        }
    }
}

TEST(ParseReal, RefusesWhatIsNotAReal) {
    const char* const refused[] = {
        "",      "+",     "-",     ".",      "+.",       "-.",       "e5",    ".e5",
        "E",     "1e",    "1e+",   "1E-",    "1d",       "1q-",      "1.5+",  "1.5-",
        "1..5",  "1.2.3", "..1",   " 1",     "1 ",       "1\t",      "1x",    "x1",
        "inf",   "-inf",  "nan",   "NaN",    "infinity", "Infinity", "0x1p3", "0x10",
        "1,5",   "1e5.5", "1e5e5", "1.5e5 ", "++1",      "--1",      "+-1",   "-+1",
        "1e+-5", "1e-+5", "1+-5",  "1-+5",   "1ee5",     "1eE5",     "1f",    "1.5L",
        "1_000", "1'000", "١",     "1e 5",   "1 e5",     "e",        "-e5",   "+.e5",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(std::string("\"") + text + '"');
        double value = 3.25;
        EXPECT_FALSE(parse_real(text, value));
        EXPECT_EQ(value, 3.25);
    }
    // a NUL is a character like any other: not part of a real
    double value = 3.25;
    EXPECT_FALSE(parse_real(std::string_view("1\0"
                                             "5",
                                             3),
                            value));
    EXPECT_FALSE(parse_real(std::string_view("1e5\0", 4), value));
    EXPECT_EQ(value, 3.25);
}

// ---------------------------------------------------------------------------
// Integers

TEST(ParseInteger, EdgesOfTheRange) {
    struct integer_case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const integer_case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+0", 0},
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"-0000000000000000000042", -42},
        {"2147483647", 2147483647},
        {"+2147483647", 2147483647},
        {"002147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"-002147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"4294967295", std::nullopt},
        {"-4294967296", std::nullopt},
        {"9999999999", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"-99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1.", std::nullopt},
        {"1.0", std::nullopt},
        {".1", std::nullopt},
        {"1e3", std::nullopt},
        {"1-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x1", std::nullopt},
        {"1d0", std::nullopt},
        {"١", std::nullopt},
    };
    for (const integer_case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + '"');
        std::int32_t value = 55;
        const bool read = parse_integer(c.text, value);
        ASSERT_EQ(read, c.value.has_value());
        EXPECT_EQ(value, c.value.value_or(55));
    }
}

TEST(ParseInteger, CrossCheckWithFromChars) {
    // Random magnitudes of every size, near the edges of the range, with
    // leading zeros and a leading '+': the value from_chars gives for the
    // text without its '+', refused where from_chars finds it out of range.
    std::mt19937_64 random(7);
    const long count = 200000 * testing::cross_check_scale();
    int mismatches = 0;
    for (int i = 0; i < count; ++i) {
        std::int64_t n = 0;
        switch (i % 4) {
            case 0:
                n = static_cast<std::int64_t>(random() % 2000) - 1000;
                break;
            case 1:
                n = (std::int64_t{1} << 31) - 50 + static_cast<std::int64_t>(random() % 100);
                break;
            case 2:
                n = static_cast<std::int64_t>(random() >> (1 + random() % 63));
                break;
            default:
                n = static_cast<std::int32_t>(random());
        }
        const bool negative = random() % 2 == 0;
        std::string digits = std::to_string(n < 0 ? -n : n);
        digits.insert(0, random() % 4 == 0 ? random() % 12 : 0, '0');
        const std::string plain = (negative ? "-" : "") + digits;
        const std::string text = !negative && random() % 3 == 0 ? "+" + digits : plain;
        std::int32_t expected = 0;
        const auto [end, error] =
            std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        ASSERT_EQ(end, plain.data() + plain.size());
        std::int32_t value = 55;
        const bool read = parse_integer(text, value);
        const bool same = error == std::errc{} ? read && value == expected : !read && value == 55;
        if (!same && ++mismatches <= 10) {
            ADD_FAILURE() << "\"" << text << "\" read "
                          << (read ? std::to_string(value) : "refused");
        }
    }
    EXPECT_EQ(mismatches, 0);
    std::cout << "[ cross-check ] integers: " << count << " texts, " << mismatches
              << " mismatches\n";
}

}  // namespace
}  // namespace quavlet
