#include "survey/common_current_reader.hpp"

#include <array>
#include <cstdint>

#include "survey/data_collector.hpp"
#include "survey/reader_endings.hpp"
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

[[noreturn]] void stop_ip_type_error(const observation_file& file) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(),
        L::text_in_full(),
    };
    const std::array<field_value, 1> values{file.name};
    stop_reader_error(items, values);
}

// The shortest datum line a file is likely to hold, with its line end: the
// storage for the data is reserved for the file's size divided by it. Files
// of shorter lines are read all the same, the storage growing as they go.
constexpr std::size_t short_line = 12;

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

void store_source(common_current_layout& cc, data_collector& data, const header& h) {
    source added{0, 0, h.count};
    if (!data.number_electrode(h.xa, h.za, added.a) ||
        !data.number_electrode(h.xb, h.zb, added.b)) {
        return;
    }
    data.stored(storage_failure::electrodes, [&] { cc.sources.push_back(added); });
}

}  // namespace

std::int64_t read_common_current_layout(survey_data& s, const observation_file& file) {
    common_current_layout& cc = s.layout.emplace<common_current_layout>();
    data_line line;
    {
        const std::array<free_form_target, 1> target{&s.ncur};
        if (!next_data_line(file, line) || !read_all(line.text, target)) {
            stop_line_error(read_error, line.shown(), file.name);
        }
    }
    reserve_if_possible(file.input.size_hint() / short_line, cc.m, cc.n, s.dobs);
    const std::array<electrode_ids*, 2> electrodes{&cc.m, &cc.n};
    data_collector data(s, file, {electrodes, read_error});
    std::int32_t ip_type = 0;
    std::int64_t announced = 0;
    header h;
    for (std::int32_t j = 0; j < s.ncur; ++j) {
        if (!next_data_line(file, line) || !take_ip_type(file, line, ip_type)) {
            stop_line_error(read_error, line.shown(), file.name);
        }
        if (ip_type != 0) {
            stop_ip_type_error(file);
        }
        if (!h.read(line.text, s.loc_xz)) {
            stop_line_error(read_error, line.shown(), file.name);
        }
        announced += h.count;
        store_source(cc, data, h);
        for (std::int32_t k = 0; k < h.count; ++k) {
            if (!next_data_line(file, line)) {
                stop_line_error(read_error, line.shown(), file.name);
            }
            data.take(line);
        }
    }
    data.finish();
    return announced;
}

}  // namespace quavlet
