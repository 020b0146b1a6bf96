// Texts shown inside a message, so that every byte of them can be seen and
// none can break the record or steer a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quavlet {

// A value from the input: in double quotes, printable ASCII as it is, a
// quote and a backslash behind a backslash, a tab, carriage return and line
// feed as \t, \r and \n, and every other byte as \xHH. A line of tabs shows
// as tabs, a byte-order mark as its three bytes. A text longer than `most`
// bytes is shown by its first `most` bytes and "..." after the closing quote.
std::string in_quotes(std::string_view text, std::size_t most = 60);

// A name given by the user (a path), shown whole and unquoted: only its
// control bytes are written as \t, \r, \n or \xHH, and a backslash as \\, so
// that the name shown reads back as the one given; the rest, letters of any
// language included, stays as it is.
std::string controls_escaped(std::string_view text);

}  // namespace quavlet
