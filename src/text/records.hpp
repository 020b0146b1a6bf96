// Records: lines of text, each ended by CR LF on every channel, built from
// layouts of fields, literals and record breaks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quavlet {

enum class item_kind { real, integer, text, text_w, literal, record_break };

struct layout_item {
    item_kind kind;
    int w = 0;
    int d = 0;
    std::string_view literal{};
};

namespace layout {
constexpr layout_item real(int w, int d) {
    return {item_kind::real, w, d, {}};
}
constexpr layout_item integer(int w) {
    return {item_kind::integer, w, 0, {}};
}
constexpr layout_item text() {
    return {item_kind::text, 0, 0, {}};
}
constexpr layout_item text(int w) {
    return {item_kind::text_w, w, 0, {}};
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
