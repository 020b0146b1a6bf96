#include "driver/command_line.hpp"

#include <array>

#include "text/fixed_text.hpp"
#include "text/free_form.hpp"
#include "text/records.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

constexpr std::size_t path_length = 200;
constexpr std::size_t argument_length = 60;

// Reads one non-negative real from a command-line argument, or ends the run
// with the argument's messages.
double take_non_negative(std::string_view argument, std::string_view unreadable,
                         std::string_view negative, std::FILE* out) {
    std::array<char, argument_length> text{};
    copy_fixed(text, argument);
    double value = 0;
    const free_form_target target[] = {&value};
    if (!read_all(std::string_view(text.data(), text.size()), target)) {
        write_free_form_line(out, unreadable);
        stop_run(exit_status::usage);
    }
    if (value < 0) {
        write_free_form_line(out, negative);
        stop_run(exit_status::usage);
    }
    return value;
}

bool argument_is(std::string_view argument, std::string_view keyword) {
    std::array<char, argument_length> text{};
    copy_fixed(text, argument);
    return blank_padded_equal(std::string_view(text.data(), text.size()), keyword);
}

std::string take_path(std::string_view argument) {
    std::array<char, path_length> text{};
    copy_fixed(text, argument);
    return std::string(trimmed(std::string_view(text.data(), text.size())));
}

}  // namespace

void write_usage(std::FILE* out) {
    static constexpr layout_item usage[] = {
        layout::record_break(),
        layout::literal(
            "Usage: quavlet  infile outfile  pcnt floor [LOC_X|LOC_XZ] [ADD_NOISE|ADD_SD]"),
        layout::record_break(),
        layout::literal("For 5%, enter 0.05."),
    };
    write_record(out, usage, {});
}

command read_command_line(std::span<const std::string_view> args, std::FILE* out) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        return {command::kind::help, {}};
    }
    if (args.size() == 1 && args[0] == "--version") {
        return {command::kind::version, {}};
    }
    if (args.size() != 6) {
        write_usage(out);
        stop_run(exit_status::usage);
    }
    run_settings r;
    r.infile = take_path(args[0]);
    r.outfile = take_path(args[1]);
    r.pcnt = take_non_negative(args[2], "Error: can't read percent.",
                               "Error: percent must be positive.", out);
    r.floor = take_non_negative(args[3], "Error: can't read floor.",
                                "Error: floor must be positive.", out);
    if (argument_is(args[4], "LOC_X")) {
        r.loc_xz = false;
    } else if (argument_is(args[4], "LOC_XZ")) {
        r.loc_xz = true;
    } else {
        write_free_form_line(out, "Error: LOC_X or LOC_XZ should be entered.");
        stop_run(exit_status::usage);
    }
    r.add_noise = argument_is(args[5], "ADD_NOISE");
    if (!r.add_noise && !argument_is(args[5], "ADD_SD")) {
        write_free_form_line(out, "Error: ADD_NOISE or ADD_SD should be entered.");
        stop_run(exit_status::usage);
    }
    return {command::kind::run, std::move(r)};
}

}  // namespace quavlet
