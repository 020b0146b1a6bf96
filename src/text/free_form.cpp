#include "text/free_form.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/number.hpp"
#include "text/number_scan.hpp"

namespace quavlet {

namespace {

constexpr int malformed = 1;

// What a character is to the reading: a blank or tab, a comma, a slash, or
// part of a value.
enum : std::uint8_t { part_of_value, blank, comma, slash };

constexpr std::array<std::uint8_t, 256> classes = [] {
    std::array<std::uint8_t, 256> table{};
    table[' '] = blank;
    table['\t'] = blank;
    table[','] = comma;
    table['/'] = slash;
    return table;
}();

std::uint8_t class_of(char c) {
    return classes[static_cast<unsigned char>(c)];
}
bool ends_value(char c) {
    return class_of(c) != part_of_value;
}

// The eight characters from p are spaces.
bool eight_spaces(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == 0x2020202020202020u;
}

// A value may end at p: at the end of the text or at a separator.
bool ends_value_at(const char* p, const char* last) {
    return p == last || ends_value(*p);
}

// p where a value ended, or past the blank there: the search for the next
// value then starts one character on.
const char* past_blank(const char* p, const char* last) {
    return p != last && class_of(*p) == blank ? p + 1 : p;
}

bool assign(const free_form_target& target, std::string_view token) {
    if (const auto* real = std::get_if<double*>(&target)) {
        return parse_real(token, **real);
    }
    return parse_integer(token, *std::get<std::int32_t*>(target));
}

}  // namespace

// Each value is first read in place, which settles the common ones; a value
// that does not end where a value may end (a repetition, a malformed value)
// is then taken as a token and decided on its own.
free_form_result read_free_form(std::string_view text, std::span<const free_form_target> targets) {
    const char* p = text.data();
    const char* const last = p + text.size();
    const std::size_t wanted = targets.size();
    std::size_t next = 0;  // next target to serve
    int served = 0;
    bool after_value = false;  // a value was read and no comma has followed it yet
    while (next < wanted) {
        std::uint8_t c = blank;
        while (true) {
            while (p != last && *p == ' ') {
                ++p;
                while (last - p >= 8 && eight_spaces(p)) {  // long runs, such as padding
                    p += 8;
                }
            }
            if (p == last) {
                return {-1, served};
            }
            c = class_of(*p);
            if (c != blank) {
                break;
            }
            ++p;  // a tab
        }
        if (c == comma) {
            ++p;
            if (after_value) {
                after_value = false;
            } else {
                ++next;  // null value
            }
            continue;
        }
        if (c == slash) {
            return {0, served};
        }
        after_value = true;
        const free_form_target& target = targets[next];
        if (double* const* real = std::get_if<double*>(&target)) {
            double value;
            const char* const end = scan_real(p, last, value);
            if (end != nullptr && ends_value_at(end, last)) {
                **real = value;
                p = past_blank(end, last);
                ++next;
                ++served;
                continue;
            }
        } else {
            std::int32_t value;
            const char* const end = scan_integer(p, last, value);
            if (end != nullptr && ends_value_at(end, last)) {
                *std::get<std::int32_t*>(target) = value;
                p = past_blank(end, last);
                ++next;
                ++served;
                continue;
            }
        }
        const char* const begin = p;
        const char* star = nullptr;  // the first '*' of the value
        for (; p != last && !ends_value(*p); ++p) {
            if (*p == '*' && star == nullptr) {
                star = p;
            }
        }
        const std::string_view token(begin, static_cast<std::size_t>(p - begin));
        if (star == nullptr) {
            if (!assign(target, token)) {
                return {malformed, served};
            }
            ++next;
            ++served;
            continue;
        }
        const std::string_view count_text = token.substr(0, static_cast<std::size_t>(star - begin));
        std::int32_t repeat = 0;
        if (!parse_integer(count_text, repeat) || repeat <= 0 ||
            count_text.find_first_of("+-") != std::string_view::npos) {
            return {malformed, served};
        }
        const std::string_view repeated = token.substr(count_text.size() + 1);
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
