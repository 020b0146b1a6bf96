#include "text/free_form.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace quavlet {
namespace {

constexpr double untouched = -777.0;

struct real_read {
    const char* text;
    int targets;
    int status;  // 0, -1 or 1 for any positive status
    int served;
    std::vector<double> values;  // untouched where a target keeps its value
};

const real_read real_reads[] = {
    {"10.0, 20,30 40", 4, 0, 4, {10, 20, 30, 40}},
    {"10 20", 4, -1, 2, {10, 20, untouched, untouched}},
    {"3*1.5", 3, 0, 3, {1.5, 1.5, 1.5}},
    {"1,,3", 3, 0, 2, {1, untouched, 3}},
    {"1, ,3", 3, 0, 2, {1, untouched, 3}},
    {"1 / 5 6", 3, 0, 1, {1, untouched, untouched}},
    {"5%", 1, 1, 0, {untouched}},
    {"0.05", 1, 0, 1, {0.05}},
    {"", 1, -1, 0, {untouched}},
    {"      ", 1, -1, 0, {untouched}},
    {"1 2 3 4 5 6 7", 4, 0, 4, {1, 2, 3, 4}},
    {"1 2 3 4 five", 4, 0, 4, {1, 2, 3, 4}},  // surplus is not looked at
    // separators
    {"\t1\t2 ,\t3", 3, 0, 3, {1, 2, 3}},
    {"1 ,  , 3", 3, 0, 2, {1, untouched, 3}},
    {",2", 2, 0, 1, {untouched, 2}},  // a comma before the first value is a null value
    {"1            \t         2          ", 2, 0, 2, {1, 2}},  // long runs of blanks
    {"1                   ", 2, -1, 1, {1, untouched}},
    {"          1         ,          ,         2", 3, 0, 2, {1, untouched, 2}},
    {"1                  /2", 2, 0, 1, {1, untouched}},
    {"1,", 2, -1, 1, {1, untouched}},
    {"1/", 2, 0, 1, {1, untouched}},
    {"/", 1, 0, 0, {untouched}},
    // repetition
    {"2* 3", 3, 0, 1, {untouched, untouched, 3}},
    {"2*,3", 3, 0, 1, {untouched, untouched, 3}},
    {"5*2", 3, 0, 3, {2, 2, 2}},
    {"1 2*7", 4, -1, 3, {1, 7, 7, untouched}},
    {"0*1", 1, 1, 0, {untouched}},
    {"*1", 1, 1, 0, {untouched}},
    {"-2*1", 2, 1, 0, {untouched, untouched}},
    {"2*x", 2, 1, 0, {untouched, untouched}},
    // number forms
    {"1 1. .5 +1 -2.5", 5, 0, 5, {1, 1, 0.5, 1, -2.5}},
    {"1e3 1D3 2.5q-1 2.5Q+1 1E-2", 5, 0, 5, {1000, 1000, 0.25, 25, 0.01}},
    {"1.5-3 1.0000000+100 2+2", 3, 0, 3, {0.0015, 1e100, 200}},
    {"1.5-3,2+1/", 3, 0, 2, {0.0015, 20, untouched}},
    {"-7.50000E-01\t4.75000E-02", 2, 0, 2, {-0.75, 0.0475}},
    {"  1.2500000E+01  1.5000000E+01 -7.50000E-01", 3, 0, 3, {12.5, 15, -0.75}},
    {"0 5 30 35 125.34695 3.77041", 6, 0, 6, {0, 5, 30, 35, 125.34695, 3.77041}},
    {"1 2*1.5e1 3", 4, 0, 4, {1, 15, 15, 3}},
    {"-0", 1, 0, 1, {-0.0}},
    {"1e-400", 1, 0, 1, {0.0}},
    {"-1e-400", 1, 0, 1, {-0.0}},
    {"4.9406564584124654e-324", 1, 0, 1, {5e-324}},
    {"2.4703282292062328e-324", 1, 0, 1, {5e-324}},  // just above half the smallest: rounds up
    {"1.7976931348623157e308", 1, 0, 1, {1.7976931348623157e308}},
    {"0.000000000000000000000000000001e30", 1, 0, 1, {1}},
    {"1e99999999999999999999", 1, 1, 0, {untouched}},
    {"0e99999999999999999999", 1, 0, 1, {0}},
    {"1e-99999999999999999999", 1, 0, 1, {0}},
    // malformed
    {"1e400", 1, 1, 0, {untouched}},
    {"2e308", 1, 1, 0, {untouched}},
    {"1.2.3", 1, 1, 0, {untouched}},
    {"--1", 1, 1, 0, {untouched}},
    {"+-1", 1, 1, 0, {untouched}},
    {".", 1, 1, 0, {untouched}},
    {"-", 1, 1, 0, {untouched}},
    {"1e", 1, 1, 0, {untouched}},
    {"1e+", 1, 1, 0, {untouched}},
    {"1.5+", 1, 1, 0, {untouched}},
    {"1e+ 2", 2, 1, 0, {untouched, untouched}},  // an exponent needs its digits
    {"1.5- 2", 2, 1, 0, {untouched, untouched}},
    {"1e,2", 2, 1, 0, {untouched, untouched}},
    {"1d/", 1, 1, 0, {untouched}},
    {"2 1q\t3", 3, 1, 1, {2, untouched, untouched}},
    {"1e5e5 2", 2, 1, 0, {untouched, untouched}},
    {"1.5x,2", 2, 1, 0, {untouched, untouched}},
    {"1*2.5*3", 2, 1, 0, {untouched, untouched}},
    {"1..5", 1, 1, 0, {untouched}},
    {"e5", 1, 1, 0, {untouched}},
    {"1x", 1, 1, 0, {untouched}},
    {"inf", 1, 1, 0, {untouched}},
    {"nan", 1, 1, 0, {untouched}},
    {"Infinity", 1, 1, 0, {untouched}},
    {"0x10", 1, 1, 0, {untouched}},
    {"1 2 x 4", 4, 1, 2, {1, 2, untouched, untouched}},
};

TEST(ReadFreeForm, RealTargets) {
    for (const real_read& c : real_reads) {
        SCOPED_TRACE(std::string("text: \"") + c.text + '"');
        std::vector<double> values(static_cast<std::size_t>(c.targets), untouched);
        std::vector<free_form_target> targets;
        for (double& v : values) {
            targets.emplace_back(&v);
        }
        const free_form_result result = read_free_form(c.text, targets);
        EXPECT_EQ(result.status > 0 ? 1 : result.status, c.status);
        EXPECT_EQ(result.served, c.served);
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i], c.values[i]) << "target " << i;
            EXPECT_EQ(std::signbit(values[i]), std::signbit(c.values[i])) << "target " << i;
        }
    }
}

