// A text shown inside a message, so that every byte of it can be seen: in
// double quotes, printable ASCII as it is, a quote and a backslash behind a
// backslash, a tab, carriage return and line feed as \t, \r and \n, and
// every other byte as \xHH. A line of tabs shows as tabs, a byte-order mark
// as its three bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quavlet {

// The text in quotes; a text longer than `most` bytes is shown by its first
// `most` bytes and "..." after the closing quote.
std::string in_quotes(std::string_view text, std::size_t most = 60);

}  // namespace quavlet
