// The endings of a read, as the readers build them: a reader message goes to
// standard output and, identical, to the run log, and a record that says
// where in the input it was met, and why, to standard error; a few failures
// have a report on standard error instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/records.hpp"

namespace quavlet {

// Where in the input an ending about it was met, and why, as a record for
// standard error: "quavlet: NAME:LINE: WHAT", lines counted from 1 in the
// input as given (standard input too), the name's control bytes escaped
// (in_quotes.hpp) so that the record stays one line.
std::string located(std::string_view name, std::int64_t line, std::string_view what);

// A note about the input, as a record for standard error: "quavlet:
// NAME:LINE: note: WHAT", said where a file that reads is likely not what was
// meant, the run going on as it would without it.
std::string located_note(std::string_view name, std::int64_t line, std::string_view what);

// The first line of a file in the common-current layout.
inline constexpr std::string_view layout_keyword = "COMMON_CURRENT";

// What an editor may put before the first line of a text file, in UTF-8.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Said after every ending located in a general-layout file whose first line
// looks like the layout keyword (in other letters, behind blanks or a
// byte-order mark, or followed by more text); else empty.
std::string keyword_note(std::string_view title);

// A reader message built from a layout, and `said` (see located) for standard
// error; the run ends as malformed data.
[[noreturn]] void stop_reader_error(std::span<const layout_item> items,
                                    std::span<const field_value> values, std::string said);

// A reader message whose two fields are the line, as echoed, and the file
// name, in the order the layout of the message puts them.
[[noreturn]] void stop_line_error(std::span<const layout_item> items, std::string_view shown,
                                  std::string_view name, std::string said);

// The standard-deviation error of both layouts: the line, the message and the
// file name.
[[noreturn]] void stop_sd_error(std::string_view shown, std::string_view name, std::string said);

// " ERROR: <what> file not found: <name>" after an empty line, as a reader
// message, and `said` for standard error; the run ends as an input that
// cannot be opened.
[[noreturn]] void stop_file_not_found(std::string_view what, std::string_view name,
                                      std::string said);

// The reader's out-of-memory message: its main arrays cannot be had for
// what (for instance "the electrodes"); standard error says so as
// stop_no_storage does.
[[noreturn]] void stop_out_of_memory_message(std::string_view what, std::string_view name);

// The fatal report for the reader's other storage: "quavlet: not enough
// memory for <what> while reading: <name>", the name's control bytes
// escaped.
[[noreturn]] void stop_no_storage(std::string_view what, std::string_view name);

}  // namespace quavlet
