#include "noise/noise.hpp"

#include <cstddef>

#include "survey/sources.hpp"

namespace quavlet {

namespace {

void add_noise_to(std::size_t i, const survey_data& s, sd_rule rule, generator& g, reals& noisy) {
    const double deviate = normal_deviate(g);
    const double spread = deviate * standard_deviation(s.dobs[i], rule);
    noisy[i] = spread + s.dobs[i];
}

}  // namespace

reals add_gaussian_noise(const survey_data& s, sd_rule rule, generator& g) {
    const std::size_t n = s.dobs.size();
    if (const auto* lines = std::get_if<general_layout>(&s.layout)) {
        const bulk_vector<std::int32_t> order = grouped_order(*lines, s.positions);
        reals noisy(n);  // every entry written below
        for (const std::int32_t line : order) {
            add_noise_to(static_cast<std::size_t>(line), s, rule, g, noisy);
        }
        return noisy;
    }
    reals noisy(n);  // every entry written below
    for (std::size_t i = 0; i < n; ++i) {
        add_noise_to(i, s, rule, g, noisy);
    }
    return noisy;
}

}  // namespace quavlet
