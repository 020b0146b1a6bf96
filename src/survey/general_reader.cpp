#include "survey/general_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "driver/run_end.hpp"
#include "survey/grouping.hpp"
#include "survey/reader.hpp"

namespace quavlet {

namespace {

namespace L = layout;

constexpr std::string_view ip_type_keyword = "IPTYPE=";

[[noreturn]] void stop_read_error(const data_line& line, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::text(), L::record_break(), L::literal("Error reading data file."),
        L::record_break(), L::text(),
    };
    const std::array<field_value, 2> values{line.shown(), name};
    stop_reader_error(items, values);
}

[[noreturn]] void stop_ip_type_error(const data_line& line, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(), L::text(),
        L::record_break(), L::text(),
    };
    const std::array<field_value, 2> values{line.shown(), name};
    stop_reader_error(items, values);
}

template <typename T>
void release(std::vector<T>& array) {
    std::vector<T>().swap(array);
}

void read_title(survey_data& s, input_file& file, std::string_view name) {
    if (read_line(file, s.title) != 0) {
        stop_read_again_failed(name);
    }
}

// First pass: checks the IP-type lines and the four positions of every data
// line, and counts the data lines.
std::int64_t count_data_lines(survey_data& s, input_file& file, std::string_view name) {
    read_title(s, file, name);
    std::int32_t ip_type = 0;
    std::int64_t count = 0;
    data_line line;
    double a = 0;
    double b = 0;
    double m = 0;
    double n = 0;
    const std::array<free_form_target, 4> positions{&a, &b, &m, &n};
    while (next_data_line(file, line)) {
        if (line.is_ip_type()) {
            const std::array<free_form_target, 1> target{&ip_type};
            if (!read_all(line.ip_type_value(), target)) {
                stop_read_error(line, name);
            }
            // Whatever comes next is the data line; at the end of the file the
            // last line read stands in for it.
            (void)next_data_line(file, line);
        }
        if (ip_type != 0) {
            stop_ip_type_error(line, name);
        }
        if (!read_all(line.text(), positions)) {
            stop_read_error(line, name);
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
void store_data_lines(survey_data& s, line_values& v, input_file& file, std::string_view name) {
    if (rewind_input(file) != 0) {
        stop_read_again_failed(name);
    }
    read_title(s, file, name);
    data_line line;
    const auto n = static_cast<std::size_t>(s.ndat);
    for (std::size_t i = 0; i < n; ++i) {
        if (!next_data_line(file, line)) {
            stop_read_again_failed(name);
        }
        if (line.is_ip_type() && !next_data_line(file, line)) {
            stop_read_again_failed(name);
        }
        const std::array<free_form_target, 6> targets{&s.xa_line[i], &s.xb_line[i], &s.xm_line[i],
                                                      &s.xn_line[i], &v.value[i],   &v.sd[i]};
        if (i == 0) {
            s.no_sd = !read_all(line.text(), targets);
        }
        if (s.no_sd) {
            if (!read_all(line.text(), std::span(targets).first<5>())) {
                stop_read_error(line, name);
            }
        } else {
            if (!read_all(line.text(), targets)) {
                stop_read_error(line, name);
            }
            if (v.sd[i] <= 0.0) {
                stop_sd_error(line, name);
            }
        }
    }
}

// Groups the data by current source in the order of the exchange passes and
// creates and fills the per-source and per-datum arrays and idat_of_line. The
// working arrays are released as soon as they are used up.
void group_by_source(survey_data& s, line_values& v, std::string_view name) {
    const auto n = static_cast<std::size_t>(s.ndat);
    std::vector<std::int32_t> order;  // order[d]: the line that datum d holds
    try {
        order = group_order(s.xa_line, s.xb_line);
    } catch (const std::bad_alloc&) {
        stop_no_storage("the grouping", name);
    } catch (const std::length_error&) {
        stop_no_storage("the grouping", name);
    }
    const auto line_of = [&](std::size_t d) { return static_cast<std::size_t>(order[d]); };

    std::int32_t sources = 0;
    for (std::size_t d = 0; d < n; ++d) {
        if (d == 0 || s.xa_line[line_of(d)] != s.xa_line[line_of(d - 1)] ||
            s.xb_line[line_of(d)] != s.xb_line[line_of(d - 1)]) {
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
        const std::size_t line = line_of(d);
        if (k > 0 && s.xa_line[line] == s.xa[k - 1] && s.xb_line[line] == s.xb[k - 1]) {
            ++s.ndat_cur[k - 1];
            continue;
        }
        s.xa[k] = s.xa_line[line];
        s.xb[k] = s.xb_line[line];
        s.ndat_cur[k] = 1;
        ++k;
    }

    create_array(s.xm, n, "xm", name);
    create_array(s.xn, n, "xn", name);
    for (std::size_t d = 0; d < n; ++d) {
        s.xm[d] = s.xm_line[line_of(d)];
        s.xn[d] = s.xn_line[line_of(d)];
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

    create_array(s.idat_of_line, n, "idat_of_line", name);
    for (std::size_t d = 0; d < n; ++d) {
        s.idat_of_line[line_of(d)] = static_cast<std::int32_t>(d + 1);
    }
}

}  // namespace

data_line::data_line() {
    for (auto& buffer : buffers) {
        buffer.fill(' ');
    }
}

bool data_line::is_ip_type() const {
    return std::string_view(buffers[current].data(), ip_type_keyword.size()) == ip_type_keyword;
}

std::string_view data_line::ip_type_value() const {
    const std::size_t length = std::max(lengths[current], ip_type_keyword.size());
    return std::string_view(buffers[current].data(), length).substr(ip_type_keyword.size());
}

void stop_sd_error(const data_line& line, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::text(),
        L::record_break(), L::literal("Standard deviation must be greater than zero."),
        L::record_break(), L::text(),
    };
    const std::array<field_value, 2> values{line.shown(), name};
    stop_reader_error(items, values);
}

bool next_data_line(input_file& file, data_line& line) {
    while (true) {
        const std::size_t spare = 1 - line.current;
        std::size_t stored = 0;
        // The spare buffer is blank after its last stored line, so only that
        // line's characters need padding over.
        if (read_line(file, line.buffers[spare], &stored, line.lengths[spare]) != 0) {
            line.lengths[spare] = line_length;  // a failed read may have left characters
            return false;
        }
        line.current = spare;
        line.lengths[spare] = stored;
        const char first = line.buffers[spare][0];
        if (first == '%' || first == '!') {
            continue;
        }
        const std::string_view text = line.text();
        if (text.find_first_not_of(' ') == std::string_view::npos) {
            continue;
        }
        return true;
    }
}

void read_general_layout(survey_data& s, input_file& file, std::string_view name) {
    const std::int64_t count = count_data_lines(s, file, name);
    if (count > max_data) {
        stop_out_of_memory();
    }
    s.ndat = static_cast<std::int32_t>(count);
    const auto n = static_cast<std::size_t>(count);
    try {
        s.xa_line.assign(n, 0.0);
        s.xb_line.assign(n, 0.0);
        s.xm_line.assign(n, 0.0);
        s.xn_line.assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        stop_out_of_memory();
    } catch (const std::length_error&) {
        stop_out_of_memory();
    }
    line_values v;
    create_array(v.value, n, "the values", name);
    create_array(v.sd, n, "the standard deviations", name);

    store_data_lines(s, v, file, name);
    if (n == 0) {
        s.ncur = 0;
        return;
    }
    group_by_source(s, v, name);
}

}  // namespace quavlet
