// Why a line does not give the fields asked of it, said for a person: which
// field a free-form reading (free_form.hpp) leaves without a value, what
// stands there and what was expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/free_form.hpp"

namespace quavlet {

struct field_failure {
    enum class reason : std::uint8_t {
        none,           // every field has its value
        missing,        // the line ends before the field
        malformed,      // the field's value does not read as its kind
        out_of_range,   // the field's value has the form of its kind, not its range
        null_value,     // a comma leaves the field empty
        repeated_null,  // a repetition of no value (r*) leaves the field empty
        slash,          // a slash ends the reading before the field
    };
    reason why = reason::none;
    std::size_t field = 0;   // the first field left without a value
    std::size_t wanted = 0;  // the fields asked of the line
    bool integer = false;    // the field is an integer, else a real
    std::string_view value;  // the value that does not read, or the repetition, as it stands
};

// The first of the targets that the free-form reading of text leaves without
// a value, and why; reason::none when read_all gives every target a value.
// The targets may be written.
field_failure find_field_failure(std::string_view text, std::span<const free_form_target> targets);

// The text of the value the reading gives targets[k], as it stands in text
// (empty where the reading gives it none, or gives it as part of a
// repetition that began before it).
std::string_view field_text(std::string_view text, std::span<const free_form_target> targets,
                            std::size_t k);

// "FIELD: what is wrong", the field named by names[f.field], the line's text
// being text: for instance `value: "1.2.3" is not a number`, or
// `sd: missing: the line holds 5 values`.
std::string describe(const field_failure& f, std::string_view text,
                     std::span<const std::string_view> names);

}  // namespace quavlet
