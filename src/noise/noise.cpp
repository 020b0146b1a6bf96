#include "noise/noise.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "text/run_end.hpp"

namespace quavlet {

void assign_sd(survey_data& s, double pcnt, double floor) {
    for (std::size_t d = 0; d < s.dsd.size(); ++d) {
        const double product = std::fabs(s.dobs[d]) * pcnt;
        s.dsd[d] = product + floor;
    }
}

reals add_gaussian_noise(const survey_data& s, generator& g) {
    reals dnoisy;
    try {
        dnoisy.resize(static_cast<std::size_t>(s.ndat));
    } catch (const std::bad_alloc&) {
        stop_fatal("cannot obtain storage", "dnoisy", std::strerror(ENOMEM),
                   exit_status::out_of_memory);
    }
    fill_noisy_values(s, g, dnoisy);
    return dnoisy;
}

void fill_noisy_values(const survey_data& s, generator& g, reals& dnoisy) {
    for (std::size_t d = 0; d < dnoisy.size(); ++d) {
        const double deviate = normal_deviate(g);
        const double spread = deviate * s.dsd[d];
        dnoisy[d] = spread + s.dobs[d];
    }
}

}  // namespace quavlet
