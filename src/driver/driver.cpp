#include "driver/driver.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_end.hpp"
#include "driver/text.hpp"
#include "noise/noise.hpp"
#include "output/writer.hpp"
#include "survey/reader.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

namespace {

void write_usage() {
    static constexpr layout_item usage[] = {
        layout::record_break(),
        layout::literal(
            "Usage: quavlet  infile outfile  pcnt floor [LOC_X|LOC_XZ] [ADD_NOISE|ADD_SD]"),
        layout::record_break(),
        layout::literal("For 5%, enter 0.05."),
    };
    write_record(channels.out, usage, {});
}

// Reads one non-negative real from a command-line argument, or ends the run
// with the argument's messages.
double take_non_negative(std::string_view argument, std::string_view unreadable,
                         std::string_view negative) {
    std::array<char, argument_length> text{};
    copy_fixed(text, argument);
    double value = 0;
    const free_form_target target[] = {&value};
    if (!read_all(std::string_view(text.data(), text.size()), target)) {
        write_free_form_line(unreadable);
        stop_run(exit_status::usage);
    }
    if (value < 0) {
        write_free_form_line(negative);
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

// The anonymous run log: removed by the system however the process ends.
struct run_log_file {
    run_log_file() {
        channels.run_log = std::tmpfile();
        if (channels.run_log == nullptr) {
            stop_fatal("cannot create the run log", "temporary file", std::strerror(errno),
                       exit_status::io_error);
        }
    }
    ~run_log_file() {
        std::fclose(channels.run_log);
        channels.run_log = nullptr;
    }
    run_log_file(const run_log_file&) = delete;
    run_log_file& operator=(const run_log_file&) = delete;
};

void run(int argc, const char* const* argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        write_usage();
        stop_run(exit_status::ok);
    }
    if (args.size() == 1 && args[0] == "--version") {
        static constexpr layout_item version[] = {layout::literal("quavlet "), layout::text()};
        const field_value value[] = {std::string_view(QUAVLET_VERSION)};
        write_record(channels.out, version, value);
        stop_run(exit_status::ok);
    }
    if (args.size() != 6) {
        write_usage();
        stop_run(exit_status::usage);
    }
    const std::string infile = take_path(args[0]);
    const std::string outfile = take_path(args[1]);
    const double pcnt = take_non_negative(args[2], "Error: can't read percent.",
                                          "Error: percent must be positive.");
    const double floor =
        take_non_negative(args[3], "Error: can't read floor.", "Error: floor must be positive.");
    bool loc_xz = false;
    if (argument_is(args[4], "LOC_X")) {
        loc_xz = false;
    } else if (argument_is(args[4], "LOC_XZ")) {
        loc_xz = true;
    } else {
        write_free_form_line("Error: LOC_X or LOC_XZ should be entered.");
        stop_run(exit_status::usage);
    }
    const bool add_noise = argument_is(args[5], "ADD_NOISE");
    if (!add_noise && !argument_is(args[5], "ADD_SD")) {
        write_free_form_line("Error: ADD_NOISE or ADD_SD should be entered.");
        stop_run(exit_status::usage);
    }

    const run_log_file run_log;
    survey_data survey;
    read_observations(survey, infile, loc_xz);
    assign_sd(survey, pcnt, floor);
    if (add_noise) {
        const std::vector<double> dnoisy = add_gaussian_noise(survey);
        write_observations(survey, outfile, dnoisy, survey.dsd);
    } else {
        write_observations(survey, outfile, survey.dobs, survey.dsd);
    }
    stop_run(exit_status::ok);
}

}  // namespace

int run_quavlet(int argc, const char* const* argv) {
    int status = exit_status::ok;
    try {
        run(argc, argv);
    } catch (const run_ended& end) {
        status = end.status;
    } catch (const std::bad_alloc&) {
        // Storage that no procedure asked for with a check of its own.
        status = exit_status::out_of_memory;
        std::fputs("quavlet: out of memory\r\n", channels.err);
    } catch (const std::exception& fault) {
        // A broken invariant inside the program: reported, never a crash.
        status = exit_status::internal_error;
        std::fprintf(channels.err, "quavlet: internal error: %s\r\n", fault.what());
    }
    if (std::fflush(channels.out) != 0 && status == exit_status::ok) {
        std::fputs("quavlet: cannot write: standard output\r\n", channels.err);
        status = exit_status::io_error;
    }
    return status;
}

}  // namespace quavlet
