// Standard deviations and Gaussian noise: the new standard deviation of every
// datum, and a noisy copy of the values drawn from the program's own uniform
// generator, seeded from the clock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "survey/survey_data.hpp"

namespace quavlet {

// Remembers when the process started; called first thing in main. The
// milliseconds elapsed since then go into the seed.
void note_process_start();

// dsd(d) = |dobs(d)| * pcnt + floor for every datum, product rounded first,
// then the sum. Whatever dsd held before is overwritten.
void assign_sd(survey_data& s, double pcnt, double floor);

// Creates dnoisy (ndat entries), seeds the generator from the clock and fills
// dnoisy(d) = g(d) * dsd(d) + dobs(d) in datum order, one normal deviate g(d)
// per datum. Storage that cannot be obtained ends the run with the fatal
// report (exit_status::out_of_memory).
std::vector<double> add_gaussian_noise(const survey_data& s);

// The filling step of add_gaussian_noise without the seeding: draws from the
// generator as it stands. dnoisy must have ndat entries.
void fill_noisy_values(const survey_data& s, std::vector<double>& dnoisy);

// Process-wide state of the uniform generator (seed1 in 1 ... 2147483562,
// seed2 in 1 ... 2147483398) and of the normal deviate (the spare of a pair).
// Seeding changes only the seeds; need_pair keeps alternating.
struct generator_state {
    std::int32_t seed1 = 0;
    std::int32_t seed2 = 0;
    bool need_pair = true;
    double spare_deviate = 0;
};
extern generator_state generator;

// Sets both seeds from a 32-bit clock reading t.
void seed_from_time(std::int32_t t);

// t = the low 32 bits of (epoch seconds + milliseconds since the process
// started); then seed_from_time(t).
void seed_from_clock();

// The next two uniform numbers, each strictly between 0 and 1, the first
// computed completely before the second.
std::pair<double, double> uniform_pair();

// The next standard normal deviate (polar method, one spare kept).
double normal_deviate();

}  // namespace quavlet
