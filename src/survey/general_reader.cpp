#include "survey/general_reader.hpp"

#include <array>
#include <cstdint>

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

[[noreturn]] void stop_ip_type_error(const observation_file& file, std::string_view shown) {
    static constexpr std::array items{
        L::record_break(), L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(), L::text_in_full(),
        L::record_break(), L::text_in_full(),
    };
    stop_line_error(items, shown, file.name);
}

// The shortest data line a file is likely to hold, with its line end: the
// storage for the data is reserved for the file's size divided by it. Files
// of shorter lines are read all the same, the storage growing as they go.
constexpr std::size_t short_line = 16;

}  // namespace

void read_general_layout(survey_data& s, const observation_file& file) {
    general_layout& lines = s.layout.emplace<general_layout>();
    reserve_if_possible(file.input.size_hint() / short_line, lines.a, lines.b, lines.m, lines.n,
                        s.dobs);
    const std::array<electrode_ids*, 4> electrodes{&lines.a, &lines.b, &lines.m, &lines.n};
    data_collector data(s, file, {electrodes, read_error});
    std::int32_t ip_type = 0;
    data_line line;
    while (next_data_line(file, line)) {
        if (!take_ip_type(file, line, ip_type)) {
            stop_line_error(read_error, line.shown(), file.name);
        }
        if (ip_type != 0) {
            stop_ip_type_error(file, line.shown());
        }
        data.take(line);
    }
    data.finish();
    lines.x_ranks = rank_positions(s.positions.x);
    s.ncur = count_sources(lines);
}

}  // namespace quavlet
