#include "survey/data_lines.hpp"

#include <cerrno>
#include <cstring>

#include "text/free_form.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

constexpr std::string_view ip_type_keyword = "IPTYPE=";

[[noreturn]] void stop_read_failed(const observation_file& file, int error) {
    stop_run_with_report(error == ENOMEM ? end_kind::out_of_memory : end_kind::io_failure,
                         "cannot read input file", file.name, std::strerror(error));
}

}  // namespace

bool data_line::is_ip_type() const {
    return text.starts_with(ip_type_keyword);
}

std::string_view data_line::ip_type_value() const {
    return text.substr(ip_type_keyword.size());
}

bool next_data_line(const observation_file& file, data_line& line) {
    while (true) {
        std::string_view read;
        if (const input_outcome got = file.input.next_line(line_length, read); !got.is_done()) {
            if (got.is_failure()) {
                stop_read_failed(file, got.error);
            }
            return false;
        }
        line.text = read;
        if (read.empty() || read.front() == '%' || read.front() == '!' ||
            read.find_first_not_of(' ') == std::string_view::npos) {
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
