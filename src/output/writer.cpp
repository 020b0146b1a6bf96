#include "output/writer.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "output/safe_file.hpp"
#include "survey/standard_deviation.hpp"
#include "survey/survey_check.hpp"
#include "text/fields.hpp"
#include "text/real_field.hpp"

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

// The position fields of every electrode (x, then z when the survey has z),
// rendered once when they take at most 4 bytes a datum plus 64 KiB, as in every
// survey, which names the same electrodes again and again; else each time.
class electrode_fields {
  public:
    electrode_fields(const electrodes& e, std::size_t data)
        : e_(e), width_(position_width * (e.z.empty() ? 1U : 2U)) {
        const std::size_t count = e.x.size();
        if (count * width_ > data * 4 + 65536) {
            return;
        }
        fields_.resize(count * width_);
        for (std::size_t id = 0; id < count; ++id) {
            render(fields_.data() + id * width_, static_cast<electrode_id>(id));
        }
    }

    bool rendered() const { return !fields_.empty(); }

    // The electrode's fields, rendered or copied.
    char* put(char* out, electrode_id id) const {
        if (!rendered()) {
            return render(out, id);
        }
        std::memcpy(out, fields_.data() + id * width_, width_);
        return out + width_;
    }

  private:
    char* render(char* out, electrode_id id) const {
        if (e_.z.empty()) {
            render_real(out, e_.x[id], position_width, position_digits);
            return out + position_width;
        }
        const double both[] = {e_.x[id], e_.z[id]};
        return render_positions(out, both);
    }

    const electrodes& e_;
    std::size_t width_;
    std::vector<char> fields_;
};

// The value and the standard deviation of a datum.
char* put_values(char* out, double value, double sd) {
    return render_data_fields(out, {}, value, sd);
}

// The characters of a count in an int(w) field, written in full when it does
// not fit: then with min_blanks blanks before its digits, so that it stays
// apart from the field before it.
std::size_t count_width(std::int32_t count, int w, int min_blanks) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, count);
    const auto n = static_cast<int>(end - digits);
    return static_cast<std::size_t>(n + min_blanks <= w ? w : n + min_blanks);
}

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

void write_title(record_buffer& out, const survey_data& s) {
    char* p = out.next();
    std::memcpy(p, s.title.data(), s.title.size());
    out.end_record(p + s.title.size());
}

// Every datum in the order of the file's data lines, with its four electrodes.
void write_general(record_buffer& out, const survey_data& s, const general_layout& lines,
                   std::span<const double> values, sd_rule rule) {
    const electrodes& e = s.positions;
    const electrode_fields fields(e, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        char* p = out.next();
        const double sd = standard_deviation(s.dobs[i], rule);
        if (fields.rendered()) {
            p = fields.put(p, lines.a[i]);
            p = fields.put(p, lines.b[i]);
            p = fields.put(p, lines.m[i]);
            p = fields.put(p, lines.n[i]);
            p = put_values(p, values[i], sd);
        } else {
            const double positions[] = {e.x[lines.a[i]], e.x[lines.b[i]], e.x[lines.m[i]],
                                        e.x[lines.n[i]]};
            p = render_data_fields(p, positions, values[i], sd);
        }
        out.end_record(p);
    }
}

void write_common_current(record_buffer& out, const survey_data& s, const common_current_layout& cc,
                          std::span<const double> values, sd_rule rule) {
    const electrode_fields fields(s.positions, values.size());
    char* p = out.next();
    out.end_record(put_count(p, s.ncur, 4, 0));
    out.end_record(out.next());

    std::size_t d = 0;
    for (const source& k : cc.sources) {
        p = out.next();
        p = fields.put(p, k.a);
        p = fields.put(p, k.b);
        out.end_record(put_count(p, k.ndat, 5, 1));

        const std::size_t group_end = d + static_cast<std::size_t>(k.ndat);
        for (; d < group_end; ++d) {
            p = out.next();
            p = fields.put(p, cc.m[d]);
            p = fields.put(p, cc.n[d]);
            p = put_values(p, values[d], standard_deviation(s.dobs[d], rule));
            out.end_record(p);
        }
        out.end_record(out.next());
    }
}

}  // namespace

std::uint64_t output_size(const survey_data& s) {
    constexpr std::uint64_t end = 2;  // CR LF
    constexpr auto value_fields = static_cast<std::uint64_t>(2 * value_width);
    const std::uint64_t electrode = position_width * (s.positions.z.empty() ? 1U : 2U);
    std::uint64_t size = s.title.size() + end;
    if (std::holds_alternative<general_layout>(s.layout)) {
        return size + s.dobs.size() * (4 * electrode + value_fields + end);
    }
    size += count_width(s.ncur, 4, 0) + end + end;
    for (const source& k : std::get<common_current_layout>(s.layout).sources) {
        size += 2 * electrode + count_width(k.ndat, 5, 1) + end + end;
    }
    return size + s.dobs.size() * (2 * electrode + value_fields + end);
}

void write_observations(const door& system, const survey_data& s, const std::string& file_name,
                        std::span<const double> values, sd_rule rule) {
    if (const std::string_view broken = broken_rule(s); !broken.empty()) {
        throw std::logic_error("the data set to write breaks a rule: " + std::string(broken));
    }
    if (values.size() != s.dobs.size()) {
        throw std::logic_error("the values to write are not one per datum");
    }
    std::unique_ptr<char[]> data(new char[chunk_size]);
    safe_file file;
    open_safe_file(system, file, file_name, output_size(s));
    record_buffer out{file, std::move(data)};

    write_title(out, s);
    if (const auto* lines = std::get_if<general_layout>(&s.layout)) {
        write_general(out, s, *lines, values, rule);
    } else {
        write_common_current(out, s, std::get<common_current_layout>(s.layout), values, rule);
    }
    out.flush();
    commit_safe_file(file);
}

}  // namespace quavlet
