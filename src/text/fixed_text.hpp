// Texts of fixed-width fields, padded on the right with blanks: their length
// without the padding, and the comparison of keywords against them.
#pragma once

#include <cstddef>
#include <string_view>

namespace quavlet {

// Length without trailing blanks (only 0x20 is trimmed, not a tab).
std::size_t trimmed_length(std::string_view buffer);

// The buffer without its trailing blanks.
std::string_view trimmed(std::string_view buffer);

// Equal over the shorter length, and only blanks in the rest of the longer.
bool blank_padded_equal(std::string_view a, std::string_view b);

}  // namespace quavlet
