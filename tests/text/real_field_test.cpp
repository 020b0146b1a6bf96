#include "text/real_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cross_check.hpp"
#include "real_field_reference.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double dbl_max = std::numeric_limits<double>::max();

struct real_case {
    double value;
    const char* field_15_7;
    const char* field_14_5;
};

// Each row is checked at both widths the program writes.
const real_case real_cases[] = {
    {12.5, "  1.2500000E+01", "   1.25000E+01"},
    {-0.00123, " -1.2300000E-03", "  -1.23000E-03"},
    {0.0, "  0.0000000E+00", "   0.00000E+00"},
    {-0.0, "  0.0000000E+00", "   0.00000E+00"},
    {1.0e100, "  1.0000000+100", "   1.00000+100"},
    {-2.5e-150, " -2.5000000-150", "  -2.50000-150"},
    {-1.0e-100, " -1.0000000-100", "  -1.00000-100"},
    {0.1, "  1.0000000E-01", "   1.00000E-01"},
    {1.0, "  1.0000000E+00", "   1.00000E+00"},
    {123456789.0, "  1.2345679E+08", "   1.23457E+08"},
    // carries into the next power of ten, also into a three-digit exponent
    {9.999999951, "  1.0000000E+01", "   1.00000E+01"},
    {9.99999999999e99, "  1.0000000+100", "   1.00000+100"},
    {-9.9999999e-100, " -9.9999999-100", "  -1.00000E-99"},
    // the double written 9.99999995 lies just below the half: no carry
    {9.99999995, "  9.9999999E+00", "   1.00000E+01"},
    // exact binary ties go to the even last digit
    {100000005.0, "  1.0000000E+08", "   1.00000E+08"},
    {100000015.0, "  1.0000002E+08", "   1.00000E+08"},
    {12345678.5, "  1.2345678E+07", "   1.23457E+07"},
    {12345677.5, "  1.2345678E+07", "   1.23457E+07"},
    {1234565.0, "  1.2345650E+06", "   1.23456E+06"},
    {1234575.0, "  1.2345750E+06", "   1.23458E+06"},
    {-0.000244140625, " -2.4414062E-04", "  -2.44141E-04"},  // 2^-12 = 2.44140625e-4
    // extremes of the 64-bit real
    {5e-324, "  4.9406565-324", "   4.94066-324"},
    {2.2250738585072014e-308, "  2.2250739-308", "   2.22507-308"},
    {dbl_max, "  1.7976931+308", "   1.79769+308"},
    {-dbl_max, " -1.7976931+308", "  -1.79769+308"},
    {1e99, "  1.0000000E+99", "   1.00000E+99"},
    {1e-99, "  1.0000000E-99", "   1.00000E-99"},
    // not finite
    {inf, "       Infinity", "      Infinity"},
    {-inf, "      -Infinity", "     -Infinity"},
    {std::nan(""), "            NaN", "           NaN"},
};

TEST(RenderReal, MatchesTheFieldRulesAtBothWidths) {
    for (const real_case& c : real_cases) {
        SCOPED_TRACE(c.field_15_7);
        EXPECT_EQ(render_real(c.value, 15, 7), c.field_15_7);
        EXPECT_EQ(render_real(c.value, 14, 5), c.field_14_5);
    }
}

TEST(RenderReal, TooWideBodyGivesAsterisks) {
    EXPECT_EQ(render_real(-1.5e-100, 12, 5), "-1.50000-100");  // fills the field exactly
    EXPECT_EQ(render_real(-1.5e-100, 11, 5), "***********");
    EXPECT_EQ(render_real(-inf, 8, 5), "********");
    EXPECT_EQ(render_real(1.5, 12, 5), " 1.50000E+00");
}

TEST(RenderReal, AgreesWithExactRoundingOnManyValues) {
    // The fast path (shortest digits) and the exact path must agree with
    // to_chars at the full precision for random bit patterns.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value = 0;
        std::memcpy(&value, &state, sizeof value);
        if (i % 4 == 0) {
            value = static_cast<double>(i / 4) * 5e-324;  // small subnormals have short forms
        }
        if (!std::isfinite(value) || value == 0) {
            continue;
        }
        for (const int d : {5, 7}) {
            std::array<char, 64> expected{};
            const char* end = std::to_chars(expected.data(), expected.data() + expected.size(),
                                            value, std::chars_format::scientific, d)
                                  .ptr;
            const std::string field = render_real(value, 32, d);
            // compare mantissa digits: to_chars writes d.ddd...e±XX
            const std::string to_chars_text(static_cast<const char*>(expected.data()), end);
            const std::string mantissa = to_chars_text.substr(0, to_chars_text.find('e'));
            ASSERT_NE(field.find(mantissa), std::string::npos) << value << " d=" << d;
        }
    }
}

