#include "noise/noise.hpp"

#include <algorithm>
#include <array>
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
        // The data are taken in datum order, far from file order on a large
        // survey: a block of them has its values gathered first and its noisy
        // values scattered last, each in a loop that does nothing else, so
        // that many of those memory accesses are under way at once.
        constexpr std::size_t block = 512;
        std::array<double, block> values;
        std::array<double, block> deviates;
        for (std::size_t first = 0; first < n; first += block) {
            const std::size_t count = std::min(block, n - first);
            const std::int32_t* const lines_of = order.data() + first;
            for (std::size_t j = 0; j < count; ++j) {
                values[j] = s.dobs[static_cast<std::size_t>(lines_of[j])];
            }
            for (std::size_t j = 0; j < count; ++j) {
                deviates[j] = normal_deviate(g);
            }
            for (std::size_t j = 0; j < count; ++j) {
                const double spread = deviates[j] * standard_deviation(values[j], rule);
                noisy[static_cast<std::size_t>(lines_of[j])] = spread + values[j];
            }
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
