// The endings of a read that both layouts share: the messages, which go to
// standard output and, identical, to the run log; the fatal reports; and the
// guard around the creation of the data set's arrays.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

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

// The fatal report for a read that cannot fail unless the file changed or
// broke while it was being read (exit_status::io_error).
[[noreturn]] void stop_read_again_failed(std::string_view name);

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

// Creates an array of exactly n entries, all zero; storage that cannot be
// obtained ends the run with the fatal report.
template <typename T>
void create_array(std::vector<T>& array, std::size_t n, std::string_view what,
                  std::string_view name) {
    if (!allocated([&] { array.assign(n, T{}); })) {
        stop_no_storage(what, name);
    }
}

}  // namespace quavlet
