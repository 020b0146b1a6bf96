// The endings of a read that both layouts share: the messages, which go to
// standard output and, identical, to the run log; the fatal reports; and the
// guard around the creation of the data set's arrays.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>

#include "text/records.hpp"

namespace quavlet {

// Writes the records of a reader message to standard output and then the same
// records to the run log (when one is open).
void write_reader_message(const run_channels& channels, std::span<const layout_item> items,
                          std::span<const field_value> values);

// Writes a reader message as above and ends the run (exit_status::data_error).
[[noreturn]] void stop_reader_error(const run_channels& channels,
                                    std::span<const layout_item> items,
                                    std::span<const field_value> values);

// " ERROR: <what> file not found: <name>" after an empty line, as a reader
// message; ends the run with exit_status::no_input.
[[noreturn]] void stop_file_not_found(const run_channels& channels, std::string_view what,
                                      std::string_view name);

// The out-of-memory message, as a reader message; ends the run with
// exit_status::out_of_memory.
[[noreturn]] void stop_out_of_memory(const run_channels& channels);

// The fatal report for storage that has no message of its own
// (exit_status::out_of_memory).
[[noreturn]] void stop_no_storage(std::string_view what, std::string_view name);

// Storage that could not be obtained while the file was being read. Reading
// goes on, checking the rest of the file, and the run ends once the whole
// file has been read, so that the endings come in the order of a first pass
// that counts, the creation of the arrays, and a second pass that stores.
struct held_storage_failure {
    bool failed = false;
    bool first_arrays = false;  // the out-of-memory message, else the fatal report
    std::string_view what;      // the array, for the fatal report

    // Holds the first failure only.
    void hold(bool first, std::string_view array) {
        if (!failed) {
            failed = true;
            first_arrays = first;
            what = array;
        }
    }
    // Ends the run with the held failure, if any.
    void stop_if_failed(const run_channels& channels, std::string_view name) const;
};

// Runs create, which allocates; false when the storage cannot be obtained.
template <typename Create>
bool allocated(Create&& create) {
    try {
        create();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Creates an array of exactly n entries, not initialised: the caller writes
// every one. Storage that cannot be obtained ends the run with the fatal
// report.
template <typename Array>
void create_array(Array& array, std::size_t n, std::string_view what, std::string_view name) {
    if (!allocated([&] { array.resize(n); })) {
        stop_no_storage(what, name);
    }
}

}  // namespace quavlet
