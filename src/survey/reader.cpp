#include "survey/reader.hpp"

#include <array>
#include <cstring>
#include <memory>

#include "survey/common_current_reader.hpp"
#include "survey/data_lines.hpp"
#include "survey/general_reader.hpp"
#include "survey/reader_endings.hpp"
#include "text/fixed_text.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

namespace L = layout;

constexpr std::string_view layout_keyword = "COMMON_CURRENT";

void write_summary(const survey_data& s, std::string_view name, const run_channels& channels) {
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

[[noreturn]] void stop_z_locations(std::string_view name, const run_channels& channels) {
    static constexpr std::array items{
        L::record_break(), L::literal("The Z locations in the data file can only be used with the"),
        L::record_break(), L::literal("common current format."),
        L::record_break(), L::text(),
    };
    const std::array<field_value, 1> values{name};
    stop_reader_error(channels, items, values);
}

[[noreturn]] void stop_no_data(std::string_view name, const run_channels& channels) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("Error: there is no data."),
        L::record_break(),
        L::text(),
    };
    const std::array<field_value, 1> values{name};
    stop_reader_error(channels, items, values);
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

void read_observations(survey_data& s, const std::string& file_name, bool loc_xz,
                       const run_channels& channels) {
    std::unique_ptr<byte_source> source;
    if (!open_input_source(file_name, source).is_done()) {
        stop_file_not_found(channels, "data location", file_name);
    }
    line_input input(std::move(source));
    read_observations(s, input, file_name, loc_xz, channels);
}

void read_observations(survey_data& s, line_input& input, std::string_view name, bool loc_xz,
                       const run_channels& channels) {
    s.loc_xz = loc_xz;
    const input_outcome first = input.read_line(s.title);
    if (!first.is_done()) {
        stop_fatal("cannot read the first line of input file", name,
                   first.is_end() ? "the file has no line" : std::strerror(first.error),
                   exit_status::io_error);
    }
    s.common_current =
        blank_padded_equal(std::string_view(s.title.data(), s.title.size()), layout_keyword);
    if (!s.common_current && s.loc_xz) {
        stop_z_locations(name, channels);
    }

    s.ndat = 0;
    const observation_file file{input, name, channels};
    if (s.common_current) {
        read_common_current_layout(s, file);
    } else {
        read_general_layout(s, file);
    }

    write_summary(s, name, channels);
    if (s.ndat < 1 || s.ncur < 1) {
        stop_no_data(name, channels);
    }
    build_index(s, name);
}

}  // namespace quavlet
