// Free-form reading of numbers from a line of text.
//
// Values are separated by blanks or tabs, or by a comma with blanks or tabs
// around it. Two commas in a row (or a comma before the first value) give a
// null value, which leaves its target as it was; r*c gives c to the next r
// targets and r* gives r null values; a slash ends the reading. Values beyond
// the last target are not looked at. Each value is read as parse_real or
// parse_integer (number.hpp) reads it, as its target asks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace quavlet {

using free_form_target = std::variant<double*, std::int32_t*>;

struct free_form_result {
    int status;  // 0 success, -1 text ran out, positive: malformed value
    int served;  // targets that received a value
};

free_form_result read_free_form(std::string_view text, std::span<const free_form_target> targets);

// A read that gave every target a value: status 0 and nothing left unserved.
inline bool read_all(std::string_view text, std::span<const free_form_target> targets) {
    const free_form_result r = read_free_form(text, targets);
    return r.status == 0 && r.served == static_cast<int>(targets.size());
}

}  // namespace quavlet
