// The order of a run.
#pragma once

#include <chrono>

#include "text/records.hpp"

namespace quavlet {

// Runs the program with the process's arguments (argv[0] is the program name)
// and returns the exit status. Messages go to channels.out, the reports of
// the endings to channels.err. Every ending of the run, wherever it is met,
// comes back here. process_start is when the process started; the noise seed
// counts the milliseconds since then.
int run_quavlet(int argc, const char* const* argv, const run_channels& channels,
                std::chrono::steady_clock::time_point process_start);

}  // namespace quavlet