TEST(RenderReal, AgreesWithExactRoundingNearMidpoints) {
    // The hardest values: the doubles nearest to decimal midpoints at the
    // rounding digit, and their neighbours.
    std::uint64_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int d = i % 2 == 0 ? 7 : 5;
        const std::uint64_t digits = (state >> 20) % 900000000u + 100000000u;
        const std::uint64_t midpoint = d == 7 ? digits / 10 * 10 + 5 : digits / 1000 * 10 + 5;
        const int exponent = static_cast<int>((state >> 50) % 600) - 300;
        const std::string text = std::to_string(midpoint) + "e" + std::to_string(exponent);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        for (const double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) {
            std::array<char, 64> expected{};
            const char* end = std::to_chars(expected.data(), expected.data() + expected.size(), v,
                                            std::chars_format::scientific, d)
                                  .ptr;
            const std::string exact(static_cast<const char*>(expected.data()), end);
            const std::string field = render_real(v, 32, d);
            ASSERT_NE(field.find(exact.substr(0, exact.find('e'))), std::string::npos)
                << text << " -> " << field << " expected " << exact;
        }
    }
}

// Cross-checks of whole fields against the exact rounding of std::to_chars,
// on families of values each aimed at one way the rounding can go wrong.
// QUAVLET_CROSS_CHECK_SCALE=n makes every family n times larger.

TEST(RenderReal, ExpectedFieldsOfTheCrossCheckFollowTheRules) {
    // the reference the cross-checks trust, on the rows written out above
    for (const real_case& c : real_cases) {
        SCOPED_TRACE(c.field_15_7);
        EXPECT_EQ(testing::reference_field(c.value, 15, 7), c.field_15_7);
        EXPECT_EQ(testing::reference_field(c.value, 14, 5), c.field_14_5);
    }
    EXPECT_EQ(testing::reference_field(-1.5e-100, 11, 5), "***********");
    EXPECT_EQ(testing::reference_field(25.0, 8, 0), "  2.E+01");  // ties to even, either way
    EXPECT_EQ(testing::reference_field(35.0, 8, 0), "  4.E+01");
}

// The double nearest to a decimal text, or 0 when it has none.
double parse(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0.0;
}

double next_up(double v) {
    return std::nextafter(v, inf);
}
double next_down(double v) {
    return std::nextafter(v, -inf);
}

std::uint64_t uniform(std::mt19937_64& random, std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random);
}

std::uint64_t power_of_ten(int k) {
    std::uint64_t p = 1;
    for (int i = 0; i < k; ++i) {
        p *= 10;
    }
    return p;
}

// d digits after the point, random digits: "d.ddd...".
std::string random_digits(std::mt19937_64& random, int d) {
    std::string text = std::to_string(uniform(random, 1, 9)) + ".";
    for (int i = 0; i < d; ++i) {
        text += static_cast<char>('0' + uniform(random, 0, 9));
    }
    return text;
}

constexpr int min_decimal_exponent = -324;  // of 4.9e-324
constexpr int max_decimal_exponent = 308;   // of 1.8e308
constexpr long decimal_exponent_count = max_decimal_exponent - min_decimal_exponent + 1;

// Every decimal exponent in decimal_exponent_count draws, fewer spread evenly
// (100 is prime to 633).
int spread_decimal_exponent(long draw) {
    return min_decimal_exponent + static_cast<int>(draw * 100 % decimal_exponent_count);
}

// A generator adds a few non-zero finite values aimed at rounding to d digits
// after the point; draw counts its calls, for families that walk a range.
using generator = void (*)(std::mt19937_64& random, int d, long draw, std::vector<double>& values);

void add_finite_non_zero(std::vector<double>& values, std::initializer_list<double> candidates) {
    for (const double v : candidates) {
        if (v != 0 && std::isfinite(v)) {
            values.push_back(v);
        }
    }
}

void random_bit_patterns(std::mt19937_64& random, int, long, std::vector<double>& values) {
    add_finite_non_zero(values, {std::bit_cast<double>(random())});
}

