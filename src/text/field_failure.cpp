/*
 * Explains why a line does not fill its targets by running read_free_form over longer and longer
 * prefixes of them, until one reading stops short or leaves its last target empty.
 * find_field_failure records that target and the cause, and describe turns the record into a
 * sentence. field_text compares two such readings to cut out the text of one value. The views
 * returned point into the caller's text, which must outlive them.
 */
#include "text/field_failure.hpp"

#include <variant>

#include "text/in_quotes.hpp"
#include "text/number_scan.hpp"

namespace quavlet {

namespace {

// The value that begins at `at`: up to the separator or the end of the text.
std::string_view value_at(std::string_view text, std::size_t at) {
    const std::size_t end = text.find_first_of(" \t,/", at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// The repetition that ends before `at`, as it stands: r* gives r null values.
std::string_view repetition_before(std::string_view text, std::size_t at) {
    const std::size_t begin = text.find_last_of(" \t,/", at == 0 ? 0 : at - 1);
    // With no separator before it, the repetition starts the text.
    const std::size_t first = begin == std::string_view::npos ? 0 : begin + 1;
    return text.substr(first, at - first);
}

// A value of the form of its kind that does not fit it: an integer beyond 32
// bits, a real beyond the largest 64-bit real.
bool out_of_range(std::string_view value, bool integer) {
    // Meaningful only once the reading has refused the value, since a value that fits passes these
    // tests too. For an integer, 99999999999 is out of range, while 12x or a lone sign stays
    // malformed.
    if (integer) {
        const std::string_view digits =
            value.starts_with('+') || value.starts_with('-') ? value.substr(1) : value;
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    }
    scanned_real real{};
    std::uint8_t after = 0;
    const char* const last = value.data() + value.size();
    return scan_real_parts(value.data(), last, real_char_kinds, real, after) == last &&
           real.digits > 0;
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
        // The first k targets were all served in the round before, so a shortfall here belongs to
        // target k. Complete alone is not enough, as a null value completes too: "1,,3" with two
        // targets gives served = 1.
        const free_form_result r = read_free_form(text, targets.first(k + 1));
        if (r.stop == free_form_stop::complete && r.served == static_cast<int>(k + 1)) {
            continue;
        }
        f.field = k;
        f.integer = std::holds_alternative<std::int32_t*>(targets[k]);
        switch (r.stop) {
            // The reading stops just after what left the field empty, so the character before r.at
            // tells the causes apart: the second comma in "1,,3", the star in "2*,5".
            case free_form_stop::complete:
                // Left empty by the last separator read: a comma, or the star
                // of a repetition of no value.
                if (r.at > 0 && text[r.at - 1] == '*') {
                    f.why = field_failure::reason::repeated_null;
                    f.value = repetition_before(text, r.at);
                } else {
                    f.why = field_failure::reason::null_value;
                }
                break;
            case free_form_stop::slash:
                f.why = field_failure::reason::slash;
                break;
            case free_form_stop::text_ended:
                f.why = field_failure::reason::missing;
                break;
            case free_form_stop::malformed:
                // r.at is where the refused value begins, so a repetition such as 3*x is quoted
                // whole.
                f.value = value_at(text, r.at);
                f.why = out_of_range(f.value, f.integer) ? field_failure::reason::out_of_range
                                                         : field_failure::reason::malformed;
                break;
        }
        return f;
    }
    return f;
}

std::string_view field_text(std::string_view text, std::span<const free_form_target> targets,
                            std::size_t k) {
    if (k >= targets.size()) {
        return {};
    }
    const free_form_result before = read_free_form(text, targets.first(k));
    const free_form_result with = read_free_form(text, targets.first(k + 1));
    // Both readings end at the same place when a repetition begun earlier serves target k: "3*7"
    // stops at 3 for one target and for two.
    if (with.stop != free_form_stop::complete || with.at <= before.at) {
        return {};
    }
    std::string_view between = text.substr(before.at, with.at - before.at);
    // Between the two stops lie the value and the separators around it: for "1.5, 2.5" and k = 1
    // they are 3 and 8, and ", 2.5" is cut to "2.5".
    const std::size_t first = between.find_first_not_of(" \t,");
    if (first == std::string_view::npos) {
        return {};
    }
    between.remove_prefix(first);
    return between.substr(0, between.find_last_not_of(" \t,") + 1);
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
                // A comma or a slash before field 0 gives another reason, so a text quoted here
                // holds a tab.
                if (text.find_first_not_of(' ') != std::string_view::npos) {
                    said += ", only " + in_quotes(text);
                }
            } else {
                // The fields before the first failure all have values, so its index is also their
                // count.
                said += count_of_values(f.field);
            }
            said += ", " + std::to_string(f.wanted) + " expected";
            break;
        case field_failure::reason::malformed:
            said += in_quotes(f.value);
            said += f.integer ? " is not an integer" : " is not a number";
            break;
        case field_failure::reason::out_of_range:
            said += in_quotes(f.value);
            said += f.integer ? " is out of range: an integer from -2147483648 to 2147483647 "
                                "was expected"
                              : " is too large for a 64-bit real";
            break;
        case field_failure::reason::null_value:
            said += "left empty by a comma";
            break;
        case field_failure::reason::repeated_null:
            said += "left empty by " + in_quotes(f.value) + ", a repetition of no value";
            break;
        case field_failure::reason::slash:
            said += "missing: a slash ends the line before it";
            break;
    }
    return said;
}

}  // namespace quavlet
