// The order of a run, and the one place where every ending of a run is
// written and becomes its exit status.
#pragma once

#include <chrono>
#include <cstdio>

#include "text/run_end.hpp"

namespace quavlet {

// Where a run's text goes: standard output and standard error. The run log
// is the driver's own. Tests point them elsewhere.
struct run_channels {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// The exit status of each kind of ending (the conventional codes of
// sysexits.h); a run that does its work ends with 0.
constexpr int exit_status_of(end_kind kind) {
    switch (kind) {
        case end_kind::usage:
            return 64;
        case end_kind::malformed_data:
            return 65;
        case end_kind::input_not_found:
            return 66;
        case end_kind::internal_fault:
            return 70;
        case end_kind::out_of_memory:
            return 71;
        case end_kind::output_not_creatable:
            return 73;
        case end_kind::io_failure:
            return 74;
    }
    return 70;
}

// Creates the run log: an anonymous file open for reading and writing that
// nobody else can reach and that leaves nothing behind, however the process
// ends. It is made in memory where the system can (and in_memory allows),
// else as a file without a name in directory. Returns null, errno set, when
// neither can be made.
std::FILE* create_run_log(const char* directory, bool in_memory = true);

// Runs the program with the process's arguments (argv[0] is the program name)
// and returns the exit status. Messages go to channels.out, the reports of
// the endings to channels.err. process_start is when the process started;
// the noise seed counts the milliseconds since then.
int run_quavlet(int argc, const char* const* argv, const run_channels& channels,
                std::chrono::steady_clock::time_point process_start);

}  // namespace quavlet
