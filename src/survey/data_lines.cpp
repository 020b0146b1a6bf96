/*
 * Steps through the input past blank and comment lines, and takes in an IP-type line where one
 * stands. The caller's data_line is overwritten at each step: take_ip_type reads the value from
 * it, then moves it on to the next data line. A read failure ends the run, so false from
 * next_data_line means the end of the input.
 */
#include "survey/data_lines.hpp"

#include <cerrno>
#include <cstring>

#include "text/field_failure.hpp"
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

// Needs is_ip_type() to hold: the first 7 characters are dropped unchecked, so "IPTYPE=0" gives
// "0".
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
        // Set before the test below, so that at the end of the file line still holds the last line
        // passed over, for the caller's message.
        line.text = read;
        line.number = file.input.line_number();
        // Only spaces count as blank; a line of tabs is returned as data.
        if (read.empty() || read.front() == '%' || read.front() == '!' ||
            read.find_first_not_of(' ') == std::string_view::npos) {
            continue;
        }
        return true;
    }
}

ip_type_step take_ip_type(const observation_file& file, data_line& line, std::int32_t& ip_type) {
    if (!line.is_ip_type()) {
        return {};
    }
    // Kept because next_data_line overwrites line.number.
    const std::int64_t number = line.number;
    const std::array<free_form_target, 1> target{&ip_type};
    // On failure line stays on the IP-type line, where why_ip_type_unread needs it.
    if (!read_all(line.ip_type_value(), target)) {
        return {ip_type_step::kind::unreadable, number};
    }
    if (!next_data_line(file, line)) {
        return {ip_type_step::kind::file_ended, number};
    }
    return {ip_type_step::kind::taken, number};
}

std::string why_ip_type_unread(const data_line& line) {
    std::int32_t ignored = 0;
    const std::array<free_form_target, 1> target{&ignored};
    const std::array<std::string_view, 1> name{"IPTYPE value"};
    std::string why =
        describe(find_field_failure(line.ip_type_value(), target), line.ip_type_value(), name);
    if (line.cut()) {
        why += cut_note;
    }
    return why;
}

std::string why_ip_type_refused(std::int32_t ip_type) {
    return "IPTYPE value: " + std::to_string(ip_type) + ", expected 0: every datum is a DC datum";
}

}  // namespace quavlet
