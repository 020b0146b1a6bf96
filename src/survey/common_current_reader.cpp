#include "survey/common_current_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "survey/reader_endings.hpp"

namespace quavlet {

namespace {

namespace L = layout;

// Both read errors: the echoed line, then the message and the name on one line.
[[noreturn]] void stop_read_error(const observation_file& file, const data_line& line) {
    static constexpr std::array items{
        L::record_break(), L::text(), L::record_break(), L::literal("Error reading data file: "),
        L::text(),
    };
    stop_line_error(file, items, line);
}

[[noreturn]] void stop_ip_type_error(const observation_file& file) {
    static constexpr std::array items{
        L::record_break(),
        L::literal("Error: for DC data, IPTYPE should be 0."),
        L::record_break(),
        L::text(),
    };
    const std::array<field_value, 1> values{file.name};
    stop_reader_error(file.channels, items, values);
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

// The values a datum line gives: the positions of M and N, the value and the
// standard deviation, in the order of the location mode.
struct datum_targets {
    std::array<free_form_target, 6> all;
    std::size_t size;

    datum_targets(bool loc_xz, double& xm, double& zm, double& xn, double& zn, double& value,
                  double& sd)
        : all{&xm, &zm, &xn, &zn, &value, &sd}, size(6) {
        if (!loc_xz) {
            all = {&xm, &xn, &value, &sd, &sd, &sd};
            size = 4;
        }
    }
    std::span<const free_form_target> targets() const { return std::span(all).first(size); }
    // Without the value and the standard deviation.
    std::span<const free_form_target> positions() const { return targets().first(size - 2); }
};

void read_count_line(const observation_file& file, data_line& line, std::int32_t& ncur) {
    const std::array<free_form_target, 1> target{&ncur};
    if (!next_data_line(file, line) || !read_all(line.text(), target)) {
        stop_read_error(file, line);
    }
}

// First pass: checks the count line, the IP-type lines, the headers and the
// positions of every datum line, and counts the data.
std::int64_t count_data(survey_data& s, const observation_file& file) {
    if (!read_whole_line(file, s.title)) {
        stop_read_again_failed(file.name);
    }
    data_line line;
    read_count_line(file, line, s.ncur);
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
    double unused = 0;
    const datum_targets datum(s.loc_xz, xm, zm, xn, zn, unused, unused);
    for (std::int32_t j = 0; j < s.ncur; ++j) {
        if (!next_data_line(file, line) || !take_ip_type(file, line, ip_type)) {
            stop_read_error(file, line);
        }
        if (ip_type != 0) {
            stop_ip_type_error(file);
        }
        if (!read_all(line.text(), header.targets())) {
            stop_read_error(file, line);
        }
        for (std::int32_t k = 0; k < n; ++k) {
            ++count;
            if (!next_data_line(file, line) || !read_all(line.text(), datum.positions())) {
                stop_read_error(file, line);
            }
        }
    }
    return count;
}

void create_arrays(survey_data& s, const observation_file& file) {
    const auto sources = static_cast<std::size_t>(std::max(s.ncur, 0));
    const auto n = static_cast<std::size_t>(s.ndat);
    if (!allocated([&] {
            s.ndat_cur.assign(sources, 0);
            s.xa.assign(sources, 0.0);
            s.xb.assign(sources, 0.0);
            s.common.xm.assign(n, 0.0);
            s.common.xn.assign(n, 0.0);
        })) {
        stop_out_of_memory(file.channels);
    }
    if (s.loc_xz) {
        create_array(s.z.za, sources, "za", file.name);
        create_array(s.z.zb, sources, "zb", file.name);
        create_array(s.z.zm, n, "zm", file.name);
        create_array(s.z.zn, n, "zn", file.name);
    }
    create_array(s.dobs, n, "dobs", file.name);
    create_array(s.dsd, n, "dsd", file.name);
}

// Second pass: the same lines again, now storing every value.
void store_data(survey_data& s, const observation_file& file) {
    if (file.input.rewind() != 0) {
        stop_read_again_failed(file.name);
    }
    std::array<char, 1> discarded{};
    if (!read_whole_line(file, discarded)) {
        stop_read_again_failed(file.name);
    }
    data_line line;
    std::int32_t ncur = 0;
    {
        const std::array<free_form_target, 1> target{&ncur};
        if (!next_data_line(file, line) || !read_all(line.text(), target) || ncur != s.ncur) {
            stop_read_again_failed(file.name);
        }
    }
    const auto n = static_cast<std::size_t>(s.ndat);
    double unused = 0;
    std::size_t i = 0;  // data stored so far
    for (std::size_t j = 0; j < s.ndat_cur.size(); ++j) {
        if (!next_data_line(file, line) || !pass_ip_type(file, line)) {
            stop_read_again_failed(file.name);
        }
        double& za = s.loc_xz ? s.z.za[j] : unused;
        double& zb = s.loc_xz ? s.z.zb[j] : unused;
        const header_targets header(s.loc_xz, s.xa[j], za, s.xb[j], zb, s.ndat_cur[j]);
        if (!read_all(line.text(), header.targets())) {
            stop_read_again_failed(file.name);
        }
        for (std::int32_t k = 0; k < s.ndat_cur[j]; ++k, ++i) {
            if (i == n || !next_data_line(file, line)) {
                stop_read_again_failed(file.name);
            }
            double& zm = s.loc_xz ? s.z.zm[i] : unused;
            double& zn = s.loc_xz ? s.z.zn[i] : unused;
            const datum_targets datum(s.loc_xz, s.common.xm[i], zm, s.common.xn[i], zn, s.dobs[i],
                                      s.dsd[i]);
            switch (read_datum_values(line.text(), datum.targets(), i == 0, s.no_sd)) {
                case datum_status::ok:
                    break;
                case datum_status::unreadable:
                    stop_read_error(file, line);
                case datum_status::sd_not_positive:
                    stop_sd_error(file, line);
            }
        }
    }
    if (i != n) {
        stop_read_again_failed(file.name);
    }
}

}  // namespace

void read_common_current_layout(survey_data& s, const observation_file& file) {
    const std::int64_t count = count_data(s, file);
    if (count > max_data) {
        stop_out_of_memory(file.channels);
    }
    s.ndat = static_cast<std::int32_t>(count);
    create_arrays(s, file);
    if (s.ncur < 1) {
        return;
    }
    store_data(s, file);
}

}  // namespace quavlet
