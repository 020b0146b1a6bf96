#include "text/free_form.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "text/number.hpp"
#include "text/number_scan.hpp"

namespace quavlet {

namespace {

// What a character is to the reading: part of a value (char_other and the
// kinds of number_scan.hpp below kind_blank, which the scan of a real tells
// apart) or a separator. The end of the text has a kind of its own, for the
// sweep that asks for it.
enum : std::uint8_t {
    kind_blank = char_exponent + 1,  // a blank or a tab
    kind_comma,
    kind_slash,
    kind_end,
};

constexpr char_kinds kinds = [] {
    char_kinds table = real_char_kinds;
    table[' '] = kind_blank;
    table['\t'] = kind_blank;
    table[','] = kind_comma;
    table['/'] = kind_slash;
    table[end_of_text] = kind_end;
    return table;
}();

std::uint8_t kind_of(char c) {
    return kinds[static_cast<unsigned char>(c)];
}
bool ends_value(char c) {
    return kind_of(c) >= kind_blank;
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
    return p != last && kind_of(*p) == kind_blank ? p + 1 : p;
}

const char* scan_number(const char* p, const char* last, double& value) {
    return scan_real(p, last, value);
}
const char* scan_number(const char* p, const char* last, std::int32_t& value) {
    return scan_integer(p, last, value);
}

// Reads the value at p into target, in place, when it ends where a value may
// end: the position after it, or nullptr (target untouched) when it does not
// (a repetition, a malformed value).
template <class number>
const char* read_in_place(const char* p, const char* last, number& target) {
    number value;
    const char* const end = scan_number(p, last, value);
    if (end == nullptr || !ends_value_at(end, last)) {
        return nullptr;
    }
    target = value;
    return end;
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
    const auto offset = [&text](const char* at) {
        return static_cast<std::size_t>(at - text.data());
    };
    const std::size_t wanted = targets.size();
    std::size_t next = 0;  // next target to serve
    int served = 0;
    bool after_value = false;  // a value was read and no comma has followed it yet
    while (next < wanted) {
        std::uint8_t c = kind_blank;
        while (true) {
            while (p != last && *p == ' ') {
                ++p;
                while (last - p >= 8 && eight_spaces(p)) {  // long runs, such as padding
                    p += 8;
                }
            }
            if (p == last) {
                return {free_form_stop::text_ended, served, text.size()};
            }
            c = kind_of(*p);
            if (c != kind_blank) {
                break;
            }
            ++p;  // a tab
        }
        if (c == kind_comma) {
            ++p;
            if (after_value) {
                after_value = false;
            } else {
                ++next;  // null value
            }
            continue;
        }
        if (c == kind_slash) {
            return {free_form_stop::slash, served, offset(p)};
        }
        after_value = true;
        const free_form_target& target = targets[next];
        const char* const end =
            std::visit([p, last](auto* value) { return read_in_place(p, last, *value); }, target);
        if (end != nullptr) {
            p = past_blank(end, last);
            ++next;
            ++served;
            continue;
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
                return {free_form_stop::malformed, served, offset(begin)};
            }
            ++next;
            ++served;
            continue;
        }
        const std::string_view count_text = token.substr(0, static_cast<std::size_t>(star - begin));
        std::int32_t repeat = 0;
        if (!parse_integer(count_text, repeat) || repeat <= 0 ||
            count_text.find_first_of("+-") != std::string_view::npos) {
            return {free_form_stop::malformed, served, offset(begin)};
        }
        const std::string_view repeated = token.substr(count_text.size() + 1);
        const std::size_t count = std::min(static_cast<std::size_t>(repeat), wanted - next);
        for (std::size_t k = 0; k < count; ++k, ++next) {
            if (repeated.empty()) {
                continue;  // r null values
            }
            if (!assign(targets[next], repeated)) {
                return {free_form_stop::malformed, served, offset(begin)};
            }
            ++served;
        }
    }
    return {free_form_stop::complete, served, offset(p)};
}

namespace {

// The leading values of text as the free-form reading serves them: one
// reading, the targets first set to a NaN, which no value read is; the
// first target still holding one is the first left without a value.
[[gnu::noinline]] std::size_t leading_by_free_form(std::string_view text,
                                                   std::span<double> values) {
    constexpr std::size_t few = 16;
    std::array<free_form_target, few> local;
    std::vector<free_form_target> many;
    std::span<free_form_target> targets = std::span(local).first(std::min(values.size(), few));
    if (values.size() > few) {
        many.resize(values.size());
        targets = many;
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = std::numeric_limits<double>::quiet_NaN();
        targets[k] = &values[k];
    }
    (void)read_free_form(text, targets);
    return static_cast<std::size_t>(
        std::find_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }) -
        values.begin());
}

// Reads the real that begins at p when exact_short_real gives its value (the
// short forms of survey files and of the program's output) and a separator
// or the end of the text follows it. Returns the position after it and sets
// value as scan_real does, and next to the kind of what follows; returns
// nullptr for anything else, which scan_real then decides.
//
// Unbounded, no character is compared with last: right when a separator
// follows before it, which stops every run of digits.
template <bool bounded>
const char* read_short_real(const char* p, const char* last, double& value, std::uint8_t& next) {
    scanned_real real;
    std::uint8_t kind = 0;
    const char* const end = scan_real_parts<bounded>(p, last, kinds, real, kind);
    if (kind < kind_blank || !exact_short_real(real, value)) {
        return nullptr;  // not followed by a separator, or not short
    }
    next = kind;
    return end;
}

// Reads the value at p as read_free_form reads it in place: the position
// after it, or nullptr when it does not end where a value may (a repetition,
// a malformed value). Kept out of the sweep over the short values, which
// then holds its state in registers.
[[gnu::noinline]] const char* read_other_value(const char* p, const char* last, double& value) {
    return read_in_place(p, last, value);
}

}  // namespace

// The rules of read_free_form for real targets, with the common short
// values read by read_short_real, and the kind of each character looked up
// once.
std::size_t read_leading_reals(std::string_view text, std::span<double> values) {
    const char* p = text.data();
    const char* const last = p + text.size();
    // Where the last value begins: each value before it is followed by a
    // separator, and is read without a look at the end of the text.
    const char* last_value = last;
    while (last_value != p && kind_of(last_value[-1]) < kind_blank) {
        --last_value;
    }
    std::size_t read = 0;
    bool after_value = false;  // a value was read and no comma has followed it yet
    std::uint8_t kind = kind_at<true>(p, last, kinds);
    while (read < values.size()) {
        while (kind == kind_blank) {
            ++p;
            kind = kind_at<true>(p, last, kinds);
        }
        if (kind == kind_end || kind == kind_slash) {
            return read;
        }
        if (kind == kind_comma) {
            if (!after_value) {
                return read;  // a null value
            }
            after_value = false;
            ++p;
            kind = kind_at<true>(p, last, kinds);
            continue;
        }
        after_value = true;
        const char* end = p < last_value ? read_short_real<false>(p, last, values[read], kind)
                                         : read_short_real<true>(p, last, values[read], kind);
        if (end == nullptr) {
            end = read_other_value(p, last, values[read]);
            if (end == nullptr) {
                // The rest is read as read_free_form reads it, from this
                // value on.
                return read +
                       leading_by_free_form(std::string_view(p, static_cast<std::size_t>(last - p)),
                                            values.subspan(read));
            }
            kind = kind_at<true>(end, last, kinds);
        }
        ++read;
        p = end;
    }
    return read;
}

}  // namespace quavlet
