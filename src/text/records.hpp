// Records: lines of text, each ended by CR LF on every channel, built from
// layouts of fields, literals and record breaks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quavlet {

// What an item of a layout writes: a field of the next value (real(w,d),
// int(w), the text in full, or the text in a field of w columns), a literal
// text, or the end of a record.
enum class item_kind { real, integer, text_in_full, text_field, literal, record_break };

struct layout_item {
    item_kind kind;
    int width = 0;     // of a field, in columns
    int decimals = 0;  // of a real field: the digits after the point
    std::string_view literal{};
};

namespace layout {
constexpr layout_item real(int w, int d) {
    return {item_kind::real, w, d, {}};
}
constexpr layout_item integer(int w) {
    return {item_kind::integer, w, 0, {}};
}
constexpr layout_item text_in_full() {
    return {item_kind::text_in_full, 0, 0, {}};
}
constexpr layout_item text_field(int w) {
    return {item_kind::text_field, w, 0, {}};
}
constexpr layout_item literal(std::string_view s) {
    return {item_kind::literal, 0, 0, s};
}
constexpr layout_item record_break() {
    return {item_kind::record_break, 0, 0, {}};
}
}  // namespace layout

using field_value = std::variant<double, std::int64_t, std::string_view>;

// Builds the records of one layout and returns them, each ended by CR LF.
// A field with no value left ends the layout there.
std::string format_records(std::span<const layout_item> items, std::span<const field_value> values);

// One blank, the text, CR LF: the free-form line.
std::string free_form_line(std::string_view text);

}  // namespace quavlet
