// How a run ends, and the exit status of each ending.
//
// A run that succeeds returns its status. A run that ends early throws
// run_ended out of whatever procedure met the end, after that procedure has
// written its own messages; the driver catches it in one place, writes the
// report (if any) to standard error and returns the status. So tests can run
// the whole program, or any part of it, in process and observe how it ended,
// and destructors on the way out remove half-written files.
#pragma once

#include <string>
#include <string_view>

namespace quavlet {

// Exit statuses (the conventional codes of sysexits.h).
namespace exit_status {
inline constexpr int ok = 0;
inline constexpr int usage = 64;           // wrong arguments
inline constexpr int data_error = 65;      // malformed observation file
inline constexpr int no_input = 66;        // input file cannot be opened
inline constexpr int internal_error = 70;  // a fault of the program itself
inline constexpr int out_of_memory = 71;   // storage cannot be obtained
inline constexpr int cant_create = 73;     // output file cannot be created
inline constexpr int io_error = 74;        // any other input/output failure
}  // namespace exit_status

struct run_ended {
    int status;
    std::string report;  // one record for standard error, without its line end; may be empty
};

// The stop without a message: whatever had to be said has been written.
[[noreturn]] void stop_run(int status);

// The stop with a message: the text alone as one record on standard error.
[[noreturn]] void stop_run_with_message(std::string_view text, int status);

// The fatal report: "quavlet: <failure>: <file>" on standard error, where
// failure names what went wrong (for instance "cannot write output file") and
// reason, when not empty, is appended after another ": ".
[[noreturn]] void stop_fatal(std::string_view failure, std::string_view file,
                             std::string_view reason, int status);

}  // namespace quavlet