// The double nearest to a decimal midpoint at the rounding digit, anywhere
// in the range, and its neighbours one unit in the last place either side.
void decimal_midpoints(std::mt19937_64& random, int d, long, std::vector<double>& values) {
    const std::uint64_t digits = uniform(random, power_of_ten(d), power_of_ten(d + 1) - 1);
    const int x = min_decimal_exponent +
                  static_cast<int>(uniform(random, 0, max_decimal_exponent - min_decimal_exponent));
    const double v = parse(std::to_string(digits) + "5e" + std::to_string(x - d - 1));
    add_finite_non_zero(values, {v, next_down(v), next_up(v)});
}

// Exact decimal midpoints c * 10^j, c = 10a + 5 of d + 2 digits, and their
// neighbours. c * 10^j is a double when c * 5^j <= 2^53 (j >= 0), or when
// 5^-j divides c and c <= 2^53 (j < 0).
void exact_ties(std::mt19937_64& random, int d, long, std::vector<double>& values) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 53;
    const std::uint64_t low = power_of_ten(d + 1);
    const std::uint64_t high = std::min(power_of_ten(d + 2) - 1, limit);
    if (low > high) {
        return;  // no tie has d + 2 digits within a double's significand
    }
    const int j = static_cast<int>(uniform(random, 0, 40)) - 20;
    std::uint64_t c = 0;
    if (j >= 0) {
        c = uniform(random, low / 10, (high - 5) / 10) * 10 + 5;
        std::uint64_t odd_part = c;
        for (int i = 0; i < j; ++i) {
            if (odd_part > limit / 5) {
                return;
            }
            odd_part *= 5;
        }
    } else {
        std::uint64_t five_power = 1;
        for (int i = 0; i < -j; ++i) {
            five_power *= 5;
        }
        // c = five_power * u, u odd
        const std::uint64_t first = ((low + five_power - 1) / five_power + 1) / 2;
        const std::uint64_t last = (high / five_power + 1) / 2;
        if (first >= last) {
            return;
        }
        c = five_power * (2 * uniform(random, first, last - 1) + 1);
    }
    const double v = parse(std::to_string(c) + "e" + std::to_string(j));
    add_finite_non_zero(values, {v, next_down(v), next_up(v)});
}

// For every power of ten: itself and the doubles around it, and the double
// nearest to 9.99...95 times the power below it, with its neighbours: a carry
// into the next power, or none by one unit. Past the first round, values
// with random digits after d + 1 nines, which carry or not.
void powers_of_ten(std::mt19937_64& random, int d, long draw, std::vector<double>& values) {
    const int x = spread_decimal_exponent(draw);
    if (draw >= decimal_exponent_count) {
        std::string digits(static_cast<std::size_t>(d + 1), '9');
        for (int i = 0; i < 6; ++i) {
            digits += static_cast<char>('0' + uniform(random, 0, 9));
        }
        add_finite_non_zero(values, {parse(digits + "e" + std::to_string(x - d - 7))});
        return;
    }
    const double power = parse("1e" + std::to_string(x));
    const double midpoint =
        parse(std::string(static_cast<std::size_t>(d + 1), '9') + "5e" + std::to_string(x - d - 2));
    add_finite_non_zero(values, {power, next_down(power), next_down(next_down(power)),
                                 next_up(power), midpoint, next_down(midpoint), next_up(midpoint)});
}

// Every binary exponent, subnormals included, with the smallest, the largest
// and random significands.
void binary_exponents(std::mt19937_64& random, int, long draw, std::vector<double>& values) {
    // 1031 is prime to 2047: every exponent in 2047 draws, fewer spread evenly
    const auto biased_exponent = static_cast<std::uint64_t>(draw * 1031 % 2047);
    const std::uint64_t significands[] = {0, 1, (std::uint64_t{1} << 52) - 1, random() >> 12};
    const std::uint64_t significand = significands[draw % 4];
    add_finite_non_zero(values, {std::bit_cast<double>(biased_exponent << 52 | significand)});
}

// Every decimal exponent, with random digits.
void decimal_exponents(std::mt19937_64& random, int, long draw, std::vector<double>& values) {
    const int x = spread_decimal_exponent(draw);
    add_finite_non_zero(values, {parse(random_digits(random, 16) + "e" + std::to_string(x))});
}

// What surveys hold: positions on grids of an eighth of a metre, values with
// full digits, standard deviations made from them, and values as read from
// files with a few digits.
void survey_values(std::mt19937_64& random, int, long, std::vector<double>& values) {
    const double position = static_cast<double>(uniform(random, 0, 16000)) / 8;
    const double value = std::lognormal_distribution<double>(0, 3)(random);
    const int x = static_cast<int>(uniform(random, 0, 8)) - 6;
    const auto digits = static_cast<int>(uniform(random, 0, 8));
    add_finite_non_zero(values, {position, value, 0.05 * value + 0.001,
                                 parse(random_digits(random, digits) + "e" + std::to_string(x))});
}

