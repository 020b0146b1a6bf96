/*
 * Words the messages about unusable input and ends the run with them. The text builders return
 * strings that a caller can extend, while the stop functions pair fixed report records with such a
 * string and hand both to stop_run_with_message. The endings for bad lines pass through
 * stop_reader_error, which sets their kind to malformed data.
 */
#include "survey/reader_endings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "text/in_quotes.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace L = layout;

// Gives, for example, "quavlet: survey.txt:7: " and then what. The name has its controls escaped
// here but what is added unchanged, so a caller quoting file content must escape it first.
std::string located(std::string_view name, std::int64_t line, std::string_view what) {
    std::string said = "quavlet: ";
    said += controls_escaped(name);
    said += ':';
    said += std::to_string(line);
    said += ": ";
    said += what;
    return said;
}

std::string located_note(std::string_view name, std::int64_t line, std::string_view what) {
    return located(name, line, "note: " + std::string(what));
}

// Returns a clause starting with "; " for appending to a message, or an empty string when there is
// nothing to say.
std::string keyword_note(std::string_view title) {
    std::string_view rest = title;
    const bool marked = rest.starts_with(byte_order_mark);
    if (marked) {
        rest.remove_prefix(byte_order_mark.size());
    }
    const std::size_t first = rest.find_first_not_of(" \t");
    // A title of blanks alone finds no position; the whole rest is then dropped, because
    // remove_prefix must not be given npos.
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
    // The size test must come first, as std::equal reads as many characters from rest as the
    // keyword has. Only that prefix is compared, so a keyword in mixed case or followed by more
    // text also matches. The cast keeps bytes above 127 from reaching toupper as negative values.
    const bool looks_like =
        rest.size() >= layout_keyword.size() &&
        std::equal(layout_keyword.begin(), layout_keyword.end(), rest.begin(),
                   [](char k, char c) { return k == std::toupper(static_cast<unsigned char>(c)); });
    if (!looks_like || title == layout_keyword) {
        return {};
    }
    std::string note = "; line 1 holds " + in_quotes(title);
    if (marked) {
        note += ", a byte-order mark and then " + in_quotes(title.substr(byte_order_mark.size()));
    }
    return note + ", not the layout keyword \"" + std::string(layout_keyword) +
           "\" alone in upper case, so the file is read in the general layout";
}

void stop_reader_error(std::span<const layout_item> items, std::span<const field_value> values,
                       std::string said) {
    stop_run_with_message(end_kind::malformed_data, format_records(items, values), std::move(said));
}

// The items must hold two text items, the first for the shown line and the second for the file
// name, since values are taken in that order.
void stop_line_error(std::span<const layout_item> items, std::string_view shown,
                     std::string_view name, std::string said) {
    const std::array<field_value, 2> values{shown, name};
    stop_reader_error(items, values, std::move(said));
}

void stop_sd_error(std::string_view shown, std::string_view name, std::string said) {
    static constexpr std::array items{
        L::record_break(), L::text_in_full(),
        L::record_break(), L::literal("Standard deviation must be greater than zero."),
        L::record_break(), L::text_in_full(),
    };
    stop_line_error(items, shown, name, std::move(said));
}

void stop_file_not_found(std::string_view what, std::string_view name, std::string said) {
    static constexpr std::array items{
        L::record_break(), L::literal(" ERROR: "),
        L::text_in_full(), L::literal(" file not found: "),
        L::text_in_full(),
    };
    const std::array<field_value, 2> values{what, name};
    stop_run_with_message(end_kind::input_not_found, format_records(items, values),
                          std::move(said));
}

namespace {

std::string no_storage_report(std::string_view what, std::string_view name) {
    std::string said = "quavlet: not enough memory for ";
    said += what;
    said += " while reading: ";
    said += controls_escaped(name);
    return said;
}

}  // namespace

// Writes the error records along with the message, whereas stop_no_storage gives the same message
// with no records.
void stop_out_of_memory_message(std::string_view what, std::string_view name) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("ERROR: Not enough memory, program terminated!"),
        L::record_break(),
    };
    stop_run_with_message(end_kind::out_of_memory, format_records(items, {}),
                          no_storage_report(what, name));
}

void stop_no_storage(std::string_view what, std::string_view name) {
    stop_run_with_message(end_kind::out_of_memory, {}, no_storage_report(what, name));
}

}  // namespace quavlet
