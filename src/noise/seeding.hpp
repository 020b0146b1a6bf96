// Seeding the generator from a 32-bit reading t of the clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "noise/generator.hpp"
#include "system/door.hpp"

namespace quavlet {

// Sets both seeds from t; the deviate state is left as it is.
void seed_from_time(generator& g, std::int32_t t);

// The clock reading: the low 32 bits, as a signed number, of the calendar time
// in whole seconds since 1970-01-01 00:00:00 UTC plus the milliseconds elapsed
// since the process started (process_start on the monotonic clock), both
// clocks read through system.
std::int32_t clock_time(const door& system, std::chrono::steady_clock::time_point process_start);

// seed_from_time with the clock reading.
void seed_from_clock(const door& system, generator& g,
                     std::chrono::steady_clock::time_point process_start);

}  // namespace quavlet
