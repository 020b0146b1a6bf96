#include "noise/seeding.hpp"

namespace quavlet {

namespace {

// w read as unsigned, brought into 1 ... limit.
constexpr std::int32_t reduce_seed(std::int32_t w, std::uint32_t limit) {
    auto u = static_cast<std::uint32_t>(w);
    if (u == 0) {
        return static_cast<std::int32_t>(limit);
    }
    while (u > limit) {
        u -= limit;
    }
    return static_cast<std::int32_t>(u);
}

}  // namespace

void seed_from_time(generator& g, std::int32_t t) {
    // w1: the two 16-bit halves of t exchanged, whatever its sign, so that
    // every bit of t counts. w2: w1 shifted left by 4, or'ed with w1 shifted
    // right by 28 with the sign bit copied into the vacated bits (signed
    // shifts), so that w2 is close to all ones whenever bit 15 of t is set.
    const auto halves = static_cast<std::uint32_t>(t);
    const auto w1 = static_cast<std::int32_t>((halves << 16) | (halves >> 16));
    const std::int32_t w2 = (w1 << 4) | (w1 >> 28);
    g.seed1 = reduce_seed(w1, 2147483562U);
    g.seed2 = reduce_seed(w2, 2147483398U);
}

std::int32_t clock_time(const door& system, std::chrono::steady_clock::time_point process_start) {
    using namespace std::chrono;
    const std::int64_t seconds =
        floor<std::chrono::seconds>(system.calendar_now()).time_since_epoch().count();
    const std::int64_t elapsed =
        duration_cast<milliseconds>(system.monotonic_now() - process_start).count();
    // The elapsed milliseconds as a signed 32-bit count, then the low 32 bits
    // of the sum (conversions to a narrower integer keep the low bits).
    const auto elapsed32 = static_cast<std::int32_t>(elapsed);
    return static_cast<std::int32_t>(seconds + elapsed32);
}

void seed_from_clock(const door& system, generator& g,
                     std::chrono::steady_clock::time_point process_start) {
    seed_from_time(g, clock_time(system, process_start));
}

}  // namespace quavlet
