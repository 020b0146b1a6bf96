#include "survey/data_lines.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "survey/reader_endings.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {
constexpr std::string_view ip_type_keyword = "IPTYPE=";
}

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

void stop_read_failed(const observation_file& file, int error) {
    stop_fatal("cannot read input file", file.name, std::strerror(error),
               error == ENOMEM ? exit_status::out_of_memory : exit_status::io_error);
}

bool next_data_line(const observation_file& file, data_line& line) {
    while (true) {
        const std::size_t spare = 1 - line.current;
        auto& buffer = line.buffers[spare];
        std::size_t stored = 0;
        if (const input_outcome read = file.input.read_line(buffer, stored); !read.is_done()) {
            if (read.is_failure()) {
                stop_read_failed(file, read.error);
            }
            return false;
        }
        // The spare buffer is blank after its last line's characters, so only
        // those need padding over, and the dropped CR that may follow the new
        // line's characters.
        const std::size_t pad_end =
            std::min(std::max(line.lengths[spare], stored + 1), line_length);
        if (stored < pad_end) {
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(stored),
                      buffer.begin() + static_cast<std::ptrdiff_t>(pad_end), ' ');
        }
        line.current = spare;
        line.lengths[spare] = stored;
        const char first = buffer[0];
        if (first == '%' || first == '!') {
            continue;
        }
        if (line.text().find_first_not_of(' ') == std::string_view::npos) {
            continue;
        }
        return true;
    }
}

bool take_ip_type(const observation_file& file, data_line& line, std::int32_t& ip_type) {
    if (!line.is_ip_type()) {
        return true;
    }
    const std::array<free_form_target, 1> target{&ip_type};
    if (!read_all(line.ip_type_value(), target)) {
        return false;
    }
    (void)next_data_line(file, line);
    return true;
}

datum_status read_datum_values(std::string_view text, std::span<const free_form_target> targets,
                               bool first, bool& no_sd) {
    if (first) {
        no_sd = !read_all(text, targets);
    }
    if (no_sd) {
        return read_all(text, targets.first(targets.size() - 1)) ? datum_status::ok
                                                                 : datum_status::unreadable;
    }
    if (!read_all(text, targets)) {
        return datum_status::unreadable;
    }
    return *std::get<double*>(targets.back()) > 0.0 ? datum_status::ok
                                                    : datum_status::sd_not_positive;
}

void stop_if_anything_held(const observation_file& file, std::int64_t count,
                           const held_storage_failure& storage, const held_failure& values,
                           void (*stop_unreadable)(const observation_file&, std::string_view)) {
    if (count > max_data) {
        stop_out_of_memory(file.channels);
    }
    storage.stop_if_failed(file.channels, file.name);
    if (values.status == datum_status::unreadable) {
        stop_unreadable(file, values.shown);
    }
    if (values.status == datum_status::sd_not_positive) {
        stop_sd_error(file, values.shown);
    }
}

void stop_sd_error(const observation_file& file, std::string_view shown) {
    namespace L = layout;
    static constexpr std::array items{
        L::record_break(), L::text(),
        L::record_break(), L::literal("Standard deviation must be greater than zero."),
        L::record_break(), L::text(),
    };
    stop_line_error(file, items, shown);
}

void stop_line_error(const observation_file& file, std::span<const layout_item> items,
                     std::string_view shown) {
    const std::array<field_value, 2> values{shown, file.name};
    stop_reader_error(file.channels, items, values);
}

}  // namespace quavlet
