// Gaussian noise: a noisy copy of the values, each moved by a normal deviate
// times its standard deviation.
#pragma once

#include "noise/generator.hpp"
#include "survey/standard_deviation.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// The noisy values, in file order: noisy(i) = g * sd(i) + dobs(i), the
// product rounded, then the sum. The deviates g of the seeded generator go to
// the data in datum order: grouped by current source in the order of the
// grouping (general layout) or as the file lists them (common-current).
reals add_gaussian_noise(const survey_data& s, sd_rule rule, generator& g);

}  // namespace quavlet
