#include "output/writer.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "noise/standard_deviation.hpp"
#include "output/safe_file.hpp"
#include "survey/survey_check.hpp"
#include "text/fields.hpp"
#include "text/fixed_text.hpp"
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

char* put_position(char* out, double x) {
    render_real(out, x, 15, 7);
    return out + 15;
}

// An electrode's x position, followed by its z position when the survey has
// them.
char* put_electrode(char* out, const electrodes& e, electrode_id id) {
    out = put_position(out, e.x[id]);
    return e.z.empty() ? out : put_position(out, e.z[id]);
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

void write_title(record_buffer& out, const survey_data& s) {
    const std::string_view title = trimmed(std::string_view(s.title.data(), s.title.size()));
    char* p = out.next();
    std::memcpy(p, title.data(), title.size());
    out.end_record(p + title.size());
}

// Every datum in the order of the file's data lines, with its four electrodes.
void write_general(record_buffer& out, const survey_data& s, const general_layout& lines,
                   std::span<const double> values, sd_rule rule) {
    const electrodes& e = s.positions;
    for (std::size_t i = 0; i < values.size(); ++i) {
        char* p = out.next();
        p = put_position(p, e.x[lines.a[i]]);
        p = put_position(p, e.x[lines.b[i]]);
        p = put_position(p, e.x[lines.m[i]]);
        p = put_position(p, e.x[lines.n[i]]);
        p = put_value(p, values[i]);
        p = put_value(p, standard_deviation(s.dobs[i], rule));
        out.end_record(p);
    }
}

void write_common_current(record_buffer& out, const survey_data& s, const common_current_layout& cc,
                          std::span<const double> values, sd_rule rule) {
    const electrodes& e = s.positions;
    char* p = out.next();
    out.end_record(put_count(p, s.ncur, 4, 0));
    out.end_record(out.next());

    std::size_t d = 0;
    for (const source& k : cc.sources) {
        p = out.next();
        p = put_electrode(p, e, k.a);
        p = put_electrode(p, e, k.b);
        out.end_record(put_count(p, k.ndat, 5, 1));

        const std::size_t group_end = d + static_cast<std::size_t>(k.ndat);
        for (; d < group_end; ++d) {
            p = out.next();
            p = put_electrode(p, e, cc.m[d]);
            p = put_electrode(p, e, cc.n[d]);
            p = put_value(p, values[d]);
            p = put_value(p, standard_deviation(s.dobs[d], rule));
            out.end_record(p);
        }
        out.end_record(out.next());
    }
}

}  // namespace

void write_observations(const survey_data& s, const std::string& file_name,
                        std::span<const double> values, sd_rule rule) {
    if (const std::string_view broken = broken_rule(s); !broken.empty()) {
        throw std::logic_error("the data set to write breaks a rule: " + std::string(broken));
    }
    if (values.size() != s.dobs.size()) {
        throw std::logic_error("the values to write are not one per datum");
    }
    std::unique_ptr<char[]> data(new char[chunk_size]);
    safe_file file;
    open_safe_file(file, file_name);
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
