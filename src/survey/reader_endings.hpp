// The endings of a read, as the readers build them: a reader message goes to
// standard output and, identical, to the run log; a few failures have a
// report on standard error instead.
#pragma once

#include <span>
#include <string_view>

#include "text/records.hpp"

namespace quavlet {

// A reader message built from a layout; the run ends as malformed data.
[[noreturn]] void stop_reader_error(std::span<const layout_item> items,
                                    std::span<const field_value> values);

// A reader message whose two fields are the line, as echoed, and the file
// name, in the order the layout of the message puts them.
[[noreturn]] void stop_line_error(std::span<const layout_item> items, std::string_view shown,
                                  std::string_view name);

// The standard-deviation error of both layouts: the line, the message and the
// file name.
[[noreturn]] void stop_sd_error(std::string_view shown, std::string_view name);

// " ERROR: <what> file not found: <name>" after an empty line, as a reader
// message; the run ends as an input that cannot be opened.
[[noreturn]] void stop_file_not_found(std::string_view what, std::string_view name);

// The reader's out-of-memory message: its main arrays cannot be had.
[[noreturn]] void stop_out_of_memory_message();

// The fatal report for the reader's other storage: "not enough memory for
// <what> while reading: <name>".
[[noreturn]] void stop_no_storage(std::string_view what, std::string_view name);

}  // namespace quavlet
