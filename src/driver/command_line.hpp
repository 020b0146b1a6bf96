// The command line: what a run is asked to do, taken from its arguments.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace quavlet {

// The six arguments of a run, checked.
struct run_settings {
    std::string infile;  // the paths without their trailing blanks
    std::string outfile;
    double pcnt = 0;
    double floor = 0;
    bool loc_xz = false;
    bool add_noise = false;
};

struct command {
    enum class kind { run, help, version } what = kind::run;
    run_settings settings;  // for kind::run
};

// Takes the arguments (without the program name). A wrong count gives the
// usage text and a bad argument its message, both on out, and ends the run
// (exit_status::usage); the checks run in argument order.
command read_command_line(std::span<const std::string_view> args, std::FILE* out);

// The usage text: an empty line and two lines of text.
void write_usage(std::FILE* out);

}  // namespace quavlet
