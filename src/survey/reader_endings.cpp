#include "survey/reader_endings.hpp"

#include <array>
#include <string>

#include "text/run_end.hpp"

namespace quavlet {

namespace L = layout;

void stop_reader_error(std::span<const layout_item> items, std::span<const field_value> values) {
    stop_run_with_message(end_kind::malformed_data, format_records(items, values));
}

void stop_line_error(std::span<const layout_item> items, std::string_view shown,
                     std::string_view name) {
    const std::array<field_value, 2> values{shown, name};
    stop_reader_error(items, values);
}

void stop_sd_error(std::string_view shown, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::text_in_full(),
        L::record_break(), L::literal("Standard deviation must be greater than zero."),
        L::record_break(), L::text_in_full(),
    };
    stop_line_error(items, shown, name);
}

void stop_file_not_found(std::string_view what, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::literal(" ERROR: "),
        L::text_in_full(), L::literal(" file not found: "),
        L::text_in_full(),
    };
    const std::array<field_value, 2> values{what, name};
    stop_run_with_message(end_kind::input_not_found, format_records(items, values));
}

void stop_out_of_memory_message() {
    static constexpr std::array items{
        L::record_break(),
        L::literal("ERROR: Not enough memory, program terminated!"),
        L::record_break(),
    };
    stop_run_with_message(end_kind::out_of_memory, format_records(items, {}));
}

void stop_no_storage(std::string_view what, std::string_view name) {
    std::string failure = "not enough memory for ";
    failure += what;
    failure += " while reading";
    stop_run_with_report(end_kind::out_of_memory, failure, name, "");
}

}  // namespace quavlet
