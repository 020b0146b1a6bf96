/*
 * Checks by exact comparison of doubles that a standard deviation is |value| * pcnt + floor, and
 * when a whole list of them counts as zero. Two tests walk tables of cases; the last pins the
 * rounding.
 */
#include "survey/standard_deviation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quavlet {
namespace {

// pcnt is a fraction, not a percentage: 5.0 with floor 1.0 turns -4.0 into 5 * 4 + 1 = 21.
TEST(StandardDeviation, MagnitudeTimesPcntPlusFloor) {
    struct sd_case {
        double pcnt;
        double floor;
        double value;
        double sd;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const sd_case cases[] = {
        {0.0, 0.0, 12.5, 0.0},    {0.0, 0.0, -3.0, 0.0},  {0.0, 0.25, 12.5, 0.25},
        {0.0, 0.25, 0.0, 0.25},   {0.1, 0.0, -2.5, 0.25}, {0.1, 0.0, 2.5, 0.25},
        {0.1, 0.0, 0.0, 0.0},     {0.1, 0.0, -0.0, 0.0},  {5.0, 1.0, -4.0, 21.0},  // 500 %
        {0.05, 0.001, -inf, inf},
    };
    for (const sd_case& c : cases) {
        EXPECT_EQ(standard_deviation(c.value, {c.pcnt, c.floor}), c.sd)
            << c.value << " with pcnt " << c.pcnt << " floor " << c.floor;
    }
    // NaN compares unequal even to itself, so it cannot go through the table's EXPECT_EQ.
    EXPECT_TRUE(std::isnan(standard_deviation(std::nan(""), {0.05, 0.0})));
}

// An output whose standard deviations are all 0 cannot be read back.
TEST(StandardDeviation, EveryOneZero) {
    struct zero_case {
        std::vector<double> values;
        sd_rule rule;
        bool zero;
    };
    // One nonzero result gives false, even from a floor of 1e-300 alone. 1e-320 * 1e-10 lies below
    // the smallest subnormal double, about 4.9e-324.
    const zero_case cases[] = {
        {{1.5, -2.5}, {0, 0}, true},   {{0, -0.0, 0}, {0.05, 0}, true},
        {{1e-320}, {1e-10, 0}, true},  // the product rounds to 0
        {{0, 0, 3}, {0.05, 0}, false}, {{0, 0}, {0.05, 1e-300}, false},
        {{1.5}, {0, 0.001}, false},
    };
    for (const zero_case& c : cases) {
        EXPECT_EQ(every_sd_zero(c.values, c.rule), c.zero)
            << c.values.back() << " with pcnt " << c.rule.pcnt << " floor " << c.rule.floor;
    }
}

// The product is rounded before the sum: one fused rounding gives another
// double for this value.
TEST(StandardDeviation, ProductRoundedBeforeTheSum) {
    const double value = 199.983;
    const double pcnt = 0.05;
    const double floor = 0.001;
    // volatile keeps the compiler from fusing this product with the addition below.
    volatile double product = value * pcnt;  // rounded on its own
    const double two_roundings = product + floor;
    // Were both results equal for this value, the checks below could not tell them apart.
    ASSERT_NE(two_roundings, std::fma(value, pcnt, floor));
    EXPECT_EQ(standard_deviation(value, {pcnt, floor}), two_roundings);
    EXPECT_NE(standard_deviation(value, {pcnt, floor}), std::fma(value, pcnt, floor));
}

}  // namespace
}  // namespace quavlet
