// The command line, taken in process: the argument count, the checks of
// arguments 3 to 6 in their order, the seed option and the informational
// options.
#include "driver/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::crlf;

const std::string& usage = testing::usage_text;

// The views borrow the bytes of args, so args has to outlive the call; a vector passed as a
// temporary lives to the end of the full expression, which covers the checks made directly on the
// result.
command take(const std::vector<std::string>& args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    return read_command_line(views);
}

// What showing the ending of these arguments writes, or nothing when they are
// accepted.
std::optional<std::string> refusal(const std::vector<std::string>& args) {
    // A thrown run_end comes back as a value here, so one call serves both outcomes: an accepted
    // command line gives nullopt, which compares unequal to any expected text and fails the test
    // that wanted a refusal.
    const std::optional<run_end> end = testing::ending_of([&] { take(args); });
    if (!end) {
        return std::nullopt;
    }
    // Checked for each refusal, so the tests need to compare only the text. These are EXPECT and
    // not ASSERT because ASSERT needs a function that returns void.
    EXPECT_EQ(end->kind, end_kind::usage);
    EXPECT_EQ(end->to_error, "");
    return end->to_output;
}

// Puts two plain paths in front of rest, so that a table row holds just arguments 3 to 6, the ones
// with checks of their own.
std::vector<std::string> with_paths(const std::vector<std::string>& rest) {
    std::vector<std::string> args{"in.dat", "out.dat"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

TEST(ReadCommandLine, TakesTheSixArguments) {
    // Each argument carries a liberty that must be accepted: blanks after a path or keyword, a
    // blank before or after a number, and D as the exponent letter, so that "1D-3 " is 0.001. The
    // blank inside "out dir" has to survive.
    const command c =
        take({"in.dat  ", "out dir/out.dat ", " 5e-2", "1D-3 ", "LOC_XZ   ", "ADD_NOISE"});
    ASSERT_EQ(c.what, command::kind::run);
    EXPECT_EQ(c.settings.infile, "in.dat");  // trailing blanks only go
    EXPECT_EQ(c.settings.outfile, "out dir/out.dat");
    EXPECT_EQ(c.settings.pcnt, 0.05);
    EXPECT_EQ(c.settings.floor, 0.001);
    EXPECT_TRUE(c.settings.loc_xz);
    EXPECT_TRUE(c.settings.add_noise);
    EXPECT_EQ(c.settings.seed, std::nullopt);

    // The other keyword of each pair, so that both flags are seen false as well as true.
    const command sd = take(with_paths({"0", "0", "LOC_X", "ADD_SD"}));
    EXPECT_FALSE(sd.settings.loc_xz);
    EXPECT_FALSE(sd.settings.add_noise);
}

// The counts tried are 0, 1, 5 and 7, which takes in both neighbours of the six that are accepted.
TEST(ReadCommandLine, WrongArgumentCountGivesTheUsageText) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"a"},
                                               {"a", "b", "0.05", "0", "LOC_X"},
                                               {"a", "b", "0.05", "0", "LOC_X", "ADD_SD", "x"}}) {
        EXPECT_EQ(refusal(args), usage) << args.size() << " arguments";
    }
}

