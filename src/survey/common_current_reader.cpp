#include "survey/common_current_reader.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "survey/data_collector.hpp"
#include "survey/reader_endings.hpp"
#include "text/field_failure.hpp"
#include "text/free_form.hpp"

namespace quavlet {

namespace {

namespace L = layout;

// Both read errors: the echoed line, then the message and the name on one line.
constexpr std::array read_error{
    L::record_break(), L::text_in_full(),
    L::record_break(), L::literal("Error reading data file: "),
    L::text_in_full(),
};

[[noreturn]] void stop_ip_type_error(const observation_file& file, std::string said) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(),
        L::text_in_full(),
    };
    const std::array<field_value, 1> values{file.name};
    stop_reader_error(items, values, std::move(said));
}

// The shortest datum line a file is likely to hold, with its line end: the
// storage for the data is reserved for the file's size divided by it. Files
// of shorter lines are read all the same, the storage growing as they go.
constexpr std::size_t short_line = 12;

// The values of the lines, as standard error names them.
constexpr std::array<std::string_view, 1> count_name{"count of sources"};
constexpr std::array<std::string_view, 3> header_x{"position of A", "position of B",
                                                   "count of receivers"};
constexpr std::array<std::string_view, 5> header_xz{"x of A", "z of A", "x of B", "z of B",
                                                    "count of receivers"};
constexpr std::array<std::string_view, 4> datum_x{"position of M", "position of N", "value", "sd"};
constexpr std::array<std::string_view, 6> datum_xz{"x of M", "z of M", "x of N",
                                                   "z of N", "value",  "sd"};

// A source's header: the positions of A and B and the number of its data, in
// the order of the location mode; z stays 0 with x only.
struct header {
    double xa = 0, za = 0, xb = 0, zb = 0;
    std::int32_t count = 0;

    bool read(std::string_view text, bool loc_xz) {
        const std::array<free_form_target, 5> with_z{&xa, &za, &xb, &zb, &count};
        const std::array<free_form_target, 3> x_only{&xa, &xb, &count};
        return loc_xz ? read_all(text, with_z) : read_all(text, x_only);
    }
};

// Why a header line does not read in the location mode, and whether it
// would in the other.
std::string why_header_unread(std::string_view text, bool loc_xz) {
    header h;
    const std::array<free_form_target, 5> with_z{&h.xa, &h.za, &h.xb, &h.zb, &h.count};
    const std::array<free_form_target, 3> x_only{&h.xa, &h.xb, &h.count};
    std::string why = loc_xz ? describe(find_field_failure(text, with_z), text, header_xz)
                             : describe(find_field_failure(text, x_only), text, header_x);
    if (h.read(text, !loc_xz)) {
        why += loc_xz ? "; the line reads as a header with LOC_X"
                      : "; the line reads as a header with LOC_XZ";
    }
    return why;
}

// With LOC_X, a first header that holds exactly the five values of a header
// with LOC_XZ: the file is likely one of x and z positions.
std::string header_note(std::string_view text, std::int64_t number, bool loc_xz) {
    std::array<double, 6> values{};
    header h;
    if (loc_xz || !h.read(text, true) || read_leading_reals(text, values) != 5) {
        return {};
    }
    return "; the header on line " + std::to_string(number) +
           " holds 5 values, as a header does with LOC_XZ";
}

// A line whose positions and value read as a datum's do in the location mode.
bool reads_as_datum(std::string_view text, bool loc_xz) {
    std::array<double, 5> values{};
    const std::size_t wanted = loc_xz ? 5 : 3;
    return read_leading_reals(text, std::span(values).first(wanted)) == wanted;
}

// A line that holds a header, and no more values than one.
bool reads_as_header(std::string_view text, bool loc_xz) {
    std::array<double, 6> values{};
    header h;
    return h.read(text, loc_xz) && read_leading_reals(text, values) == (loc_xz ? 5u : 3u);
}

void store_source(common_current_layout& cc, data_collector& data, const header& h) {
    source added{0, 0, h.count};
    if (!data.number_electrode(h.xa, h.za, added.a) ||
        !data.number_electrode(h.xb, h.zb, added.b)) {
        return;
    }
    data.stored(storage_failure::electrodes, [&] { cc.sources.push_back(added); });
}

// The source at index j (from 0), as messages name it.
std::string source_name(std::int32_t j) {
    return "source " + std::to_string(j + 1);
}

std::string ordinal_of(std::int64_t k, std::int64_t n) {
    return std::to_string(k) + " of the " + std::to_string(n);
}

}  // namespace

