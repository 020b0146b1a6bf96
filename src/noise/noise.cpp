#include "noise/noise.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "survey/general_sources.hpp"

namespace quavlet {

namespace {

// The value moved by the deviate times its standard deviation: the product
// rounded, then the sum.
double noisy_value(double value, double deviate, sd_rule rule) {
    const double spread = deviate * standard_deviation(value, rule);
    return spread + value;
}

}  // namespace

reals add_gaussian_noise(const survey_data& s, sd_rule rule, generator& g) {
    const std::size_t n = s.dobs.size();
    if (const auto* lines = std::get_if<general_layout>(&s.layout)) {
        const bulk_vector<std::int32_t> order = grouped_order(*lines);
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
                noisy[static_cast<std::size_t>(lines_of[j])] =
                    noisy_value(values[j], deviates[j], rule);
            }
        }
        return noisy;
    }
    reals noisy(n);  // every entry written below
    for (std::size_t i = 0; i < n; ++i) {
        noisy[i] = noisy_value(s.dobs[i], normal_deviate(g), rule);
    }
    return noisy;
}

}  // namespace quavlet
