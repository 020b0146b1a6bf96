/*
 * Holds parse_real and parse_integer to two rules: a text is read only if the whole of it is one
 * number within range, and the result is then exactly the expected one. Generated texts take their
 * expected value from std::from_chars, while tables of edge cases state theirs, with nullopt for a
 * text that must be refused. The output variable starts at a marker value, so that a missing
 * write, or in several tests a write on refusal, shows up. Generators start from fixed seeds, so a
 * failing text comes up again on the next run.
 */
#include "text/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "cross_check.hpp"
#include "number_texts.hpp"
#include "real_text_families.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

TEST(ParseReal, AgreesWithFromChars) {
    // Decimal texts of every length and scale read as from_chars reads them.
    std::uint64_t state = 99;
    for (int i = 0; i < 100000; ++i) {
        // A linear congruential step, wrapping modulo 2^64. The fields below are cut from its
        // higher bits, because the low bits of such a generator repeat with short periods.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top six bits, 0 to 63, give lengths from 1 to 22, so some digit strings are too long
        // for a 64-bit integer.
        const int length = static_cast<int>((state >> 58) % 22) + 1;
        std::string digits;
        std::uint64_t bits = state;
        for (int k = 0; k < length; ++k) {
            digits += static_cast<char>('0' + bits % 10);
            // Division binds tighter than ^, so this is (bits / 10) ^ (bits << 7). Dividing alone
            // would run out after at most 20 digits and leave only zeros; the shifted copy keeps
            // feeding in bits.
            bits = bits / 10 ^ (bits << 7);
        }
        // From 0 to the number of digits, both included: "4071" can become ".4071" or "4071.", so
        // a point with no digit on one side is covered too.
        const auto point = static_cast<std::size_t>((state >> 40) % (digits.size() + 1));
        // From -40 to 39. With at most 22 digits, a nonzero value stays between about 1e-62 and
        // 1e61, far from overflow and underflow, which is why each text must be read successfully.
        const int exponent = static_cast<int>((state >> 20) % 80) - 40;
        const std::string text =
            digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(exponent);
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        // No generated text has a minus sign before its digits, so -1 cannot be a right answer,
        // and a success that wrote nothing would fail the comparison.
        double value = -1;
        ASSERT_TRUE(parse_real(text, value)) << text;
        ASSERT_EQ(value, expected) << text;
    }
}

// ---------------------------------------------------------------------------
// Cross-checks against from_chars, bit for bit, on the texts of every family
// of real_text_families.hpp; a refused text must leave the value as it was.

class ParseRealCrossCheck : public ::testing::TestWithParam<testing::real_text_family> {};

// Runs once per family. The lambda adapts parse_real to the form check_family calls: it starts
// from the value handed in, so that a refusal that writes nothing returns that value unchanged.
TEST_P(ParseRealCrossCheck, ReadsEveryTextAsTheReference) {
    testing::check_family(GetParam(), "parse_real", [](std::string_view text, double untouched) {
        double value = untouched;
        const bool read = parse_real(text, value);
        return testing::real_read{read, value};
    });
}

// The last argument names each instance after its family; GoogleTest needs these names to be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(ParseReal, ParseRealCrossCheck,
                         ::testing::ValuesIn(testing::real_text_families),
                         testing::real_text_family_name);

