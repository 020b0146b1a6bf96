/*
 * Turns a layout and a list of values into CR LF-ended text by walking the layout once, with each
 * field item taking the next value in order and appending to one growing string.
 */
#include "text/records.hpp"

#include "text/fields.hpp"
#include "text/real_field.hpp"

namespace quavlet {

std::string format_records(std::span<const layout_item> items,
                           std::span<const field_value> values) {
    std::string records;
    std::size_t next = 0;
    for (const layout_item& item : items) {
        const bool is_field = item.kind == item_kind::real || item.kind == item_kind::integer ||
                              item.kind == item_kind::text_in_full ||
                              item.kind == item_kind::text_field;
        // Literals and record breaks need no value, so those after the last value are still
        // written: real, literal, real with one value gives the field, the literal and the closing
        // CR LF.
        if (is_field && next == values.size()) {
            break;  // no value left: the record ends here
        }
        switch (item.kind) {
            case item_kind::real: {
                const std::size_t at = records.size();
                // Grow first, then take data(): resize may move the buffer, so the place is kept
                // as an offset.
                records.resize(at + static_cast<std::size_t>(item.width));
                // std::get throws std::bad_variant_access when the value's type does not match the
                // item.
                render_real(records.data() + at, std::get<double>(values[next++]), item.width,
                            item.decimals);
                break;
            }
            case item_kind::integer: {
                const std::size_t at = records.size();
                records.resize(at + static_cast<std::size_t>(item.width));
                render_int(records.data() + at, std::get<std::int64_t>(values[next++]), item.width);
                break;
            }
            case item_kind::text_in_full:
                records += std::get<std::string_view>(values[next++]);
                break;
            case item_kind::text_field:
                records += render_text(std::get<std::string_view>(values[next++]), item.width);
                break;
            case item_kind::literal:
                records += item.literal;
                break;
            case item_kind::record_break:
                records += "\r\n";
                break;
        }
    }
    // Added unconditionally, so a layout ending in a record break yields an extra empty record.
    records += "\r\n";
    return records;
}

std::string free_form_line(std::string_view text) {
    std::string record = " ";
    record += text;
    record += "\r\n";
    return record;
}

}  // namespace quavlet
