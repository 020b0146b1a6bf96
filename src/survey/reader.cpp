#include "survey/reader.hpp"

#include <array>
#include <cstring>

#include "driver/run_end.hpp"
#include "survey/common_current_reader.hpp"
#include "survey/general_reader.hpp"

namespace quavlet {

namespace {

namespace L = layout;

constexpr std::string_view layout_keyword = "COMMON_CURRENT";

void write_summary(const survey_data& s, std::string_view name) {
    if (channels.run_log == nullptr) {
        return;
    }
    static constexpr std::array items{
        L::literal("data"), L::literal(" were read from: "),
        L::text(),          L::record_break(),
        L::text(30),        L::integer(5),
        L::record_break(),  L::text(30),
        L::integer(5),
    };
    const std::array<field_value, 5> values{
        name,
        std::string_view("# of current locations:"),
        std::int64_t{s.ncur},
        std::string_view("             # of data:"),
        std::int64_t{s.ndat},
    };
    write_record(channels.run_log, items, values, "run log");
}

[[noreturn]] void stop_z_locations(std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::literal("The Z locations in the data file can only be used with the"),
        L::record_break(), L::literal("common current format."),
        L::record_break(), L::text(),
    };
    const std::array<field_value, 1> values{name};
    stop_reader_error(items, values);
}

[[noreturn]] void stop_no_data(std::string_view name) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("Error: there is no data."),
        L::record_break(),
        L::text(),
    };
    const std::array<field_value, 1> values{name};
    stop_reader_error(items, values);
}

// idat_idx(k) is the number of the first datum of source k, idat_idx(ncur+1)
// one past the last. The counts are summed in 64 bits, so a negative count can
// neither wrap around nor be cancelled by an overflow: the total matches ndat
// only when every count is 0 or more, and then every entry fits 32 bits.
void build_index(survey_data& s, std::string_view name) {
    const auto sources = static_cast<std::size_t>(s.ncur);
    create_array(s.idat_idx, sources + 1, "idat_idx", name);
    std::int64_t total = 1;
    for (const std::int32_t count : s.ndat_cur) {
        total += count;
    }
    if (total - 1 != s.ndat) {
        stop_run_with_message("idat_idx(ncur+1)-1 /= ndat", exit_status::data_error);
    }
    std::int32_t next = 1;
    for (std::size_t k = 0; k < sources; ++k) {
        s.idat_idx[k] = next;
        next += s.ndat_cur[k];
    }
    s.idat_idx[sources] = next;
}

}  // namespace

void write_reader_message(std::span<const layout_item> items, std::span<const field_value> values) {
    write_record(channels.out, items, values, "standard output");
    std::fflush(channels.out);
    if (channels.run_log != nullptr) {
        write_record(channels.run_log, items, values, "run log");
    }
}

void stop_reader_error(std::span<const layout_item> items, std::span<const field_value> values) {
    write_reader_message(items, values);
    stop_run(exit_status::data_error);
}

void stop_file_not_found(std::string_view what, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::literal(" ERROR: "), L::text(), L::literal(" file not found: "),
        L::text(),
    };
    const std::array<field_value, 2> values{what, name};
    write_reader_message(items, values);
    stop_run(exit_status::no_input);
}

void stop_out_of_memory() {
    static constexpr std::array items{
        L::record_break(),
        L::literal("ERROR: Not enough memory, program terminated!"),
        L::record_break(),
    };
    write_reader_message(items, {});
    stop_run(exit_status::out_of_memory);
}

void stop_no_storage(std::string_view what, std::string_view name) {
    std::string failure = "not enough memory for ";
    failure += what;
    failure += " while reading";
    stop_fatal(failure, name, "", exit_status::out_of_memory);
}

void stop_read_again_failed(std::string_view name) {
    stop_fatal("cannot read input file", name, "a line read in the first pass cannot be read again",
               exit_status::io_error);
}

void read_observations(survey_data& s, const std::string& file_name, bool loc_xz) {
    const std::string_view name = trimmed(file_name);
    s.loc_xz = loc_xz;

    input_file file;
    if (open_input(file, std::string(name)) != 0) {
        stop_file_not_found("data location", name);
    }

    const int status = read_line(file, s.title);
    if (status != 0) {
        stop_fatal("cannot read the first line of input file", name,
                   status < 0 ? "the file has no line" : std::strerror(status),
                   exit_status::io_error);
    }
    s.common_current =
        blank_padded_equal(std::string_view(s.title.data(), s.title.size()), layout_keyword);
    if (!s.common_current && s.loc_xz) {
        stop_z_locations(name);
    }

    if (const int error = rewind_input(file); error != 0) {
        stop_fatal("cannot rewind input file", name, std::strerror(error), exit_status::io_error);
    }
    s.ndat = 0;
    if (s.common_current) {
        read_common_current_layout(s, file, name);
    } else {
        read_general_layout(s, file, name);
    }
    close_input(file);

    write_summary(s, name);
    if (s.ndat < 1 || s.ncur < 1) {
        stop_no_data(name);
    }
    build_index(s, name);
}

}  // namespace quavlet