file_counts read_common_current_layout(survey_data& s, const observation_file& file) {
    common_current_layout& cc = s.layout.emplace<common_current_layout>();
    const std::span<const std::string_view> datum_names =
        s.loc_xz ? std::span<const std::string_view>(datum_xz) : datum_x;
    const std::array<electrode_ids*, 2> electrodes{&cc.m, &cc.n};
    data_collector data(
        s, file,
        {electrodes, read_error, datum_names, "; an IPTYPE line stands only before a header"});
    const auto stop_here = [&](const data_line& line, std::int64_t number, std::string what) {
        stop_line_error(read_error, line.shown(), file.name, data.located(number, what));
    };
    const auto stop_at_end = [&](const data_line& line, std::string what) {
        stop_here(line, file.input.line_number(), "the file ends before " + what);
    };
    data_line line;
    if (!next_data_line(file, line)) {
        stop_at_end(line, "the count of sources");
    }
    const std::int64_t count_line = line.number;
    {
        const std::array<free_form_target, 1> target{&s.ncur};
        if (!read_all(line.text, target)) {
            std::string why =
                describe(find_field_failure(line.text, target), line.text, count_name);
            if (line.cut()) {
                why += cut_note;
            }
            stop_here(line, line.number, why);
        }
    }
    reserve_if_possible(file.input.size_hint() / short_line, cc.m, cc.n, s.dobs);
    std::int32_t ip_type = 0;
    std::int64_t announced = 0;
    std::int64_t first_header_line = 0;
    std::string miscounted;  // the first source that announces fewer than no data
    std::int64_t miscounted_line = 0;
    header h;
    // The header of the source before the one read: its line and its count.
    std::int64_t header_line = 0;
    std::int32_t header_count = 0;
    for (std::int32_t j = 0; j < s.ncur; ++j) {
        if (!next_data_line(file, line)) {
            stop_at_end(line, "the header of " + source_name(j) + " of the " +
                                  std::to_string(s.ncur) + " that line " +
                                  std::to_string(count_line) + " announces");
        }
        const ip_type_step step = take_ip_type(file, line, ip_type);
        if (step.what == ip_type_step::kind::unreadable) {
            stop_here(line, line.number, why_ip_type_unread(line));
        }
        if (ip_type != 0) {
            stop_ip_type_error(file, data.located(step.line, why_ip_type_refused(ip_type)));
        }
        if (step.what == ip_type_step::kind::file_ended) {
            // What stands in for the header, the IP-type line or a comment or
            // blank line after it, never reads as one.
            stop_at_end(line, "the header of " + source_name(j) +
                                  ", which must follow the IPTYPE line on line " +
                                  std::to_string(step.line));
        }
        if (!h.read(line.text, s.loc_xz)) {
            std::string why = why_header_unread(line.text, s.loc_xz);
            if (line.is_ip_type()) {
                why += "; the line after an IPTYPE line is always a header";
            } else if (j > 0 && reads_as_datum(line.text, s.loc_xz)) {
                // The source before may announce fewer data than it lists, or
                // more, its data then taking in the header after them.
                why += "; it reads as a datum: " + source_name(j - 1) + " announces " +
                       std::to_string(header_count) + " data on line " +
                       std::to_string(header_line) + ", so this line is taken for the header of " +
                       source_name(j);
            }
            if (line.cut()) {
                why += cut_note;
            }
            stop_here(line, line.number, why);
        }
        if (j == 0) {
            first_header_line = line.number;
            data.add_note(header_note(line.text, line.number, s.loc_xz));
        }
        if (h.count < 0 && miscounted.empty()) {
            miscounted = "count of receivers: " + source_name(j) + " announces " +
                         std::to_string(h.count) + " data";
            miscounted_line = line.number;
        }
        header_line = line.number;
        header_count = h.count;
        announced += h.count;
        store_source(cc, data, h);
        const auto datum = [&](std::int32_t k) {
            return "datum " + ordinal_of(k + 1, h.count) + " that " + source_name(j) +
                   " announces on line " + std::to_string(header_line);
        };
        for (std::int32_t k = 0; k < h.count; ++k) {
            if (!next_data_line(file, line)) {
                stop_at_end(line, datum(k));
            }
            // Where a later source's header may have been taken in.
            if (data.take(line) && j + 1 < s.ncur && reads_as_header(line.text, s.loc_xz)) {
                data.explain_held_failure("; it reads as a header: it is taken for " + datum(k));
            }
        }
    }
    data.finish();
    file_counts counts;
    counts.announced = announced;
    counts.notes = data.notes();
    counts.no_data =
        s.ncur < 1
            ? data.located(count_line,
                           "count of sources: " + std::to_string(s.ncur) + ", expected 1 or more")
            : data.located(first_header_line,
                           "no source announces a datum: every count of receivers is 0 or less");
    if (!miscounted.empty()) {
        miscounted += "; the sources announce " + std::to_string(announced) +
                      " data in all, and the file holds " + std::to_string(s.ndat());
        counts.miscounted = data.located(miscounted_line, miscounted);
    }
    return counts;
}

}  // namespace quavlet
