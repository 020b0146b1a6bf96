/*
 * Adds noise to small surveys built in memory and checks which deviate each datum receives. The
 * generator passed in is advanced by the call, so the tests start a second one from the same seeds
 * and draw the deviates again in the expected order. The results are compared exactly, with the
 * same formula.
 */
#include "noise/noise.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "survey/general_sources.hpp"
#include "survey/standard_deviation.hpp"

namespace quavlet {
namespace {

// Builds one source that holds all the values. The count in the source and the lengths of m, n and
// dobs must agree, and ncur must match the one source pushed.
survey_data common_current_with(std::vector<double> values) {
    survey_data s;
    common_current_layout& cc = s.layout.emplace<common_current_layout>();
    s.positions.x = {0.0, 1.0};
    cc.sources.push_back({0, 1, static_cast<std::int32_t>(values.size())});
    cc.m.assign(values.size(), 0);
    cc.n.assign(values.size(), 1);
    s.dobs.assign(values.begin(), values.end());
    s.ncur = 1;
    return s;
}

TEST(AddGaussianNoise, OneDeviatePerDatumInFileOrderForCommonCurrent) {
    const survey_data s = common_current_with({10.0, -20.0, 0.0, 5.5, 1e6});
    const sd_rule rule{0.05, 0.0};
    generator g{2147483562, 2147483398};
    const reals noisy = add_gaussian_noise(s, rule, g);

    generator same{2147483562, 2147483398};
    ASSERT_EQ(noisy.size(), s.dobs.size());
    for (std::size_t d = 0; d < noisy.size(); ++d) {
        const double deviate = normal_deviate(same);
        EXPECT_EQ(noisy[d], deviate * standard_deviation(s.dobs[d], rule) + s.dobs[d])
            << "datum " << d + 1;
    }
    EXPECT_EQ(noisy[2], 0.0);  // sd 0 keeps the value
    // Shows that noise was really added: were every sd zero, the loop above would pass as well.
    EXPECT_NE(noisy[0], 10.0);
}

// In the general layout the deviates go to the data grouped by source, and
// each noisy value back to its own line.
TEST(AddGaussianNoise, DeviatesFollowTheGroupingInTheGeneralLayout) {
    survey_data s;
    general_layout& lines = s.layout.emplace<general_layout>();
    s.positions.x = {2.0, 5.0, 1.0, 0.0};
    // A values 2, 2, 1: the grouping takes line 3, then 2, then 1.
    lines.a = {0, 0, 2};
    lines.b = {1, 1, 1};
    lines.m = {3, 3, 3};
    lines.n = {3, 3, 3};
    lines.x_ranks = rank_positions(s.positions.x);
    s.dobs = {100.0, 200.0, 300.0};
    s.ncur = 2;
    ASSERT_EQ(grouped_order(lines), (bulk_vector<std::int32_t>{2, 1, 0}));

    const sd_rule rule{0.1, 0.0};
    generator g{86, 492};
    const reals noisy = add_gaussian_noise(s, rule, g);
    generator same{86, 492};
    for (const std::size_t line : {2U, 1U, 0U}) {
        const double deviate = normal_deviate(same);
        EXPECT_EQ(noisy[line], deviate * standard_deviation(s.dobs[line], rule) + s.dobs[line])
            << "line " << line + 1;
    }
}

TEST(AddGaussianNoise, ZeroSdKeepsEveryValue) {
    const survey_data s = common_current_with({1.5, -2.5, 0.0, 7.0});
    generator g{86, 492};
    const reals noisy = add_gaussian_noise(s, {0.0, 0.0}, g);
    EXPECT_EQ(noisy, s.dobs);
    // one deviate per datum: four calls end with a pair completed
    EXPECT_TRUE(g.need_pair);
    // A new generator needs a pair too, so only the changed seed proves that deviates were drawn.
    EXPECT_NE(g.seed1, 86);
}

}  // namespace
}  // namespace quavlet
