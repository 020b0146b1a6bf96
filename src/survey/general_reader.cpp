#include "survey/general_reader.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "survey/grouping.hpp"
#include "survey/reader_endings.hpp"

namespace quavlet {

namespace {

namespace L = layout;

[[noreturn]] void stop_read_error(const observation_file& file, const data_line& line) {
    static constexpr std::array items{
        L::record_break(), L::text(), L::record_break(), L::literal("Error reading data file."),
        L::record_break(), L::text(),
    };
    stop_line_error(file, items, line);
}

[[noreturn]] void stop_ip_type_error(const observation_file& file, const data_line& line) {
    static constexpr std::array items{
        L::record_break(), L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(), L::text(),
        L::record_break(), L::text(),
    };
    stop_line_error(file, items, line);
}

template <typename T>
void release(std::vector<T>& array) {
    std::vector<T>().swap(array);
}

void read_title(survey_data& s, const observation_file& file) {
    if (!read_whole_line(file, s.title)) {
        stop_read_again_failed(file.name);
    }
}

// First pass: checks the IP-type lines and the four positions of every data
// line, and counts the data lines.
std::int64_t count_data_lines(survey_data& s, const observation_file& file) {
    read_title(s, file);
    std::int32_t ip_type = 0;
    std::int64_t count = 0;
    data_line line;
    double a = 0;
    double b = 0;
    double m = 0;
    double n = 0;
    const std::array<free_form_target, 4> positions{&a, &b, &m, &n};
    while (next_data_line(file, line)) {
        if (!take_ip_type(file, line, ip_type)) {
            stop_read_error(file, line);
        }
        if (ip_type != 0) {
            stop_ip_type_error(file, line);
        }
        if (!read_all(line.text(), positions)) {
            stop_read_error(file, line);
        }
        ++count;
    }
    return count;
}

// The value and standard deviation of each data line, in file order.
struct line_values {
    std::vector<double> value;
    std::vector<double> sd;
};

// Second pass: reads every data line into the per-line arrays, and its value
// and standard deviation into v.
void store_data_lines(survey_data& s, line_values& v, const observation_file& file) {
    if (file.input.rewind() != 0) {
        stop_read_again_failed(file.name);
    }
    read_title(s, file);
    auto& lines = s.general;
    data_line line;
    const auto n = static_cast<std::size_t>(s.ndat);
    for (std::size_t i = 0; i < n; ++i) {
        if (!next_data_line(file, line) || !pass_ip_type(file, line)) {
            stop_read_again_failed(file.name);
        }
        const std::array<free_form_target, 6> targets{&lines.xa_line[i], &lines.xb_line[i],
                                                      &lines.xm_line[i], &lines.xn_line[i],
                                                      &v.value[i],       &v.sd[i]};
        switch (read_datum_values(line.text(), targets, i == 0, s.no_sd)) {
            case datum_status::ok:
                break;
            case datum_status::unreadable:
                stop_read_error(file, line);
            case datum_status::sd_not_positive:
                stop_sd_error(file, line);
        }
    }
}

// Groups the data by current source in the order of the exchange passes and
// creates and fills the per-source and per-datum arrays and idat_of_line. The
// working arrays are released as soon as they are used up.
void group_by_source(survey_data& s, line_values& v, std::string_view name) {
    auto& lines = s.general;
    const auto n = static_cast<std::size_t>(s.ndat);
    std::vector<std::int32_t> order;  // order[d]: the line that datum d holds
    if (!allocated([&] { order = group_order(lines.xa_line, lines.xb_line); })) {
        stop_no_storage("the grouping", name);
    }
    const auto line_of = [&](std::size_t d) { return static_cast<std::size_t>(order[d]); };
    const auto same_source = [&](std::size_t line, std::size_t other) {
        return lines.xa_line[line] == lines.xa_line[other] &&
               lines.xb_line[line] == lines.xb_line[other];
    };

    std::int32_t sources = 0;
    for (std::size_t d = 0; d < n; ++d) {
        if (d == 0 || !same_source(line_of(d), line_of(d - 1))) {
            ++sources;
        }
    }
    s.ncur = sources;
    const auto ncur = static_cast<std::size_t>(sources);
    create_array(s.ndat_cur, ncur, "ndat_cur", name);
    create_array(s.xa, ncur, "xa", name);
    create_array(s.xb, ncur, "xb", name);
    std::size_t k = 0;  // sources started so far
    for (std::size_t d = 0; d < n; ++d) {
        if (d > 0 && same_source(line_of(d), line_of(d - 1))) {
            ++s.ndat_cur[k - 1];
            continue;
        }
        s.xa[k] = lines.xa_line[line_of(d)];
        s.xb[k] = lines.xb_line[line_of(d)];
        s.ndat_cur[k] = 1;
        ++k;
    }

    create_array(s.dobs, n, "dobs", name);
    for (std::size_t d = 0; d < n; ++d) {
        s.dobs[d] = v.value[line_of(d)];
    }
    release(v.value);
    create_array(s.dsd, n, "dsd", name);
    if (!s.no_sd) {
        for (std::size_t d = 0; d < n; ++d) {
            s.dsd[d] = v.sd[line_of(d)];
        }
    }
    release(v.sd);

    create_array(lines.idat_of_line, n, "idat_of_line", name);
    for (std::size_t d = 0; d < n; ++d) {
        lines.idat_of_line[line_of(d)] = static_cast<std::int32_t>(d + 1);
    }
}

}  // namespace

void read_general_layout(survey_data& s, const observation_file& file) {
    const std::int64_t count = count_data_lines(s, file);
    if (count > max_data) {
        stop_out_of_memory(file.channels);
    }
    s.ndat = static_cast<std::int32_t>(count);
    const auto n = static_cast<std::size_t>(count);
    auto& lines = s.general;
    if (!allocated([&] {
            lines.xa_line.assign(n, 0.0);
            lines.xb_line.assign(n, 0.0);
            lines.xm_line.assign(n, 0.0);
            lines.xn_line.assign(n, 0.0);
        })) {
        stop_out_of_memory(file.channels);
    }
    line_values v;
    create_array(v.value, n, "the values", file.name);
    create_array(v.sd, n, "the standard deviations", file.name);

    store_data_lines(s, v, file);
    if (n == 0) {
        s.ncur = 0;
        return;
    }
    group_by_source(s, v, file.name);
}

}  // namespace quavlet
