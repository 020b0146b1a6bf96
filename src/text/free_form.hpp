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

// Where a reading stopped: after the last target (each served or passed by a
// null value); at a slash, targets still wanted; at the end of the text,
// targets still wanted; or at a value that does not read as its target asks,
// which keeps what it held as do the targets after it.
enum class free_form_stop : std::uint8_t { complete, slash, text_ended, malformed };

struct free_form_result {
    free_form_stop stop;
    int served;  // targets that received a value
    // Where in the text the reading stopped: at the first character of the
    // value that does not read, at the slash, or after what it read last.
    std::size_t at = 0;
};

free_form_result read_free_form(std::string_view text, std::span<const free_form_target> targets);

// A read that gave every target a value: complete, no target left by a null
// value or a slash.
inline bool read_all(std::string_view text, std::span<const free_form_target> targets) {
    const free_form_result r = read_free_form(text, targets);
    return r.stop == free_form_stop::complete && r.served == static_cast<int>(targets.size());
}

// Reads the reals at the start of a data line in one sweep: returns the
// largest j such that read_all(text, j real targets) succeeds, and values[0]
// to values[j - 1] hold what it reads. (A read of j targets that succeeds
// means one of fewer does too.) values[j] onwards may have been written, a
// target the reading leaves without a value with a NaN, which no value read
// is. The short reals of survey files and of the program's own output, those
// whose value exact_short_real gives (number_scan.hpp), are read in the sweep
// itself; anything else as read_free_form reads it.
std::size_t read_leading_reals(std::string_view text, std::span<double> values);

}  // namespace quavlet
