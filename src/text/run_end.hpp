// How a run ends before its work is done.
//
// Whatever meets the end of a run builds a run_end: its kind, and the texts
// that go with it. It is thrown from there to the driver, which is the only
// writer of messages: it writes the texts, each to its channel, and turns the
// kind into the exit status. So any part of the program can be run in process
// and observed, and destructors on the way out remove half-written files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quavlet {

enum class end_kind : std::uint8_t {
    usage,                 // the command line is wrong
    malformed_data,        // the observation file is malformed
    input_not_found,       // the observation file cannot be opened
    output_not_creatable,  // the output file cannot be created
    io_failure,            // any other input or output failure
    out_of_memory,         // storage cannot be obtained
    internal_fault,        // a fault of the program itself
};

struct run_end {
    end_kind kind = end_kind::internal_fault;
    // Records for standard output, copied to the run log when it is open.
    std::string to_output;
    // Records for the run log alone, written before the copy of to_output.
    std::string to_log;
    // Records for standard error, the last without its line end, or empty:
    // a fatal report, or where in the input an ending about it was met.
    std::string to_error;

    friend bool operator==(const run_end&, const run_end&) = default;
};

// Ends the run with records to show on standard output (and in the run log),
// and, when not empty, one record for standard error that says where and why.
[[noreturn]] void stop_run_with_message(end_kind kind, std::string records, std::string said = {});

// Ends the run with the fatal report "quavlet: <failure>: <file>" on standard
// error, where failure names what went wrong (for instance "cannot write
// output file") and reason, when not empty, follows after another ": ". The
// file's control bytes are escaped (in_quotes.hpp): the report stays one line.
[[noreturn]] void stop_run_with_report(end_kind kind, std::string_view failure,
                                       std::string_view file, std::string_view reason);

}  // namespace quavlet
