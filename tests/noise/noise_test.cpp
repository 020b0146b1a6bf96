#include "noise/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quavlet {
namespace {

survey_data with_values(reals dobs) {
    survey_data s;
    s.ndat = static_cast<std::int32_t>(dobs.size());
    s.dsd.assign(dobs.size(), 123.0);
    s.dobs = std::move(dobs);
    return s;
}

TEST(AssignSd, MagnitudeTimesPcntPlusFloor) {
    struct sd_case {
        double pcnt;
        double floor;
        reals dobs;
        reals dsd;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const sd_case cases[] = {
        {0.0, 0.0, {12.5, -3.0, 0.0}, {0.0, 0.0, 0.0}},
        {0.0, 0.25, {12.5, -3.0, 0.0}, {0.25, 0.25, 0.25}},
        {0.1, 0.0, {-2.5, 2.5, 0.0, -0.0}, {0.25, 0.25, 0.0, 0.0}},
        {5.0, 1.0, {2.0, -4.0}, {11.0, 21.0}},  // 5 is 500 %
        {0.05, 0.001, {-inf}, {inf}},
        // product rounded before the sum: 0.1 * 3 is 0.30000000000000004
        {0.1, 1e-17, {3.0}, {0.1 * 3.0 + 1e-17}},
    };
    for (const auto& c : cases) {
        survey_data s = with_values(c.dobs);
        assign_sd(s, c.pcnt, c.floor);
        EXPECT_EQ(s.dsd, c.dsd) << "pcnt " << c.pcnt << " floor " << c.floor;
    }
    survey_data s = with_values({std::nan("")});
    assign_sd(s, 0.05, 0.0);
    EXPECT_TRUE(std::isnan(s.dsd[0]));
}

TEST(FillNoisyValues, OneDeviatePerDatumInDatumOrder) {
    survey_data s = with_values({10.0, -20.0, 0.0, 5.5, 1e6});
    s.dsd = {0.5, 2.0, 0.0, 0.0, 1e3};
    reals dnoisy(s.dobs.size());
    generator g{2147483562, 2147483398};
    fill_noisy_values(s, g, dnoisy);

    generator same{2147483562, 2147483398};
    for (std::size_t d = 0; d < dnoisy.size(); ++d) {
        const double deviate = normal_deviate(same);
        EXPECT_EQ(dnoisy[d], deviate * s.dsd[d] + s.dobs[d]) << "datum " << d + 1;
    }
    EXPECT_EQ(dnoisy[2], 0.0);  // sd 0 keeps the value
    EXPECT_EQ(dnoisy[3], 5.5);
    EXPECT_NE(dnoisy[0], 10.0);
}

TEST(AddGaussianNoise, ZeroSdKeepsEveryValue) {
    survey_data s = with_values({1.5, -2.5, 0.0, 7.0});
    assign_sd(s, 0.0, 0.0);
    generator g{86, 492};
    const reals dnoisy = add_gaussian_noise(s, g);
    EXPECT_EQ(dnoisy, s.dobs);
    // one deviate per datum: four calls end with a pair completed
    EXPECT_TRUE(g.need_pair);
    EXPECT_NE(g.seed1, 86);
}

}  // namespace
}  // namespace quavlet
