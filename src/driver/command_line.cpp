/*
 * Turns the argument list into a command, which asks for the help text, the version, or a run with
 * its settings, and builds the texts shown to the user. The seed option is taken out first, so the
 * six remaining arguments can be read by position. An argument list that can't be used ends the
 * run with the usage kind, showing either the usage text or one line that names the argument at
 * fault. A run command is therefore returned only once all its arguments have been accepted. The
 * note on a large pcnt is built separately, from the number alone.
 */
#include "driver/command_line.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "text/fixed_text.hpp"
#include "text/number.hpp"
#include "text/records.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

constexpr std::string_view seed_option = "--seed";

// For arguments wrong in number or arrangement; a single argument that can't be used gets its own
// line through stop_with_message. Neither returns, so callers go on as if the test had passed.
[[noreturn]] void stop_with_usage() {
    stop_run_with_message(end_kind::usage, usage_text());
}

[[noreturn]] void stop_with_message(std::string_view message) {
    stop_run_with_message(end_kind::usage, free_form_line(message));
}

bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

// The whole argument must be one number, blanks and tabs around it allowed;
// then it must not be negative.
double take_non_negative(std::string_view argument, std::string_view unreadable,
                         std::string_view negative) {
    while (!argument.empty() && is_blank_or_tab(argument.front())) {
        argument.remove_prefix(1);
    }
    while (!argument.empty() && is_blank_or_tab(argument.back())) {
        argument.remove_suffix(1);
    }
    double value = 0;
    // An argument of blanks alone is empty by now and counts as unreadable, not as zero.
    if (argument.empty() || !parse_real(argument, value)) {
        stop_with_message(unreadable);
    }
    if (value < 0) {
        stop_with_message(negative);
    }
    return value;
}

// An optional sign and decimal digits, from -2^31 to 2^32 - 1, taken modulo
// 2^32 as a signed 32-bit number.
std::optional<std::int32_t> seed_value(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Testing after every digit keeps magnitude far inside 64 bits however long the text is:
        // the largest value ever formed is 4294967295 * 10 + 9.
        if (magnitude > std::int64_t{0xFFFFFFFF}) {
            return std::nullopt;
        }
    }
    // The negative side ends sooner: -2147483648 is taken and -2147483649 refused, though
    // 2147483649 without the sign is accepted.
    if (negative && magnitude > std::int64_t{1} << 31) {
        return std::nullopt;
    }
    const std::int64_t n = negative ? -magnitude : magnitude;
    // The step through uint32_t does the wrapping: 4294967295 becomes -1 and 2147483648 becomes
    // -2147483648, so each of these gives the same seed as its negative twin.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

std::string take_path(std::string_view argument) {
    return std::string(trimmed(argument));
}

// x > 0 times 10^places, in decimals: the shortest digits that read back as
// x, moved by places; fixed as in 500 or 0.05, in scientific form as in
// 2e+302 only where fixed would be longer than a double is precise.
std::string shifted_decimal(double x, int places) {
    // The shortest scientific form of a double needs at most 24 characters, so the conversion
    // can't run out of room and its error code isn't tested.
    std::array<char, 32> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::scientific);
    const std::string_view scientific(text.data(),
                                      static_cast<std::size_t>(written.ptr - text.data()));
    // d.ddde+XX or de+XX
    const std::size_t e = scientific.find('e');
    std::string digits(1, scientific[0]);
    // With one digit the e directly follows it, as in 5e-02, and there is no point to skip.
    // Otherwise the decimals start at index 2: 1.25e+01 gives the digits 125.
    if (e > 1) {
        digits += scientific.substr(2, e - 2);
    }
    std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars accepts a minus sign but no plus, so +01 would otherwise leave exponent at 0.
    if (exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    exponent += places;  // x * 10^places = d.ddd * 10^exponent
    if (exponent > 17 || exponent < -7) {
        std::string shown = digits.substr(0, 1);
        if (digits.size() > 1) {
            shown += '.' + digits.substr(1);
        }
        return shown + (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
    }
    // The point comes before all the digits: 12.5 moved by -2 has digits 125 and exponent -1, so
    // no zeros are added and the result is 0.125; 5 moved by -2 has exponent -2 and gives 0.05.
    if (exponent < 0) {
        return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // Number of digits before the point. For 5 moved by 2 it is 3, so two zeros are appended to
    // give 500; for 12.5 unmoved it is 2, and the digits 125 are split into 12.5.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        return digits + std::string(whole - digits.size(), '0');
    }
    return digits.substr(0, whole) + '.' + digits.substr(whole);
}

}  // namespace

// Empty when pcnt is at most 1, or not a number. For 5 the note says that pcnt 5 is 500 % of each
// value and that 0.05 gives 5 %. Moving the decimal point in the digits, not multiplying by 100,
// keeps rounding errors out of the text and can't overflow.
std::string percent_note(double pcnt) {
    if (!(pcnt > 1)) {
        return {};
    }
    const std::string given = shifted_decimal(pcnt, 0);
    return "quavlet: note: pcnt " + given + " is " + shifted_decimal(pcnt, 2) +
           " % of each value; for " + given + " % give " + shifted_decimal(pcnt, -2);
}