// The two ends of the range differ: a text that rounds beyond the largest double is refused, while
// one too small for the smallest is read as a zero that keeps its sign.
TEST(ParseReal, EdgesOfTheRange) {
    // Named edges, each read as from_chars reads it (the value written is
    // what that is: a check that the reference is the one meant).
    struct edge {
        const char* text;
        std::optional<double> value;
    };
    constexpr double max = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    // Several rows sit at rounding ties. 9007199254740993 lies midway between ...992 and ...994
    // and goes to ...992, whose significand is even; 9007199254740995 lies between ...994 and
    // ...996 and goes up for the same reason. 18446744073709551621 would wrap to 5 if its digits
    // were gathered in 64 bits.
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
        {"18446744073709551621", 18446744073709551616.0},  // 2^64 + 5: 20 digits
        {"1e22", 1e22},
        {"1e23", 1e23},
        {"123456789012345e23", 123456789012345e23},
        {"8.98846567431158e307", 8.98846567431158e307},
    };
    for (const edge& e : edges) {
        SCOPED_TRACE(e.text);
        double value = -1;
        const bool read = parse_real(e.text, value);
        // Stops the test on a mismatch, so the optional below is dereferenced only when it holds a
        // value.
        ASSERT_EQ(read, e.value.has_value());
        if (read) {
            // Compares bits because == takes -0.0 and 0.0 as equal, which would let a lost sign
            // pass.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(*e.value))
                << testing::bits_text(value);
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
    // "0." + zeros + "1" is 10^-1200000, so e1200000 brings it back to 1; "1" + zeros is
    // 10^1199999, so the exponent -1199998, written without a letter, leaves 10. Clamping the
    // exponent before adding the mantissa's scale would break these rows. In the rows with huge
    // exponents, a wrapped sum could change sign and turn a refusal into zero.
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
        // Beyond the range either way, though the exponent alone says the other.
        {"0." + zeros + "1e100", 0.0},
        {"1" + zeros + "e-100", std::nullopt},
        // An exponent of 19 digits, more than a signed 64-bit number holds.
        {"1e9999999999999999999", std::nullopt},
    };
    for (const long_case& c : cases) {
        // Keeps a failure message from carrying over a million characters: the first case shows as
        // "0.0000000000...0001e1200000".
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
    // Covers missing digits in mantissa or exponent, repeated points, signs or exponent letters,
    // and spaces at any place. The names of infinity and NaN are here although from_chars accepts
    // them, so on these parse_real differs from its reference on purpose. "١" is a digit outside
    // ASCII, several bytes long in UTF-8.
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
    // The length is given because a view made from a plain pointer would stop at the NUL and see
    // "1", a valid real. The literal is split because "\05" would be a single octal escape.
    EXPECT_FALSE(parse_real(std::string_view("1\0"
                                             "5",
                                             3),
                            value));
    // Length 4 takes in the NUL; the first three characters alone would read as 100000.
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
    // The negative range reaches one further than the positive. Its end is written -2147483647 - 1
    // because 2147483648 does not fit a 32-bit int. Past the range, a result cut to 32 bits could
    // look valid: 4294967296 would become 0 and 9999999999 would become 1410065407. Leading zeros
    // do not count towards overflow, so a test on length alone would fail.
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
        // One check for both outcomes: the number when read, the untouched 55 when refused.
        EXPECT_EQ(value, c.value.value_or(55));
    }
}

TEST(ParseInteger, CrossCheckWithFromChars) {
    // Random magnitudes of every size, near the edges of the range, with
    // leading zeros and a leading '+': the value from_chars gives for the
    // text without its '+', refused where from_chars finds it out of range.
    testing::cross_check check("integers", "texts");
    std::mt19937_64 random(7);
    const long count = 200000 * testing::cross_check_scale();
    for (int i = 0; i < count; ++i) {
        std::int64_t n = 0;
        // In turn: small numbers from -1000 to 999; 2^31 - 50 to 2^31 + 49, on both sides of the
        // limit; magnitudes of 1 to 63 bits, through a random shift; and the whole 32-bit range.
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
        // Drops the sign of n, since the sign of the text is drawn separately. Negating cannot
        // overflow: the lowest n is -2^31, held in 64 bits.
        std::string digits = std::to_string(n < 0 ? -n : n);
        digits.insert(0, random() % 4 == 0 ? random() % 12 : 0, '0');
        const std::string plain = (negative ? "-" : "") + digits;
        // from_chars does not accept a leading '+', so the reference reads plain while
        // parse_integer gets the text with the sign.
        const std::string text = !negative && random() % 3 == 0 ? "+" + digits : plain;
        std::int32_t expected = 0;
        const auto [end, error] =
            std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        // Holds for out-of-range numbers as well: from_chars then still returns the end of the
        // digits and reports the range only through error.
        ASSERT_EQ(end, plain.data() + plain.size());
        std::int32_t value = 55;
        const bool read = parse_integer(text, value);
        const bool same = error == std::errc{} ? read && value == expected : !read && value == 55;
        check.compare(same, [&] {
            return "\"" + text + "\" read " + (read ? std::to_string(value) : "refused");
        });
    }
}

}  // namespace
}  // namespace quavlet
