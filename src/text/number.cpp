/*
 * Narrows the in-place scans, which may stop before the end of the text, to tokens that are one
 * number throughout.
 */
#include "text/number.hpp"

#include "text/number_scan.hpp"

namespace quavlet {

bool parse_integer(std::string_view token, std::int32_t& value) {
    const char* const last = token.data() + token.size();
    std::int32_t read = 0;
    const char* const end = scan_integer(token.data(), last, read);
    if (end == nullptr || end != last) {
        return false;
    }
    value = read;
    return true;
}

bool parse_real(std::string_view token, double& value) {
    const char* const last = token.data() + token.size();
    // A separate variable, because the scan of 1.5x succeeds and sets it to 1.5 before the
    // leftover x is noticed.
    double read = 0;
    const char* const end = scan_real(token.data(), last, read);
    if (end == nullptr || end != last) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace quavlet
