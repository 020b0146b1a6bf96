// The command line: what a run is asked to do, taken from its arguments.
//
//     quavlet [--seed=N | --seed N] infile outfile pcnt floor LOC_X|LOC_XZ ADD_NOISE|ADD_SD
//     quavlet --help | -h
//     quavlet --version
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quavlet {

// The arguments of a run, checked.
struct run_settings {
    std::string infile;   // the paths whole, without trailing blanks; "-" is
    std::string outfile;  // standard input or output
    double pcnt = 0;
    double floor = 0;
    bool loc_xz = false;
    bool add_noise = false;
    std::optional<std::int32_t> seed;  // the clock reading to seed with, instead of the clock
};

struct command {
    enum class kind { run, help, version } what = kind::run;
    run_settings settings;  // for kind::run
};

// Takes the arguments (without the program name). The seed option may stand
// anywhere; it is taken out first. A second seed option, a seed option
// without its value or a count of other arguments that is not six ends the
// run with the usage text to show; a bad argument with its message (a
// free-form line). The checks run in argument order, the seed first.
command read_command_line(std::span<const std::string_view> args);

// A pcnt above 1 is most likely a percent given as one: the note for standard
// error that says what it is and what to give instead ("quavlet: note: pcnt 5
// is 500 % of each value; for 5 % give 0.05"); else empty.
std::string percent_note(double pcnt);

// The usage text: an empty line and two lines of text.
std::string usage_text();

// What --help shows: how to call the program, an example, the values of a
// data line, what each argument and option means, and where to read more.
std::string help_text();

}  // namespace quavlet