std::string usage_text() {
    static constexpr layout_item usage[] = {
        layout::record_break(),
        layout::literal(
            "Usage: quavlet  infile outfile  pcnt floor [LOC_X|LOC_XZ] [ADD_NOISE|ADD_SD]"),
        layout::record_break(),
        layout::literal("For 5%, enter 0.05."),
    };
    return format_records(usage, {});
}

// Every line, the last included, ends in CR LF. The seed range stated here is the one seed_value
// enforces, so the two must change together.
std::string help_text() {
    // Each line fits a terminal of 80 columns.
    static constexpr std::string_view lines[] = {
        "Usage:",
        "  quavlet [--seed=N] infile outfile pcnt floor LOC_X|LOC_XZ ADD_NOISE|ADD_SD",
        "  quavlet --help | -h | --version",
        "",
        "Gives every datum of a 2-D DC resistivity observation file the standard",
        "deviation sd = |value| x pcnt + floor and, with ADD_NOISE, Gaussian noise of",
        "that size; writes the result in the layout of infile.",
        "",
        "Example: 5 % of each value plus 0.001, and noise drawn from seed 1:",
        "  quavlet --seed=1 survey.dat noisy.dat 0.05 0.001 LOC_X ADD_NOISE",
        "",
        "A data line of infile holds, in this order (the sd is optional):",
        "  x of A   x of B   x of M   x of N   value   [sd]",
        "A file whose first line is COMMON_CURRENT lists current sources instead.",
        "",
        "  infile     observation file to read; - reads standard input",
        "  outfile    observation file to write (may be infile); - writes standard",
        "             output",
        "  pcnt       relative error, a fraction of the value: 0.05 for 5 % (0 or more)",
        "  floor      absolute error, in the units of the data (0 or more)",
        "  LOC_X      positions are x only; LOC_XZ: x and z (common-current files)",
        "  ADD_NOISE  add Gaussian noise of the new standard deviation to every value;",
        "             ADD_SD: keep the values, replace only the standard deviations",
        "  --seed=N, --seed N",
        "             seed the noise with N (an integer from -2147483648 to",
        "             4294967295) instead of the clock: the same N gives the same",
        "             noise; may stand anywhere among the arguments. Without it,",
        "             runs started within the same second can repeat their",
        "             noise: for several realisations, or several files, give",
        "             every run its own --seed",
        "  --help, -h this text; --version: the version",
        "",
        "The output has the layout of infile; values and standard deviations",
        "keep six significant digits (positions eight); comment and IPTYPE",
        "lines are dropped.",
        "",
        "See `man quavlet` and `file-formats.md` (installed in share/doc/quavlet)",
        "for both layouts, every message and the exit statuses.",
    };
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

command read_command_line(std::span<const std::string_view> args) {
    // Help and version count only as the sole argument; beside others they are taken as positional
    // or as the seed's value.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        return {command::kind::help, {}};
    }
    if (args.size() == 1 && args[0] == "--version") {
        return {command::kind::version, {}};
    }
    // The seed option first: out of the arguments, wherever it stands.
    std::optional<std::string_view> seed_text;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::optional<std::string_view> value;
        if (arg == seed_option) {
            if (i + 1 == args.size()) {
                stop_with_usage();
            }
            // Advancing i consumes the value, whatever it looks like, so it isn't also counted as
            // positional.
            value = args[++i];
        } else if (arg.starts_with(seed_option) && arg[seed_option.size()] == '=') {
            value = arg.substr(seed_option.size() + 1);
        } else {
            // Unknown options land here too, so a misspelt one beside six good arguments makes
            // seven and brings up the usage text.
            positional.push_back(arg);
            continue;
        }
        // A second seed is refused even if it repeats the first.
        if (seed_text) {
            stop_with_usage();
        }
        seed_text = value;
    }
    if (positional.size() != 6) {
        stop_with_usage();
    }
    run_settings r;
    if (seed_text) {
        // Read only after the count has been checked, so a wrong number of arguments is reported
        // before a bad seed. An empty value, as in --seed= alone, is unreadable.
        r.seed = seed_value(*seed_text);
        if (!r.seed) {
            stop_with_message("Error: can't read seed.");
        }
    }
    r.infile = take_path(positional[0]);
    r.outfile = take_path(positional[1]);
    r.pcnt = take_non_negative(positional[2], "Error: can't read percent.",
                               "Error: percent must be positive.");
    r.floor = take_non_negative(positional[3], "Error: can't read floor.",
                                "Error: floor must be positive.");
    // A keyword followed by blanks only, however many.
    if (blank_padded_equal(positional[4], "LOC_X")) {
        r.loc_xz = false;
    } else if (blank_padded_equal(positional[4], "LOC_XZ")) {
        r.loc_xz = true;
    } else {
        stop_with_message("Error: LOC_X or LOC_XZ should be entered.");
    }
    // Anything but ADD_NOISE leaves this false, so ADD_SD has to be confirmed separately before
    // false can stand for it.
    r.add_noise = blank_padded_equal(positional[5], "ADD_NOISE");
    if (!r.add_noise && !blank_padded_equal(positional[5], "ADD_SD")) {
        stop_with_message("Error: ADD_NOISE or ADD_SD should be entered.");
    }
    return {command::kind::run, std::move(r)};
}

}  // namespace quavlet