struct family {
    const char* name;
    generator generate;
    long draws;  // at d = 5 and 7, a sixteenth of them at each other d
};

const family families[] = {
    {"random_bit_patterns", random_bit_patterns, 60000},
    {"decimal_midpoints", decimal_midpoints, 25000},
    {"exact_ties", exact_ties, 12000},
    {"powers_of_ten", powers_of_ten, 8 * decimal_exponent_count},
    {"binary_exponents", binary_exponents, 8 * 2047},
    {"decimal_exponents", decimal_exponents, 16 * decimal_exponent_count},
    {"survey_values", survey_values, 8000},
};

void PrintTo(const family& f, std::ostream* out) {
    *out << f.name;
}

class CrossCheck : public ::testing::TestWithParam<family> {};

TEST_P(CrossCheck, WholeFieldsMatchExactRounding) {
    const family& f = GetParam();
    const long scale = testing::cross_check_scale();
    std::mt19937_64 random(std::hash<std::string>()(f.name));
    testing::cross_check check(f.name, "fields");
    long magnitude_count = 0;
    std::vector<double> values;
    for (int d = 0; d <= 17; ++d) {
        const long draws = (d == 5 || d == 7 ? f.draws : f.draws / 16) * scale;
        for (long draw = 0; draw < draws; ++draw) {
            values.clear();
            f.generate(random, d, draw, values);
            for (const double magnitude : values) {
                // mostly room for the sign; sometimes more blanks, or none (a
                // positive body then fills the field, a negative one does not fit)
                const long kind = magnitude_count++ % 8;
                const int w = d + (kind == 7 ? 6 : kind == 6 ? 16 : 7);
                for (const double v : {magnitude, -magnitude}) {
                    const std::string field = render_real(v, w, d);
                    const std::string expected = testing::reference_field(v, w, d);
                    check.compare(field == expected, [&] {
                        std::array<char, 80> line{};
                        std::snprintf(line.data(), line.size(), "%a (%.17g) w=%d d=%d: ", v, v, w,
                                      d);
                        return line.data() + ("'" + field + "', expected '" + expected + "'");
                    });
                }
            }
        }
    }
    EXPECT_GT(check.compared(), static_cast<std::uint64_t>(f.draws * scale));  // it gives values
}

