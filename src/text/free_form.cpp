#include "text/free_form.hpp"

#include <algorithm>
#include <cstdint>

#include "text/number.hpp"

namespace quavlet {

namespace {

constexpr int malformed = 1;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool ends_value(char c) {
    return is_blank(c) || c == ',' || c == '/';
}

bool assign(const free_form_target& target, std::string_view token) {
    if (const auto* real = std::get_if<double*>(&target)) {
        return parse_real(token, **real);
    }
    return parse_integer(token, *std::get<std::int32_t*>(target));
}

}  // namespace

free_form_result read_free_form(std::string_view text, std::span<const free_form_target> targets) {
    const std::size_t wanted = targets.size();
    std::size_t next = 0;  // next target to serve
    int served = 0;
    bool after_value = false;  // a value was read and no comma has followed it yet
    std::size_t i = 0;
    while (next < wanted) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            return {-1, served};
        }
        const char c = text[i];
        if (c == ',') {
            ++i;
            if (after_value) {
                after_value = false;
            } else {
                ++next;  // null value
            }
            continue;
        }
        if (c == '/') {
            return {0, served};
        }
        const std::size_t begin = i;
        std::size_t star = std::string_view::npos;  // the first '*' of the value
        while (i < text.size() && !ends_value(text[i])) {
            if (text[i] == '*' && star == std::string_view::npos) {
                star = i - begin;
            }
            ++i;
        }
        const std::string_view token = text.substr(begin, i - begin);
        after_value = true;
        if (star == std::string_view::npos) {
            if (!assign(targets[next], token)) {
                return {malformed, served};
            }
            ++next;
            ++served;
            continue;
        }
        std::int32_t repeat = 0;
        if (!parse_integer(token.substr(0, star), repeat) || repeat <= 0 ||
            token.substr(0, star).find_first_of("+-") != std::string_view::npos) {
            return {malformed, served};
        }
        const std::string_view repeated = token.substr(star + 1);
        const std::size_t count = std::min(static_cast<std::size_t>(repeat), wanted - next);
        for (std::size_t k = 0; k < count; ++k, ++next) {
            if (repeated.empty()) {
                continue;  // r null values
            }
            if (!assign(targets[next], repeated)) {
                return {malformed, served};
            }
            ++served;
        }
    }
    return {0, served};
}

}  // namespace quavlet
