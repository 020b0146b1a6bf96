// The order of a run, and the one place where every ending of a run is
// written and becomes its exit status.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string_view>

#include "system/door.hpp"
#include "text/run_end.hpp"

namespace quavlet {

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

// Writes one record, made of the pieces and a line end, to standard error
// through system. Needs no storage, so that it also reports storage that ran
// out.
void report(const door& system, std::initializer_list<std::string_view> pieces);

// Runs the program with the process's arguments (argv[0] is the program name)
// and returns the exit status. Every call to the system goes through system:
// messages are written to standard output, the reports of the endings to
// standard error, each as it comes. process_start is when the process
// started, on the monotonic clock; the noise seed counts the milliseconds
// since then.
int run_quavlet(int argc, const char* const* argv, const door& system,
                std::chrono::steady_clock::time_point process_start);

}  // namespace quavlet
