#include "text/field_failure.hpp"

#include <variant>

#include "text/in_quotes.hpp"

namespace quavlet {

namespace {

// The value that begins at `at`: up to the separator or the end of the text.
std::string_view value_at(std::string_view text, std::size_t at) {
    const std::size_t end = text.find_first_of(" \t,/", at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

std::string count_of_values(std::size_t n) {
    return n == 1 ? std::string("1 value") : std::to_string(n) + " values";
}

}  // namespace

field_failure find_field_failure(std::string_view text, std::span<const free_form_target> targets) {
    field_failure f;
    f.wanted = targets.size();
    // The first field whose reading, with those before it, fails: they all
    // read, so it is the one left without a value.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const free_form_result r = read_free_form(text, targets.first(k + 1));
        if (r.stop == free_form_stop::complete && r.served == static_cast<int>(k + 1)) {
            continue;
        }
        f.field = k;
        f.integer = std::holds_alternative<std::int32_t*>(targets[k]);
        switch (r.stop) {
            case free_form_stop::complete:
                f.why = field_failure::reason::null_value;
                break;
            case free_form_stop::slash:
                f.why = field_failure::reason::slash;
                break;
            case free_form_stop::text_ended:
                f.why = field_failure::reason::missing;
                break;
            case free_form_stop::malformed:
                f.why = field_failure::reason::malformed;
                f.value = value_at(text, r.at);
                break;
        }
        return f;
    }
    return f;
}

std::string describe(const field_failure& f, std::string_view text,
                     std::span<const std::string_view> names) {
    std::string said(f.field < names.size() ? names[f.field] : std::string_view("field"));
    said += ": ";
    switch (f.why) {
        case field_failure::reason::none:
            said += "reads";
            break;
        case field_failure::reason::missing:
            said += "missing: the line holds ";
            if (f.field == 0) {
                said += "no value";
                if (text.find_first_not_of(' ') != std::string_view::npos) {
                    said += ", only " + in_quotes(text);
                }
            } else {
                said += count_of_values(f.field);
            }
            said += ", " + std::to_string(f.wanted) + " expected";
            break;
        case field_failure::reason::malformed:
            said += in_quotes(f.value);
            said += f.integer ? " is not an integer" : " is not a number";
            break;
        case field_failure::reason::null_value:
            said += "left empty by a comma";
            break;
        case field_failure::reason::slash:
            said += "missing: a slash ends the line before it";
            break;
    }
    return said;
}

}  // namespace quavlet
