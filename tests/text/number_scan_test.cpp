#include "text/number_scan.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "test_support.hpp"

namespace quavlet {
namespace {

// A text, how many characters the scan reads (-1: it fails) and the value.
template <class number>
struct scan_case {
    std::string_view text;
    int end;
    number value;
};

// Each text scanned from a block of exactly its size, so that the
// sanitizers see any reading past its end; a failed scan leaves the value
// as it was.
template <class number, std::size_t count>
void expect_scans(const scan_case<number> (&scans)[count],
                  const char* (*scan)(const char*, const char*, number&)) {
    for (const scan_case<number>& s : scans) {
        SCOPED_TRACE(std::string("\"") + std::string(s.text) + '"');
        const auto text = testing::exact_copy(s.text);
        const char* const first = text.get();
        number value = -99;
        const char* const end = scan(first, first + s.text.size(), value);
        if (s.end < 0) {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(value, -99);
        } else {
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(end - first, s.end);
            EXPECT_EQ(value, s.value);
            EXPECT_EQ(std::signbit(value), std::signbit(s.value));  // -0 read as -0
        }
    }
}

TEST(ScanReal, StopsWhereTheRealEnds) {
    const scan_case<double> scans[] = {
        {"1.5 x", 3, 1.5},
        {"1.5e3,2", 5, 1500},
        {"-2/", 2, -2},
        {"12*3", 2, 12},
        {"1x", 1, 1},
        {"1..5", 2, 1},
        {".5.", 2, 0.5},
        {"5.e3", 4, 5000},
        {"1e5e5", 3, 1e5},
        {"1.5-3 ", 5, 0.0015},
        {"1.5E+01  2", 7, 15},
        {"-7.50000E-01   4.75000E-02", 12, -0.75},
        {"+3", 2, 3},
        {"0", 1, 0},
        {"1e0005x", 6, 1e5},
        {"1Q-2\t", 4, 0.01},
        {"123456789012345678901234567890 ", 30, 123456789012345678901234567890.0},
        {"1e99999999999999999999 ", -1, 0},  // too large
        {"", -1, 0},
        {"+", -1, 0},
        {"-.", -1, 0},
        {". 5", -1, 0},
        {"e5", -1, 0},
        {"1.5+", -1, 0},
        {"1.5+ ", -1, 0},
        {"1e+ 2", -1, 0},
        {"1e,2", -1, 0},
        {"1d/", -1, 0},
        {"1-x", -1, 0},
        {"1E-", -1, 0},
    };
    expect_scans(scans, scan_real);
}

TEST(ScanReal, NeverReadsPastTheEnd) {
    // Every prefix of texts whose next character would continue the real,
    // in a block that ends with it: the scan reads to its end and takes it
    // as a real when it ends with a digit, or with a point after a digit.
    for (const std::string_view whole :
         {"123456789.123456789e123", "-0.000012345678901234567890D-0012", "1.5-3", "7.E+5"}) {
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            const std::string_view prefix = whole.substr(0, length);
            SCOPED_TRACE(std::string("\"") + std::string(prefix) + '"');
            const auto text = testing::exact_copy(prefix);
            double value = 0;
            const char* const end = scan_real(text.get(), text.get() + length, value);
            const bool complete =
                length > 0 && (std::isdigit(static_cast<unsigned char>(prefix.back())) != 0 ||
                               (prefix.back() == '.' &&
                                prefix.find_first_of("0123456789") != std::string_view::npos));
            EXPECT_EQ(end, complete ? text.get() + length : nullptr);
        }
    }
}

TEST(ScanInteger, StopsWhereTheIntegerEnds) {
    const scan_case<std::int32_t> scans[] = {
        {"12*3", 2, 12},
        {"-7 ", 2, -7},
        {"+41,", 3, 41},
        {"1.5", 1, 1},
        {"1e3", 1, 1},
        {"007/", 3, 7},
        {"2147483647x", 10, 2147483647},
        {"+", -1, 0},
        {"", -1, 0},
        {"-x", -1, 0},
        {"2147483648 ", -1, 0},
        {"-2147483649", -1, 0},
    };
    expect_scans(scans, scan_integer);
}

}  // namespace
}  // namespace quavlet