std::string family_name(const ::testing::TestParamInfo<family>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(RenderReal, CrossCheck, ::testing::ValuesIn(families), family_name);

// Whole records. Each record is checked through the bytes around it too: a
// renderer that writes its fields in words must stay within them.

constexpr std::size_t record_margin = 16;

// A record of these positions, and value and sd when with_data, rendered
// into a buffer of '#' with room around it; the record's text, or a note of
// what went wrong outside it.
std::string render_record(std::span<const double> positions, bool with_data, double value,
                          double sd) {
    const std::size_t length = 15 * positions.size() + (with_data ? 28 : 0);
    std::vector<char> buffer(length + 2 * record_margin, '#');
    char* out = buffer.data() + record_margin;
    const char* end = with_data ? render_data_fields(out, positions, value, sd)
                                : render_positions(out, positions);
    if (end != out + length) {
        return "returned end at " + std::to_string(end - out);
    }
    const std::string around(buffer.begin(), buffer.begin() + record_margin);
    if (around != std::string(record_margin, '#') ||
        !std::equal(buffer.end() - record_margin, buffer.end(), around.begin())) {
        return "written outside the record";
    }
    return std::string(out, length);
}

// The same record by the reference, field by field.
std::string expected_record(std::span<const double> positions, bool with_data, double value,
                            double sd) {
    std::string record;
    for (const double x : positions) {
        record += testing::reference_field(x, 15, 7);
    }
    if (with_data) {
        record += testing::reference_field(value, 14, 5) + testing::reference_field(sd, 14, 5);
    }
    return record;
}

const real_case& row(double value) {
    for (const real_case& c : real_cases) {
        if (std::bit_cast<std::uint64_t>(c.value) == std::bit_cast<std::uint64_t>(value)) {
            return c;
        }
    }
    throw std::invalid_argument("no such row");
}

TEST(RenderRecord, WritesTheFieldsOfEveryRecordShape) {
    // Records made of the rows written out above, so their fields are known
    // by hand: the general layout, common-current with x only and with x and
    // z, the source records' positions. Among them zeros of both signs, exact
    // ties, carries, three-digit exponents and values not finite, which the
    // one-step rendering hands to the field-by-field one.
    const double nan = std::nan("");
    const std::vector<std::vector<double>> records = {
        {12.5, 0.0, 1.0, 0.1, 123456789.0, 12345678.5},           // general layout
        {-0.0, 9.999999951, -0.00123, 1234565.0},                 // x only
        {1.0e100, -2.5e-150, 5e-324, dbl_max, -1.0e-100, 1e-99},  // x and z
        {100000005.0, 9.99999995, 12345677.5, -dbl_max, inf, -inf},
        {nan, 12.5, -inf, 0.0, nan, 1234575.0},
        {0.0, -0.0, 0.0, -0.0, 0.0, -0.0},
    };
    for (const std::vector<double>& values : records) {
        for (const std::size_t positions : {std::size_t{2}, std::size_t{4}}) {
            if (positions + 2 > values.size()) {
                continue;
            }
            const std::span<const double> x(values.data(), positions);
            const double value = values[positions];
            const double sd = values[positions + 1];
            std::string fields;
            for (const double v : x) {
                fields += row(v).field_15_7;
            }
            SCOPED_TRACE(fields);
            EXPECT_EQ(render_record(x, false, 0, 0), fields);
            fields += row(value).field_14_5;
            fields += row(sd).field_14_5;
            EXPECT_EQ(render_record(x, true, value, sd), fields);
        }
    }
}

TEST(RenderRecord, OtherNumbersOfPositionsAreWrittenToo) {
    const std::vector<double> x = {1.0, 12.5, -0.00123, 0.1, 1e99};
    for (std::size_t n = 0; n <= x.size(); ++n) {
        const std::span<const double> positions(x.data(), n);
        SCOPED_TRACE(n);
        EXPECT_EQ(render_record(positions, true, 123456789.0, -2.5e-150),
                  expected_record(positions, true, 123456789.0, -2.5e-150));
        EXPECT_EQ(render_record(positions, false, 0, 0), expected_record(positions, false, 0, 0));
    }
}

// Values not finite and zeros, mixed into the records of the cross-check.
const double special_values[] = {0.0, -0.0, inf, -inf, std::nan(""), -std::nan("")};

TEST_P(CrossCheck, WholeRecordsMatchExactRounding) {
    // The family's values aimed at 7 digits after the point are the
    // positions, those aimed at 5 the values and standard deviations, each
    // of either sign, with a special value now and then, in records of
    // every shape.
    const family& f = GetParam();
    const long scale = testing::cross_check_scale();
    std::mt19937_64 random(std::hash<std::string>()(f.name) + 1);
    std::vector<double> positions;
    std::vector<double> data;
    std::vector<double> drawn;
    const long draws = f.draws * scale;
    for (long draw = 0; draw < draws; ++draw) {
        for (const int d : {7, 5}) {
            drawn.clear();
            f.generate(random, d, draw, drawn);
            for (double v : drawn) {
                const std::uint64_t pick = random();
                if (pick % 32 == 0) {
                    v = special_values[pick / 32 % std::size(special_values)];
                }
                (d == 7 ? positions : data).push_back((pick >> 32 & 1) != 0 ? -v : v);
            }
        }
    }
    testing::cross_check check(std::string(f.name) + " in records", "records");
    std::size_t next_data = 0;
    for (std::size_t next = 0; next + 4 <= positions.size() && next_data + 2 <= data.size();) {
        const std::uint64_t records = check.compared();
        const std::size_t n = records % 2 == 0 ? 4 : 2;
        const std::span<const double> x(positions.data() + next, n);
        const bool with_data = records % 8 != 7;  // now and then a source record
        const double value = data[next_data];
        const double sd = data[next_data + 1];
        const std::string record = render_record(x, with_data, value, sd);
        const std::string expected = expected_record(x, with_data, value, sd);
        check.compare(record == expected, [&] {
            std::array<char, 200> line{};
            std::snprintf(line.data(), line.size(), "%a %a %a %a | %a %a:\n", x[0], x[1],
                          n > 2 ? x[2] : 0.0, n > 3 ? x[3] : 0.0, value, sd);
            return line.data() + ("'" + record + "'\n'" + expected + "' expected");
        });
        next += n;
        next_data += with_data ? 2 : 0;
    }
    EXPECT_GT(check.compared(), static_cast<std::uint64_t>(draws / 4));  // it gives records
}

}  // namespace
}  // namespace quavlet
