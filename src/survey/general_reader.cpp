#include "survey/general_reader.hpp"

#include <array>
#include <cstdint>

#include "survey/grouping.hpp"
#include "survey/reader_endings.hpp"

namespace quavlet {

namespace {

namespace L = layout;

[[noreturn]] void stop_read_error(const observation_file& file, std::string_view shown) {
    static constexpr std::array items{
        L::record_break(), L::text(), L::record_break(), L::literal("Error reading data file."),
        L::record_break(), L::text(),
    };
    stop_line_error(file, items, shown);
}

[[noreturn]] void stop_ip_type_error(const observation_file& file, std::string_view shown) {
    static constexpr std::array items{
        L::record_break(), L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(), L::text(),
        L::record_break(), L::text(),
    };
    stop_line_error(file, items, shown);
}

// The shortest data line a file is likely to hold, with its line end: the
// storage for the lines is reserved for the file's size divided by it. Files
// of shorter lines are read all the same, the storage growing as they go.
constexpr std::size_t short_line = 16;

// The value and the standard deviation of every data line, in file order.
struct line_values {
    reals value, sd;
};

void store_line(survey_data::file_lines& lines, line_values& values, const std::array<double, 6>& v,
                held_storage_failure& storage) {
    if (!allocated([&] {
            lines.xa_line.push_back(v[0]);
            lines.xb_line.push_back(v[1]);
            lines.xm_line.push_back(v[2]);
            lines.xn_line.push_back(v[3]);
        })) {
        storage.hold(true, "the positions");
    } else if (!allocated([&] {
                   values.value.push_back(v[4]);
                   values.sd.push_back(v[5]);
               })) {
        storage.hold(false, "the values");
    }
}

// Reads every data line after the title: checks the IP-type lines and the
// positions, and reads the value and the standard deviation, whose failures
// are held until the whole file has passed the other checks. Stores the
// positions in the per-line arrays and returns the number of data lines.
std::int64_t read_data_lines(survey_data& s, const observation_file& file, line_values& values) {
    std::int32_t ip_type = 0;
    std::int64_t count = 0;
    data_line line;
    std::array<double, 6> v{};
    const std::array<free_form_target, 6> targets{&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
    held_failure held;
    held_storage_failure storage;
    reserve_if_possible(file.input.size_hint() / short_line, s.general.xa_line, s.general.xb_line,
                        s.general.xm_line, s.general.xn_line, values.value, values.sd);
    while (next_data_line(file, line)) {
        if (!take_ip_type(file, line, ip_type)) {
            stop_read_error(file, line.shown());
        }
        if (ip_type != 0) {
            stop_ip_type_error(file, line.shown());
        }
        const datum_status status = read_datum_values(line.text(), targets, count == 0, s.no_sd);
        if (status != datum_status::ok) {
            // The positions alone must read.
            if (!read_all(line.text(), std::span(targets).first<4>())) {
                stop_read_error(file, line.shown());
            }
            held.hold(status, line.shown());
        }
        ++count;
        if (count <= max_data && !storage.failed) {
            store_line(s.general, values, v, storage);
        }
    }
    stop_if_anything_held(file, count, storage, held, stop_read_error);
    return count;
}

// Groups the data by current source in the order of the exchange passes and
// creates and fills the per-source and per-datum arrays and idat_of_line.
void group_by_source(survey_data& s, const line_values& values, std::string_view name) {
    auto& lines = s.general;
    const auto n = static_cast<std::size_t>(s.ndat);
    integers order;  // order[d]: the line that datum d holds
    if (!allocated([&] { order = group_order(lines.xa_line, lines.xb_line); })) {
        stop_no_storage("the grouping", name);
    }
    create_array(s.dobs, n, "dobs", name);
    create_array(s.dsd, n, "dsd", name);
    create_array(lines.idat_of_line, n, "idat_of_line", name);
    // One walk in datum order: each datum's line is looked up once, and all
    // it gives is taken while it is at hand. The sources come in order of
    // their pairs, each as one run of data.
    for (std::size_t d = 0; d < n; ++d) {
        const auto line = static_cast<std::size_t>(order[d]);
        const double a = lines.xa_line[line];
        const double b = lines.xb_line[line];
        if (d == 0 || a != s.xa.back() || b != s.xb.back()) {
            if (!allocated([&] {
                    s.xa.push_back(a);
                    s.xb.push_back(b);
                    s.ndat_cur.push_back(1);
                })) {
                stop_no_storage("ndat_cur", name);
            }
        } else {
            ++s.ndat_cur.back();
        }
        s.dobs[d] = values.value[line];
        s.dsd[d] = values.sd[line];  // from the file only where it has the column
        lines.idat_of_line[line] = static_cast<std::int32_t>(d + 1);
    }
    s.ncur = static_cast<std::int32_t>(s.ndat_cur.size());
}

}  // namespace

void read_general_layout(survey_data& s, const observation_file& file) {
    line_values values;
    const std::int64_t count = read_data_lines(s, file, values);
    s.ndat = static_cast<std::int32_t>(count);
    if (count == 0) {
        s.ncur = 0;
        return;
    }
    group_by_source(s, values, file.name);
}

}  // namespace quavlet
