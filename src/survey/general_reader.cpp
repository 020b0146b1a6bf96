#include "survey/general_reader.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "survey/data_collector.hpp"
#include "survey/general_sources.hpp"
#include "survey/reader_endings.hpp"

namespace quavlet {

namespace {

namespace L = layout;

constexpr std::array read_error{
    L::record_break(), L::text_in_full(), L::record_break(), L::literal("Error reading data file."),
    L::record_break(), L::text_in_full(),
};

// The values of a data line, as standard error names them.
constexpr std::array<std::string_view, 6> field_names{
    "position of A", "position of B", "position of M", "position of N", "value", "sd",
};

[[noreturn]] void stop_ip_type_error(const observation_file& file, std::string_view shown,
                                     std::string said) {
    static constexpr std::array items{
        L::record_break(), L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(), L::text_in_full(),
        L::record_break(), L::text_in_full(),
    };
    stop_line_error(items, shown, file.name, std::move(said));
}

// The shortest data line a file is likely to hold, with its line end: the
// storage for the data is reserved for the file's size divided by it. Files
// of shorter lines are read all the same, the storage growing as they go.
constexpr std::size_t short_line = 16;

}  // namespace

file_counts read_general_layout(survey_data& s, const observation_file& file) {
    general_layout& lines = s.layout.emplace<general_layout>();
    reserve_if_possible(file.input.size_hint() / short_line, lines.a, lines.b, lines.m, lines.n,
                        s.dobs);
    const std::array<electrode_ids*, 4> electrodes{&lines.a, &lines.b, &lines.m, &lines.n};
    data_collector data(s, file,
                        {electrodes, read_error, field_names,
                         "; the line after an IPTYPE line is always a data line"});
    data.add_note(keyword_note(s.title));
    std::int32_t ip_type = 0;
    data_line line;
    while (next_data_line(file, line)) {
        const ip_type_step step = take_ip_type(file, line, ip_type);
        if (step.what == ip_type_step::kind::unreadable) {
            stop_line_error(read_error, line.shown(), file.name,
                            data.located(line.number, why_ip_type_unread(line)));
        }
        if (ip_type != 0) {
            stop_ip_type_error(file, line.shown(),
                               data.located(step.line, why_ip_type_refused(ip_type)));
        }
        if (step.what == ip_type_step::kind::file_ended) {
            // What stands in for the data line, the IP-type line or a comment
            // or blank line after it, never reads as one.
            stop_line_error(
                read_error, line.shown(), file.name,
                data.located(file.input.line_number(),
                             "the file ends after the IPTYPE line on line " +
                                 std::to_string(step.line) + ", where a data line must follow"));
        }
        data.take(line);
    }
    data.finish();
    lines.x_ranks = rank_positions(s.positions.x);
    s.ncur = count_sources(lines);
    return {s.ndat(),
            data.located(file.input.line_number(), "no data line follows the first line"),
            {},
            data.notes()};
}

}  // namespace quavlet
