#include "survey/common_current_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "driver/run_end.hpp"
#include "survey/general_reader.hpp"
#include "survey/reader.hpp"

namespace quavlet {

namespace {

namespace L = layout;

// Both read errors: the echoed line, then the message and the name on one line.
[[noreturn]] void stop_read_error(const data_line& line, std::string_view name) {
    static constexpr std::array items{
        L::record_break(), L::text(), L::record_break(), L::literal("Error reading data file: "),
        L::text(),
    };
    const std::array<field_value, 2> values{line.shown(), name};
    stop_reader_error(items, values);
}

[[noreturn]] void stop_ip_type_error(std::string_view name) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(),
        L::text(),
    };
    const std::array<field_value, 1> values{name};
    stop_reader_error(items, values);
}

// The values a header line gives: the positions of A and B and the number of
// data, in the order of the location mode.
struct header_targets {
    std::array<free_form_target, 5> all;
    std::size_t size;

    header_targets(bool loc_xz, double& xa, double& za, double& xb, double& zb, std::int32_t& count)
        : all{&xa, &za, &xb, &zb, &count}, size(5) {
        if (!loc_xz) {
            all = {&xa, &xb, &count, &count, &count};
            size = 3;
        }
    }
    std::span<const free_form_target> targets() const { return std::span(all).first(size); }
};

// First pass: checks the count line, the IP-type lines, the headers and the
// positions of every datum line, and counts the data.
std::int64_t count_data(survey_data& s, input_file& file, std::string_view name) {
    if (read_line(file, s.title) != 0) {
        stop_read_again_failed(name);
    }
    data_line line;
    {
        const std::array<free_form_target, 1> target{&s.ncur};
        if (!next_data_line(file, line) || !read_all(line.text(), target)) {
            stop_read_error(line, name);
        }
    }
    std::int32_t ip_type = 0;
    std::int64_t count = 0;
    double xa = 0;
    double za = 0;
    double xb = 0;
    double zb = 0;
    std::int32_t n = 0;
    const header_targets header(s.loc_xz, xa, za, xb, zb, n);
    double xm = 0;
    double zm = 0;
    double xn = 0;
    double zn = 0;
    std::array<free_form_target, 4> all_positions{&xm, &zm, &xn, &zn};
    if (!s.loc_xz) {
        all_positions = {&xm, &xn, &xm, &xn};
    }
    const auto positions = std::span<const free_form_target>(all_positions).first(s.loc_xz ? 4 : 2);
    for (std::int32_t j = 0; j < s.ncur; ++j) {
        if (!next_data_line(file, line)) {
            stop_read_error(line, name);
        }
        if (line.is_ip_type()) {
            const std::array<free_form_target, 1> target{&ip_type};
            if (!read_all(line.ip_type_value(), target)) {
                stop_read_error(line, name);
            }
            // The next line is the header; at the end of the file the last
            // line read stands in for it.
            (void)next_data_line(file, line);
        }
        if (ip_type != 0) {
            stop_ip_type_error(name);
        }
        if (!read_all(line.text(), header.targets())) {
            stop_read_error(line, name);
        }
        for (std::int32_t k = 0; k < n; ++k) {
            ++count;
            if (!next_data_line(file, line) || !read_all(line.text(), positions)) {
                stop_read_error(line, name);
            }
        }
    }
    return count;
}

void create_arrays(survey_data& s, std::string_view name) {
    const auto sources = static_cast<std::size_t>(std::max(s.ncur, 0));
    const auto n = static_cast<std::size_t>(s.ndat);
    try {
        s.ndat_cur.assign(sources, 0);
        s.xa.assign(sources, 0.0);
        s.xb.assign(sources, 0.0);
        s.xm.assign(n, 0.0);
        s.xn.assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        stop_out_of_memory();
    } catch (const std::length_error&) {
        stop_out_of_memory();
    }
    if (s.loc_xz) {
        create_array(s.za, sources, "za", name);
        create_array(s.zb, sources, "zb", name);
        create_array(s.zm, n, "zm", name);
        create_array(s.zn, n, "zn", name);
    }
    create_array(s.dobs, n, "dobs", name);
    create_array(s.dsd, n, "dsd", name);
}

// Second pass: the same lines again, now storing every value.
void store_data(survey_data& s, input_file& file, std::string_view name) {
    if (rewind_input(file) != 0) {
        stop_read_again_failed(name);
    }
    std::array<char, 1> discarded{};
    if (read_line(file, discarded) != 0) {
        stop_read_again_failed(name);
    }
    data_line line;
    std::int32_t ncur = 0;
    {
        const std::array<free_form_target, 1> target{&ncur};
        if (!next_data_line(file, line) || !read_all(line.text(), target) || ncur != s.ncur) {
            stop_read_again_failed(name);
        }
    }
    const auto n = static_cast<std::size_t>(s.ndat);
    std::size_t i = 0;  // data stored so far
    for (std::size_t j = 0; j < s.ndat_cur.size(); ++j) {
        if (!next_data_line(file, line) || (line.is_ip_type() && !next_data_line(file, line))) {
            stop_read_again_failed(name);
        }
        double unused = 0;
        double& za = s.loc_xz ? s.za[j] : unused;
        double& zb = s.loc_xz ? s.zb[j] : unused;
        const header_targets header(s.loc_xz, s.xa[j], za, s.xb[j], zb, s.ndat_cur[j]);
        if (!read_all(line.text(), header.targets())) {
            stop_read_again_failed(name);
        }
        for (std::int32_t k = 0; k < s.ndat_cur[j]; ++k, ++i) {
            if (i == n || !next_data_line(file, line)) {
                stop_read_again_failed(name);
            }
            std::array<free_form_target, 6> all{&s.xm[i], &s.xn[i], &s.dobs[i], &s.dsd[i]};
            std::size_t with_sd = 4;
            if (s.loc_xz) {
                all = {&s.xm[i], &s.zm[i], &s.xn[i], &s.zn[i], &s.dobs[i], &s.dsd[i]};
                with_sd = 6;
            }
            const std::span<const free_form_target> targets = std::span(all).first(with_sd);
            if (i == 0) {
                s.no_sd = !read_all(line.text(), targets);
            }
            if (s.no_sd) {
                if (!read_all(line.text(), targets.first(with_sd - 1))) {
                    stop_read_error(line, name);
                }
            } else {
                if (!read_all(line.text(), targets)) {
                    stop_read_error(line, name);
                }
                if (s.dsd[i] <= 0.0) {
                    stop_sd_error(line, name);
                }
            }
        }
    }
    if (i != n) {
        stop_read_again_failed(name);
    }
}

}  // namespace

void read_common_current_layout(survey_data& s, input_file& file, std::string_view name) {
    const std::int64_t count = count_data(s, file, name);
    if (count > max_data) {
        stop_out_of_memory();
    }
    s.ndat = static_cast<std::int32_t>(count);
    create_arrays(s, name);
    if (s.ncur < 1) {
        return;
    }
    store_data(s, file, name);
}

}  // namespace quavlet
