/*
 * Treats trailing blanks as padding, so that texts compare equal whatever width they were padded
 * to.
 */
#include "text/fixed_text.hpp"

#include <algorithm>

namespace quavlet {

std::size_t trimmed_length(std::string_view buffer) {
    std::size_t n = buffer.size();
    while (n > 0 && buffer[n - 1] == ' ') {
        --n;
    }
    return n;
}

std::string_view trimmed(std::string_view buffer) {
    return buffer.substr(0, trimmed_length(buffer));
}

bool blank_padded_equal(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (a.substr(0, common) != b.substr(0, common)) {
        return false;
    }
    // With equal lengths rest is empty and the texts are equal; "ab" against "ab c" leaves " c"
    // and fails.
    const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace quavlet