TEST(ReadCommandLine, HelpAndVersion) {
    EXPECT_EQ(take({"--help"}).what, command::kind::help);
    EXPECT_EQ(take({"-h"}).what, command::kind::help);
    EXPECT_EQ(take({"--version"}).what, command::kind::version);
    // Only alone.
    EXPECT_EQ(refusal({"--help", "x"}), usage);
    // How to call the program from the first line on, no empty line before.
    const std::string help = help_text();
    EXPECT_TRUE(
        help.starts_with("Usage:\r\n  quavlet [--seed=N] infile outfile pcnt floor "
                         "LOC_X|LOC_XZ ADD_NOISE|ADD_SD\r\n"))
        << help;
    EXPECT_NE(help.find("--seed=N, --seed N\r\n"), std::string::npos) << help;
    EXPECT_NE(help.find("- reads standard input"), std::string::npos) << help;
    // What a new user needs first: the rule, the values of a data line in
    // their order, that unseeded runs can repeat their noise, what the output
    // keeps and drops, and where to read more.
    for (const char* told : {"sd = |value| x pcnt + floor",
                             "\r\n  x of A   x of B   x of M   x of N   value   [sd]\r\n",
                             "within the same second can repeat their", "every run its own --seed",
                             "six significant digits", "comment and IPTYPE\r\nlines",
                             "See `man quavlet` and `file-formats.md`"}) {
        EXPECT_NE(help.find(told), std::string::npos) << told;
    }
    // The example is a command the program takes as it reads.
    const std::string example = "\r\n  quavlet --seed=";
    const std::size_t at = help.find(example);
    ASSERT_NE(at, std::string::npos) << help;
    std::vector<std::string> args;
    std::istringstream words(help.substr(at + 4, help.find("\r\n", at + 2) - at - 4));
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    ASSERT_EQ(args.front(), "quavlet");
    const command c = take(std::vector<std::string>(args.begin() + 1, args.end()));
    EXPECT_EQ(c.what, command::kind::run);
    EXPECT_TRUE(c.settings.add_noise);
    EXPECT_EQ(c.settings.pcnt, 0.05);
    EXPECT_EQ(c.settings.seed, 1);
    // Every line fits a terminal.
    for (std::size_t start = 0, end; (end = help.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        EXPECT_LT(end - start, 80U) << help.substr(start, end - start);
    }
}

struct argument_case {
    std::vector<std::string> args;  // arguments 3 to 6
    const char* message;            // without the leading blank and line end
};

// The order is percent readable, percent sign, floor readable, floor sign, location, mode. The row
// with "5%", "-1", "loc_x" and "NOISE" is wrong in all four arguments and must give the first
// message alone. In "-0.05 x" the trailing text wins over the minus sign, because a number is
// judged readable before its sign is looked at.
TEST(ReadCommandLine, ArgumentChecksInOrderWithTheirMessages) {
    // Keywords must match in case and may have blanks after them, but no blank before and no tab
    // after. The rows with 60 or 70 blanks followed by more text make sure that an argument is
    // compared to its very end and not cut at some width.
    const argument_case cases[] = {
        {{"", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"   ", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"5%", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{",", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"/", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"inf", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"5%", "-1", "loc_x", "NOISE"}, "Error: can't read percent."},  // first failure only
        {{"-0.01", "0", "LOC_X", "ADD_SD"}, "Error: percent must be positive."},
        {{"0.05", "x", "LOC_X", "ADD_SD"}, "Error: can't read floor."},
        {{"0.05", "-1e-300", "LOC_X", "ADD_SD"}, "Error: floor must be positive."},
        {{"0.05", "0", "loc_x", "ADD_SD"}, "Error: LOC_X or LOC_XZ should be entered."},
        {{"0.05", "0", " LOC_X", "ADD_SD"}, "Error: LOC_X or LOC_XZ should be entered."},
        {{"0.05", "0", "LOC_Y", "ADD_SD"}, "Error: LOC_X or LOC_XZ should be entered."},
        {{"0.05", "0", "LOC_X", "add_sd"}, "Error: ADD_NOISE or ADD_SD should be entered."},
        {{"0.05", "0", "LOC_XZ", "ADD_NOISES"}, "Error: ADD_NOISE or ADD_SD should be entered."},
        // Each argument is taken whole: a decimal comma, a unit, a second
        // value, a slash or a repeat count make it unreadable.
        {{"0,05", "0,001", "LOC_X", "ADD_NOISE"}, "Error: can't read percent."},
        {{"0.05", "0,001", "LOC_X", "ADD_NOISE"}, "Error: can't read floor."},
        {{"5 %", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"0.05 0.01", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"0.05\t1", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"0.05,", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"0.05/", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"3*0.05", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},
        {{"-0.05 x", "0", "LOC_X", "ADD_SD"}, "Error: can't read percent."},  // before the sign
        {{"0.05", "1 mV", "LOC_X", "ADD_SD"}, "Error: can't read floor."},
        {{"0.05", "0", "LOC_X" + std::string(70, ' ') + "junk", "ADD_SD"},
         "Error: LOC_X or LOC_XZ should be entered."},
        {{"0.05", "0", "LOC_X\t", "ADD_SD"}, "Error: LOC_X or LOC_XZ should be entered."},
        {{"0.05", "0", "LOC_X", "ADD_SD" + std::string(60, ' ') + "x"},
         "Error: ADD_NOISE or ADD_SD should be entered."},
    };
    for (const argument_case& c : cases) {
        // The blank and the line end that the table leaves out are added here. An accepted row
        // fails too, since refusal then returns nullopt.
        EXPECT_EQ(refusal(with_paths(c.args)), crlf(std::string(" ") + c.message + "\n"))
            << c.message << " for " << c.args[0] << " " << c.args[1] << " " << c.args[2] << " "
            << c.args[3];
    }
}

TEST(ReadCommandLine, AcceptedArguments) {
    struct accepted_case {
        std::vector<std::string> args;
        double pcnt;
        double floor;
    };
    // "1.5-1" has an exponent without a letter and means 1.5 x 10^-1 = 0.15; "5q-2" takes q as the
    // exponent letter and gives 0.05. Blanks and tabs around a number are skipped. "-0" passes the
    // sign check because -0.0 is not below zero.
    const accepted_case cases[] = {
        {{"0", "0", "LOC_X", "ADD_SD"}, 0, 0},
        {{"-0", "-0", "LOC_X", "ADD_SD"}, -0.0, -0.0},
        {{"5e-2", "0.001", "LOC_XZ", "ADD_NOISE"}, 0.05, 0.001},
        {{"0.05  ", "1D-3", "LOC_X   ", "ADD_NOISE  "}, 0.05, 0.001},
        {{"1.5-1", "3", "LOC_X", "ADD_SD"}, 0.15, 3},
        {{" \t0.05\t ", "  5q-2", "LOC_X" + std::string(80, ' '), "ADD_SD" + std::string(80, ' ')},
         0.05,
         0.05},
        {{".05", "+0", "LOC_XZ", "ADD_NOISE"}, 0.05, 0},
    };
    for (const accepted_case& c : cases) {
        // Taking the arguments inside ending_of turns an unexpected refusal into a failure that
        // names the row, and the loop goes on with the rows after it.
        const std::optional<run_end> end = testing::ending_of([&] {
            const command got = take(with_paths(c.args));
            // Compared exactly, not within a tolerance: the text must give the same double as the
            // literal. Since == holds between -0.0 and 0.0, the sign of a zero plays no part.
            EXPECT_EQ(got.settings.pcnt, c.pcnt) << c.args[0];
            EXPECT_EQ(got.settings.floor, c.floor) << c.args[1];
        });
        EXPECT_EQ(end, std::nullopt) << c.args[0] << " " << c.args[1];
    }
}

// A pcnt above 1 is most likely a percent: the note says what it is, and
// what to give, in decimals as they are written (1.1 is not 110.00000000000001
// percent), however large.
TEST(ReadCommandLine, APercentGivenAsOneIsNoted) {
    struct note_case {
        double pcnt;
        const char* note;  // after "quavlet: note: ", or "" for none
    };
    const note_case cases[] = {
        {5, "pcnt 5 is 500 % of each value; for 5 % give 0.05"},
        {1.1, "pcnt 1.1 is 110 % of each value; for 1.1 % give 0.011"},
        {1.0000001,
         "pcnt 1.0000001 is 100.00001 % of each value; for 1.0000001 % give 0.010000001"},
        {12.5, "pcnt 12.5 is 1250 % of each value; for 12.5 % give 0.125"},
        {100, "pcnt 100 is 10000 % of each value; for 100 % give 1"},
        {2e300, "pcnt 2e+300 is 2e+302 % of each value; for 2e+300 % give 2e+298"},
        // The widest written in full: 18 digits.
        {1e15,
         "pcnt 1000000000000000 is 100000000000000000 % of each value; for 1000000000000000 % "
         "give 10000000000000"},
        {1, ""},  // 100 % may be meant
        {0.05, ""},
        {0, ""},
    };
    for (const note_case& c : cases) {
        const std::string note = *c.note == '\0' ? "" : std::string("quavlet: note: ") + c.note;
        EXPECT_EQ(percent_note(c.pcnt), note) << c.pcnt;
    }
}

TEST(ReadCommandLine, SeedOption) {
    const std::vector<std::string> six = {"in", "out", "0.05", "0.01", "LOC_X", "ADD_NOISE"};
    // Works on a fresh copy of six, so insertions do not pile up. The seed is one element for
    // "--seed=N" and two for "--seed N"; position counts the arguments before it, and 6 puts it
    // after the last.
    auto with_seed_at = [&](std::size_t position, std::vector<std::string> seed) {
        std::vector<std::string> args = six;
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(position), seed.begin(), seed.end());
        return args;
    };
    // Anywhere, in both forms; taken modulo 2^32 as a signed number.
    for (std::size_t position = 0; position <= six.size(); ++position) {
        EXPECT_EQ(take(with_seed_at(position, {"--seed=42"})).settings.seed, 42);
        EXPECT_EQ(take(with_seed_at(position, {"--seed", "+0042"})).settings.seed, 42);
        // At position 0 the option and its value stand where the input path would be, yet infile
        // is still "in": both are taken out before the six arguments are assigned their places.
        EXPECT_EQ(take(with_seed_at(position, {"--seed", "42"})).settings.infile, "in");
    }
    // 4294967295 - 2^32 = -1, so this seed and the next are the same. Likewise 2147483648 - 2^32 =
    // -2147483648, which is INT32_MIN.
    EXPECT_EQ(take(with_seed_at(6, {"--seed=4294967295"})).settings.seed, -1);
    EXPECT_EQ(take(with_seed_at(6, {"--seed=-1"})).settings.seed, -1);
    EXPECT_EQ(take(with_seed_at(6, {"--seed=-2147483648"})).settings.seed, INT32_MIN);
    EXPECT_EQ(take(with_seed_at(6, {"--seed=2147483648"})).settings.seed, INT32_MIN);

    const std::string seed_error = crlf(" Error: can't read seed.\n");
    // The accepted range runs from -2147483648 to 4294967295, and the values one step outside each
    // end are refused. Unlike percent and floor, a seed allows no blanks, fraction or exponent:
    // just one optional sign and at least one digit.
    for (const char* n : {"", "1.5", "1e3", "0x10", " 5", "5 ", "4294967296", "-2147483649",
                          "12345678901234567890", "+", "-", "--1"}) {
        EXPECT_EQ(refusal(with_seed_at(0, {std::string("--seed=") + n})), seed_error) << n;
        EXPECT_EQ(refusal(with_seed_at(3, {"--seed", n})), seed_error) << n;
    }
    // The seed is checked before the other arguments, and also in mode ADD_SD.
    EXPECT_EQ(refusal({"--seed=x", "in", "out", "5%", "0", "LOC_X", "ADD_SD"}), seed_error);

    // Usage: a second seed option, a seed option without its value, a count
    // other than six beside the option.
    EXPECT_EQ(refusal(with_seed_at(0, {"--seed=1", "--seed=1"})), usage);
    // Here "--seed" is the last argument and has no value at all, which is a usage error; an empty
    // value, as in the loop above, is a seed that cannot be read.
    EXPECT_EQ(refusal(with_seed_at(6, {"--seed"})), usage);
    EXPECT_EQ(refusal({"--seed=1", "in", "out", "0.05", "0", "LOC_X"}), usage);
    // With the option taken out, "--help" is a single argument but no longer alone on the command
    // line, so it is not honoured.
    EXPECT_EQ(refusal({"--seed=1", "--help"}), usage);
    // Anything else that begins with "-" stays an argument.
    EXPECT_EQ(take({"--seedx", "out", "0.05", "0", "LOC_X", "ADD_SD"}).settings.infile, "--seedx");
}

}  // namespace
}  // namespace quavlet