TEST(ReadFreeForm, IntegerTargets) {
    struct integer_read {
        const char* text;
        int status;
        std::int32_t value;
    };
    const integer_read reads[] = {
        {"12", 0, 12},
        {"-7", 0, -7},
        {"+7", 0, 7},
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, -2147483647 - 1},
        {"2147483648", 1, -1},
        {"-2147483649", 1, -1},
        {"99999999999999999999", 1, -1},
        {"1.5", 1, -1},
        {"1.", 1, -1},
        {"1e3", 1, -1},
        {"x", 1, -1},
        {"", -1, -1},
        {"3*4", 0, 4},
        {"1*", 0, -1},
        {"7/", 0, 7},
        {"-7,", 0, -7},
        {"\t12 x", 0, 12},
        {"2147483647 1", 0, 2147483647},
        {"1-", 1, -1},
        {"12x", 1, -1},
        {"12*", 0, -1},
    };
    for (const integer_read& c : reads) {
        SCOPED_TRACE(std::string("text: \"") + c.text + '"');
        std::int32_t value = -1;
        const free_form_target target[] = {&value};
        const free_form_result result = read_free_form(c.text, target);
        EXPECT_EQ(result.status > 0 ? 1 : result.status, c.status);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ReadFreeForm, MixedTargetsTakeValuesInOrder) {
    double a = 0;
    double b = 0;
    std::int32_t n = 0;
    const free_form_target targets[] = {&a, &b, &n};
    EXPECT_TRUE(read_all("0 10.5 12 extra", targets));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 10.5);
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(read_all("0 10.5 12.5", targets));  // the count must be an integer
    EXPECT_FALSE(read_all("0,,12", targets));        // an unserved target is a failed read
}

TEST(ReadFreeForm, LongTextsAndLongNumbers) {
    std::string text(480, ' ');
    text += "1.25";
    double value = 0;
    const free_form_target target[] = {&value};
    EXPECT_TRUE(read_all(text, target));
    EXPECT_EQ(value, 1.25);

    std::string digits = "0." + std::string(900, '0') + "5e901";
    EXPECT_TRUE(read_all(digits, target));
    EXPECT_EQ(value, 5.0);
}

}  // namespace
}  // namespace quavlet
