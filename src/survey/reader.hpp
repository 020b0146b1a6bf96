// Reading an observation file into the survey data set: the entry point, the
// layout test on the first line, the summary in the run log, the per-source
// index, and the fixed endings that the layout readers share.
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/text.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// The most data a file may hold: one less than the 32-bit limit, so that the
// index one past the last datum still fits a 32-bit integer.
inline constexpr std::int64_t max_data = INT32_MAX - 1;

// Reads the file into s. Returns only when s is complete and consistent; every
// failure ends the run (throws run_ended) with its message where it is met.
void read_observations(survey_data& s, const std::string& file_name, bool loc_xz);

// " ERROR: <what> file not found: <name>" after an empty line, on standard
// output and in the run log; ends the run with exit_status::no_input.
[[noreturn]] void stop_file_not_found(std::string_view what, std::string_view name);

// The out-of-memory message on standard output and in the run log; ends the
// run with exit_status::out_of_memory.
[[noreturn]] void stop_out_of_memory();

// Writes the records of a reader message to standard output and then the same
// records to the run log (when one is open).
void write_reader_message(std::span<const layout_item> items, std::span<const field_value> values);

// Writes a reader message as above and ends the run with exit_status::data_error.
[[noreturn]] void stop_reader_error(std::span<const layout_item> items,
                                    std::span<const field_value> values);

// The fatal report for storage that a reader requests without a message of
// its own (exit_status::out_of_memory).
[[noreturn]] void stop_no_storage(std::string_view what, std::string_view name);

// The fatal report for a read that cannot fail unless the file changed or
// broke while it was being read (exit_status::io_error).
[[noreturn]] void stop_read_again_failed(std::string_view name);

// Creates an array of exactly n entries, all zero; storage that cannot be
// obtained ends the run with the fatal report.
template <typename T>
void create_array(std::vector<T>& array, std::size_t n, std::string_view what,
                  std::string_view name) {
    try {
        array.assign(n, T{});
    } catch (const std::bad_alloc&) {
        stop_no_storage(what, name);
    } catch (const std::length_error&) {
        stop_no_storage(what, name);
    }
}

}  // namespace quavlet
