// Standard deviations and Gaussian noise: the new standard deviation of every
// datum, and a noisy copy of the values.
#pragma once

#include "noise/generator.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// dsd(d) = |dobs(d)| * pcnt + floor for every datum, product rounded first,
// then the sum. Whatever dsd held before is overwritten.
void assign_sd(survey_data& s, double pcnt, double floor);

// Creates dnoisy (ndat entries) and fills it with
// dnoisy(d) = g(d) * dsd(d) + dobs(d) in datum order, one normal deviate g(d)
// of the seeded generator per datum. Storage that cannot be obtained ends the
// run with the fatal report (exit_status::out_of_memory).
reals add_gaussian_noise(const survey_data& s, generator& g);

// The filling step of add_gaussian_noise: dnoisy must have ndat entries.
void fill_noisy_values(const survey_data& s, generator& g, reals& dnoisy);

}  // namespace quavlet
