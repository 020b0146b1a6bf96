#include "survey/data_lines.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/free_form.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

constexpr std::string_view ip_type_keyword = "IPTYPE=";

[[noreturn]] void stop_read_failed(const observation_file& file, int error) {
    stop_fatal(error == ENOMEM ? end_kind::out_of_memory : end_kind::io_failure,
               "cannot read input file", file.name, std::strerror(error));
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

}  // namespace quavlet
