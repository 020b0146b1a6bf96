#include "noise/noise.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "driver/run_end.hpp"

namespace quavlet {

generator_state generator;

namespace {

std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();

// Combined multiplicative congruential generator.
constexpr std::int64_t m1 = 2147483563;
constexpr std::int64_t a1 = 40014;
constexpr std::int64_t m2 = 2147483399;
constexpr std::int64_t a2 = 40692;
constexpr std::int64_t wrap = 2147483562;  // m1 - 1
// The double nearest to this decimal; deliberately not 1 / m1.
constexpr double output_scale = 4.65661305739176e-10;

// Shift right with the sign bit copied into the vacated bits.
constexpr std::int32_t shift_right_arithmetic(std::int32_t x, int n) {
    return x < 0 ? ~(~x >> n) : x >> n;
}

// Shift left, the bits shifted out of 32 lost.
constexpr std::int32_t shift_left(std::int32_t x, int n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << n);
}

// w read as unsigned, brought into 1 ... limit.
constexpr std::int32_t reduce_seed(std::int32_t w, std::uint32_t limit) {
    std::uint32_t u = static_cast<std::uint32_t>(w);
    if (u == 0) {
        return static_cast<std::int32_t>(limit);
    }
    while (u > limit) {
        u -= limit;
    }
    return static_cast<std::int32_t>(u);
}

double next_uniform() {
    generator.seed1 = static_cast<std::int32_t>(a1 * generator.seed1 % m1);
    generator.seed2 = static_cast<std::int32_t>(a2 * generator.seed2 % m2);
    std::int64_t z = std::int64_t{generator.seed1} - generator.seed2;
    if (generator.seed1 <= generator.seed2) {
        z += wrap;
    }
    return static_cast<double>(z) * output_scale;
}

}  // namespace

void note_process_start() {
    process_start = std::chrono::steady_clock::now();
}

void assign_sd(survey_data& s, double pcnt, double floor) {
    for (std::size_t d = 0; d < s.dsd.size(); ++d) {
        const double product = std::fabs(s.dobs[d]) * pcnt;
        s.dsd[d] = product + floor;
    }
}

std::vector<double> add_gaussian_noise(const survey_data& s) {
    std::vector<double> dnoisy;
    try {
        dnoisy.resize(static_cast<std::size_t>(s.ndat));
    } catch (const std::bad_alloc&) {
        stop_fatal("cannot obtain storage", "dnoisy", std::strerror(ENOMEM),
                   exit_status::out_of_memory);
    }
    seed_from_clock();
    fill_noisy_values(s, dnoisy);
    return dnoisy;
}

void fill_noisy_values(const survey_data& s, std::vector<double>& dnoisy) {
    for (std::size_t d = 0; d < dnoisy.size(); ++d) {
        const double g = normal_deviate();
        const double spread = g * s.dsd[d];
        dnoisy[d] = spread + s.dobs[d];
    }
}

void seed_from_time(std::int32_t t) {
    const std::int32_t w1 = shift_left(t, 16) | shift_right_arithmetic(t, 16);
    const std::int32_t w2 = shift_left(w1, 4) | shift_right_arithmetic(w1, 28);
    generator.seed1 = reduce_seed(w1, 2147483562U);
    generator.seed2 = reduce_seed(w2, 2147483398U);
}

void seed_from_clock() {
    using namespace std::chrono;
    const std::int64_t seconds =
        floor<std::chrono::seconds>(system_clock::now()).time_since_epoch().count();
    const std::int64_t elapsed =
        duration_cast<milliseconds>(steady_clock::now() - process_start).count();
    // The elapsed milliseconds as a signed 32-bit count, then the low 32 bits
    // of the sum (conversions to a narrower integer keep the low bits).
    const auto elapsed32 =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(elapsed)));
    const std::uint64_t sum =
        static_cast<std::uint64_t>(seconds) + static_cast<std::uint64_t>(std::int64_t{elapsed32});
    seed_from_time(static_cast<std::int32_t>(static_cast<std::uint32_t>(sum)));
}

std::pair<double, double> uniform_pair() {
    const double first = next_uniform();
    const double second = next_uniform();
    return {first, second};
}

double normal_deviate() {
    double result = generator.spare_deviate;
    if (generator.need_pair) {
        double p = 0;
        double q = 0;
        double r = 0;
        do {
            const auto [u1, u2] = uniform_pair();
            p = 2.0 * u1 - 1.0;
            q = 2.0 * u2 - 1.0;
            r = p * p + q * q;
        } while (r >= 1.0);
        const double f = std::sqrt((2.0 * std::log(r)) / (-r));
        generator.spare_deviate = p * f;
        result = q * f;
    }
    generator.need_pair = !generator.need_pair;
    return result;
}

}  // namespace quavlet
