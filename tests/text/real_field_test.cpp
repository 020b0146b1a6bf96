#include "text/real_field.hpp"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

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

}  // namespace
}  // namespace quavlet
