#include "survey/reader_endings.hpp"

#include <array>
#include <string>

#include "text/run_end.hpp"

namespace quavlet {

namespace L = layout;

void write_reader_message(const run_channels& channels, std::span<const layout_item> items,
                          std::span<const field_value> values) {
    write_record(channels.out, items, values, "standard output");
    std::fflush(channels.out);
    if (channels.run_log != nullptr) {
        write_record(channels.run_log, items, values, "run log");
    }
}

void stop_reader_error(const run_channels& channels, std::span<const layout_item> items,
                       std::span<const field_value> values) {
    write_reader_message(channels, items, values);
    stop_run(exit_status::data_error);
}

void stop_file_not_found(const run_channels& channels, std::string_view what,
                         std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::literal(" ERROR: "), L::text(), L::literal(" file not found: "),
        L::text(),
    };
    const std::array<field_value, 2> values{what, name};
    write_reader_message(channels, items, values);
    stop_run(exit_status::no_input);
}

void stop_out_of_memory(const run_channels& channels) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("ERROR: Not enough memory, program terminated!"),
        L::record_break(),
    };
    write_reader_message(channels, items, {});
    stop_run(exit_status::out_of_memory);
}

void stop_no_storage(std::string_view what, std::string_view name) {
    std::string failure = "not enough memory for ";
    failure += what;
    failure += " while reading";
    stop_fatal(failure, name, "", exit_status::out_of_memory);
}

void held_storage_failure::stop_if_failed(const run_channels& channels,
                                          std::string_view name) const {
    if (!failed) {
        return;
    }
    if (first_arrays) {
        stop_out_of_memory(channels);
    }
    stop_no_storage(what, name);
}

}  // namespace quavlet
