#include "output/writer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "output/safe_file.hpp"
#include "text/fields.hpp"
#include "text/fixed_text.hpp"
#include "text/real_field.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

// Records are rendered straight into one buffer, written out whenever less
// than one record's room is left.
constexpr std::size_t chunk_size = 128 * 1024;
// Longer than any record: a 100-character title, six fields (88 characters),
// a source record with a count of any size, each with CR LF.
constexpr std::size_t record_room = 256;

struct record_buffer {
    safe_file& file;
    std::unique_ptr<char[]> data;
    std::size_t used = 0;

    // Where the next record goes, with at least record_room bytes free.
    char* next() {
        if (chunk_size - used < record_room) {
            flush();
        }
        return data.get() + used;
    }
    // Ends the record that started at next() and whose text ends at end.
    void end_record(char* end) {
        *end++ = '\r';
        *end++ = '\n';
        used = static_cast<std::size_t>(end - data.get());
    }
    void flush() {
        write_safe_file(file, data.get(), used);
        used = 0;
    }
};

char* put_position(char* out, double x) {
    render_real(out, x, 15, 7);
    return out + 15;
}

// Electrode i's x position, followed by its z position when the z arrays
// exist (x-z mode only).
char* put_electrode(char* out, std::span<const double> x, std::span<const double> z,
                    std::size_t i) {
    out = put_position(out, x[i]);
    return z.empty() ? out : put_position(out, z[i]);
}

char* put_value(char* out, double v) {
    render_real(out, v, 14, 5);
    return out + 14;
}

// A count in an int(w) field, written in full when it does not fit: then with
// min_blanks blanks before its digits, so that it stays apart from the field
// before it.
char* put_count(char* out, std::int32_t count, int w, int min_blanks) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, count);
    const auto n = static_cast<int>(end - digits);
    if (n + min_blanks <= w) {
        render_int(out, count, w);
        return out + w;
    }
    std::memset(out, ' ', static_cast<std::size_t>(min_blanks));
    out += min_blanks;
    std::memcpy(out, digits, static_cast<std::size_t>(n));
    return out + n;
}

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::invalid_argument(what);
    }
}

std::size_t count_of(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

void check_shape(const survey_data& s, std::span<const double> values, std::span<const double> sd) {
    require(s.ndat >= 0 && s.ncur >= 0, "negative count");
    const std::size_t ndat = count_of(s.ndat);
    require(values.size() == ndat && sd.size() == ndat, "values or sd do not have ndat entries");
    if (!s.common_current) {
        const auto& lines = s.general;
        require(lines.xa_line.size() == ndat && lines.xb_line.size() == ndat &&
                    lines.xm_line.size() == ndat && lines.xn_line.size() == ndat &&
                    lines.idat_of_line.size() == ndat,
                "per-line arrays do not have ndat entries");
        for (const std::int32_t d : lines.idat_of_line) {
            require(d >= 1 && d <= s.ndat, "idat_of_line out of range");
        }
        return;
    }
    const std::size_t ncur = count_of(s.ncur);
    require(s.xa.size() == ncur && s.xb.size() == ncur && s.ndat_cur.size() == ncur,
            "per-source arrays do not have ncur entries");
    require(s.common.xm.size() == ndat && s.common.xn.size() == ndat,
            "per-datum arrays do not have ndat entries");
    if (s.loc_xz) {
        require(s.z.za.size() == ncur && s.z.zb.size() == ncur && s.z.zm.size() == ndat &&
                    s.z.zn.size() == ndat,
                "z arrays do not match ncur and ndat");
    }
    std::int64_t total = 0;
    for (const std::int32_t n : s.ndat_cur) {
        require(n >= 0, "negative ndat_cur");
        total += n;
    }
    require(total == s.ndat, "ndat_cur does not add up to ndat");
}

void write_title(record_buffer& out, const survey_data& s) {
    const std::string_view title = trimmed(std::string_view(s.title.data(), s.title.size()));
    char* p = out.next();
    std::memcpy(p, title.data(), title.size());
    out.end_record(p + title.size());
}

void write_general(record_buffer& out, const survey_data& s, std::span<const double> values,
                   std::span<const double> sd) {
    // The values are stored in datum order and written in the order of the
    // lines, which may be far from it. Fetched line by line among the
    // rendering, each fetch waits for memory on a large survey; so a block
    // of lines has its values gathered first, in a loop that does nothing
    // else and so has many fetches under way at once, then is rendered.
    constexpr std::size_t block = 2048;
    std::array<double, block> value_of{};
    std::array<double, block> sd_of{};
    const auto& lines = s.general;
    const std::size_t ndat = count_of(s.ndat);
    for (std::size_t first = 0; first < ndat; first += block) {
        const std::size_t count = std::min(block, ndat - first);
        for (std::size_t j = 0; j < count; ++j) {
            const auto d = static_cast<std::size_t>(lines.idat_of_line[first + j] - 1);
            value_of[j] = values[d];
            sd_of[j] = sd[d];
        }
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = first + j;
            char* p = out.next();
            p = put_position(p, lines.xa_line[i]);
            p = put_position(p, lines.xb_line[i]);
            p = put_position(p, lines.xm_line[i]);
            p = put_position(p, lines.xn_line[i]);
            p = put_value(p, value_of[j]);
            p = put_value(p, sd_of[j]);
            out.end_record(p);
        }
    }
}

void write_common_current(record_buffer& out, const survey_data& s, std::span<const double> values,
                          std::span<const double> sd) {
    char* p = out.next();
    out.end_record(put_count(p, s.ncur, 4, 0));
    out.end_record(out.next());

    std::size_t d = 0;
    for (std::size_t k = 0; k < count_of(s.ncur); ++k) {
        p = out.next();
        p = put_electrode(p, s.xa, s.z.za, k);
        p = put_electrode(p, s.xb, s.z.zb, k);
        out.end_record(put_count(p, s.ndat_cur[k], 5, 1));

        const std::size_t group_end = d + count_of(s.ndat_cur[k]);
        for (; d < group_end; ++d) {
            p = out.next();
            p = put_electrode(p, s.common.xm, s.z.zm, d);
            p = put_electrode(p, s.common.xn, s.z.zn, d);
            p = put_value(p, values[d]);
            p = put_value(p, sd[d]);
            out.end_record(p);
        }
        out.end_record(out.next());
    }
}

}  // namespace

void write_observations(const survey_data& s, const std::string& file_name,
                        std::span<const double> values, std::span<const double> sd) {
    check_shape(s, values, sd);

    std::unique_ptr<char[]> data(new (std::nothrow) char[chunk_size]);
    if (!data) {
        stop_fatal("cannot obtain storage", "output buffer", std::strerror(ENOMEM),
                   exit_status::out_of_memory);
    }
    safe_file file;
    open_safe_file(file, trimmed(file_name));
    record_buffer out{file, std::move(data)};

    write_title(out, s);
    if (s.common_current) {
        write_common_current(out, s, values, sd);
    } else {
        write_general(out, s, values, sd);
    }
    out.flush();
    commit_safe_file(file);
}

}  // namespace quavlet
