// The channels every message goes to, and the three ways a run ends.
//
// A run ends by throwing run_ended out of whatever procedure met the end;
// run_quavlet catches it in one place and turns it into the exit status, so
// tests can run the whole program, or any part of it, in process and observe
// how it ended. Destructors on the way out remove half-written files.
#pragma once

#include <cstdio>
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

// Where text goes. Standard output and standard error by default; tests may
// point them at files. run_log is the anonymous temporary file opened by the
// driver before the reader runs (null until then).
struct run_channels {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::FILE* run_log = nullptr;
};
extern run_channels channels;

struct run_ended {
    int status;
};

// The stop without a message.
[[noreturn]] void stop_run(int status);

// The stop with a message: the text as one record on standard error.
[[noreturn]] void stop_run_with_message(std::string_view text, int status);

// The fatal report: "quavlet: <failure>: <file>" on standard error, where
// failure names what went wrong (for instance "cannot write output file") and
// reason, when not empty, is appended after another ": ".
[[noreturn]] void stop_fatal(std::string_view failure, std::string_view file,
                             std::string_view reason, int status);

}  // namespace quavlet
