#include "survey/common_current_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "survey/reader_endings.hpp"

namespace quavlet {

namespace {

namespace L = layout;

// Both read errors: the echoed line, then the message and the name on one line.
[[noreturn]] void stop_read_error(const observation_file& file, std::string_view shown) {
    static constexpr std::array items{
        L::record_break(), L::text(), L::record_break(), L::literal("Error reading data file: "),
        L::text(),
    };
    stop_line_error(file, items, shown);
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

// The shortest datum line a file is likely to hold, with its line end: the
// storage for the data is reserved for the file's size divided by it. Files
// of shorter lines are read all the same, the storage growing as they go.
constexpr std::size_t short_line = 12;

// One source's or one datum's values; the z positions stay 0 with x only.
struct header_values {
    double xa = 0, za = 0, xb = 0, zb = 0;
    std::int32_t count = 0;
};
struct datum_values {
    double xm = 0, zm = 0, xn = 0, zn = 0, value = 0, sd = 0;
};

void store_header(survey_data& s, const header_values& h, held_storage_failure& storage) {
    if (!allocated([&] {
            s.ndat_cur.push_back(h.count);
            s.xa.push_back(h.xa);
            s.xb.push_back(h.xb);
        })) {
        storage.hold(true, "the sources");
    } else if (s.loc_xz && !allocated([&] {
                   s.z.za.push_back(h.za);
                   s.z.zb.push_back(h.zb);
               })) {
        storage.hold(false, "za");
    }
}

void store_datum(survey_data& s, const datum_values& d, held_storage_failure& storage) {
    if (!allocated([&] {
            s.common.xm.push_back(d.xm);
            s.common.xn.push_back(d.xn);
        })) {
        storage.hold(true, "the positions");
    } else if (s.loc_xz && !allocated([&] {
                   s.z.zm.push_back(d.zm);
                   s.z.zn.push_back(d.zn);
               })) {
        storage.hold(false, "zm");
    } else if (!allocated([&] {
                   s.dobs.push_back(d.value);
                   s.dsd.push_back(d.sd);
               })) {
        storage.hold(false, "dobs");
    }
}

// Reads the count line, and every source's IP-type line, header and data
// lines, which it checks; the failures of values and standard deviations
// are held until the last datum line has passed the other checks.
std::int64_t read_sources(survey_data& s, const observation_file& file) {
    data_line line;
    {
        const std::array<free_form_target, 1> target{&s.ncur};
        if (!next_data_line(file, line) || !read_all(line.text(), target)) {
            stop_read_error(file, line.shown());
        }
    }
    std::int32_t ip_type = 0;
    std::int64_t count = 0;
    header_values h;
    const header_targets header(s.loc_xz, h.xa, h.za, h.xb, h.zb, h.count);
    datum_values d;
    const datum_targets datum(s.loc_xz, d.xm, d.zm, d.xn, d.zn, d.value, d.sd);
    held_failure values;
    held_storage_failure storage;
    const std::size_t expected = file.input.size_hint() / short_line;
    reserve_if_possible(expected, s.common.xm, s.common.xn, s.dobs, s.dsd);
    if (s.loc_xz) {
        reserve_if_possible(expected, s.z.zm, s.z.zn);
    }
    for (std::int32_t j = 0; j < s.ncur; ++j) {
        if (!next_data_line(file, line) || !take_ip_type(file, line, ip_type)) {
            stop_read_error(file, line.shown());
        }
        if (ip_type != 0) {
            stop_ip_type_error(file);
        }
        if (!read_all(line.text(), header.targets())) {
            stop_read_error(file, line.shown());
        }
        if (!storage.failed) {
            store_header(s, h, storage);
        }
        for (std::int32_t k = 0; k < h.count; ++k) {
            if (!next_data_line(file, line)) {
                stop_read_error(file, line.shown());
            }
            const datum_status status =
                read_datum_values(line.text(), datum.targets(), count == 0, s.no_sd);
            if (status != datum_status::ok) {
                // The positions alone must read.
                if (!read_all(line.text(), datum.positions())) {
                    stop_read_error(file, line.shown());
                }
                values.hold(status, line.shown());
            }
            ++count;
            if (count <= max_data && !storage.failed) {
                store_datum(s, d, storage);
            }
        }
    }
    stop_if_anything_held(file, count, storage, values, stop_read_error);
    return count;
}

}  // namespace

void read_common_current_layout(survey_data& s, const observation_file& file) {
    s.ndat = static_cast<std::int32_t>(read_sources(s, file));
}

}  // namespace quavlet
