// Free-form reading of numbers from a line of text.
//
// Values are separated by blanks or tabs, or by a comma with blanks or tabs
// around it. Two commas in a row (or a comma before the first value) give a
// null value, which leaves its target as it was; r*c gives c to the next r
// targets and r* gives r null values; a slash ends the reading. Values beyond
// the last target are not looked at. Each value is read as parse_real or
// parse_integer (number.hpp) reads it, as its target asks.
#pragma once

#include <cstddef>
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

// Reads the reals at the start of a data line in one sweep: returns the
// largest j such that read_all(text, j real targets) succeeds, and values[0]
// to values[j - 1] hold what it reads. (A read of j targets that succeeds
// means one of fewer does too.) values[j] onwards may have been written, a
// target the reading leaves without a value with a NaN, which no value read
// is. The short numbers of survey files and of the program's own output are
// read by a loop of its own (at most 15 digits, exponents of at most 3);
// anything else is read as read_free_form reads it.
std::size_t read_leading_reals(std::string_view text, std::span<double> values);

}  // namespace quavlet
