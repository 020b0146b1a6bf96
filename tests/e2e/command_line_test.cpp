// The command line of the built program: a few whole-program cases of each
// ending, the informational options, the seed option's effect on the output,
// and paths used in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::crlf;
using testing::program_result;
using testing::read_file;
using testing::run_program;
using testing::temp_dir;

const std::string& usage = testing::usage_text;

TEST(CommandLine, WrongArgumentCountGivesTheUsageText) {
    EXPECT_EQ(run_program({}), (program_result{usage, "", 64}));
    EXPECT_EQ(run_program({"a", "b", "0.05", "0", "LOC_X"}), (program_result{usage, "", 64}));
}

// The help, whole: how to call the program first, then what the arguments
// and options mean.
const std::string help_text = crlf(R"(Usage:
  quavlet [--seed=N] infile outfile pcnt floor LOC_X|LOC_XZ ADD_NOISE|ADD_SD
  quavlet --help | -h | --version

Gives every datum of a 2-D DC resistivity observation file the standard
deviation sd = |value| x pcnt + floor and, with ADD_NOISE, Gaussian noise of
that size; writes the result in the layout of infile.

Example: 5 % of each value plus 0.001, and noise drawn from seed 1:
  quavlet --seed=1 survey.dat noisy.dat 0.05 0.001 LOC_X ADD_NOISE

A data line of infile holds, in this order (the sd is optional):
  x of A   x of B   x of M   x of N   value   [sd]
A file whose first line is COMMON_CURRENT lists current sources instead.

  infile     observation file to read; - reads standard input
  outfile    observation file to write (may be infile); - writes standard
             output
  pcnt       relative error, a fraction of the value: 0.05 for 5 % (0 or more)
  floor      absolute error, in the units of the data (0 or more)
  LOC_X      positions are x only; LOC_XZ: x and z (common-current files)
  ADD_NOISE  add Gaussian noise of the new standard deviation to every value;
             ADD_SD: keep the values, replace only the standard deviations
  --seed=N, --seed N
             seed the noise with N (an integer from -2147483648 to
             4294967295) instead of the clock: the same N gives the same
             noise; may stand anywhere among the arguments. Without it,
             runs started within the same second can repeat their
             noise: for several realisations, or several files, give
             every run its own --seed
  --help, -h this text; --version: the version

The output has the layout of infile; values and standard deviations
keep six significant digits (positions eight); comment and IPTYPE
lines are dropped.

See `man quavlet` and `file-formats.md` (installed in share/doc/quavlet)
for both layouts, every message and the exit statuses.
)");

TEST(CommandLine, HelpAndVersion) {
    const program_result help = run_program({"--help"});
    EXPECT_EQ(help, (program_result{help_text, "", 0}));
    EXPECT_EQ(run_program({"-h"}), help);
    const program_result version = run_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, crlf("quavlet " QUAVLET_VERSION "\n"));
}

// The checks themselves are tested in process (tests/driver); here one
// message and one accepted set reach the built program's channels.
TEST(CommandLine, AMessageOrTheReader) {
    EXPECT_EQ(run_program({"missing-input.dat", "out.dat", "0.05", "0", "loc_x", "ADD_SD"}),
              (program_result{crlf(" Error: LOC_X or LOC_XZ should be entered.\n"), "", 64}));
    EXPECT_EQ(run_program(
                  {"missing-input.dat", "out.dat", " \t0.05\t ", "1D-3", "LOC_X   ", "ADD_NOISE"}),
              (program_result{crlf("\n ERROR: data location file not found: missing-input.dat\n"),
                              crlf("quavlet: cannot open input file: missing-input.dat: No such "
                                   "file or directory\n"),
                              66}));
}

// A number is read whole, however long: the 66 characters of 0.05 written
// with 60 decimals give 0.05, not the 5 of their first 60 characters.
TEST(CommandLine, LongNumbersAreReadWhole) {
    char long_form[80];
    std::snprintf(long_form, sizeof long_form, "%.60e", 0.05);
    ASSERT_EQ(std::string(long_form).size(), 66u);
    temp_dir dir;
    const std::string input = (testing::data_dir / "common_x.dat").string();
    for (const std::string& pcnt : {std::string("0.05"), std::string(long_form)}) {
        EXPECT_EQ(
            run_program({input, (dir / pcnt.substr(0, 8)).string(), pcnt, "0", "LOC_X", "ADD_SD"}),
            (program_result{"", "", 0}));
    }
    EXPECT_EQ(read_file(dir / "0.05"), read_file(dir / std::string(long_form).substr(0, 8)));
}

// Paths are used whole, however long; only trailing blanks go.
TEST(CommandLine, LongPathsAreUsedWhole) {
    temp_dir dir;
    const std::string data = read_file(testing::data_dir / "common_x.dat");
    const std::string expected = read_file(testing::expected_dir / "common_x.sd.out");
    // An input path of 218 characters in a subdirectory.
    const fs::path sub = dir / std::string(100, 's');
    fs::create_directory(sub);
    const std::string long_input =
        (sub / std::string(230 - sub.string().size() - 13, 'i')).string() + ".observations";
    ASSERT_GE(long_input.size(), 218u);
    testing::write_file(long_input, data);
    // An output path of 230 characters whose first 200 name another file,
    // which must stay as it was.
    const std::string long_output =
        (dir / std::string(230 - dir.path().string().size() - 1, 'o')).string();
    ASSERT_EQ(long_output.size(), 230u);
    const std::string other = long_output.substr(0, 200);
    testing::write_file(other, "another file\n");
    EXPECT_EQ(
        run_program({long_input + "   ", long_output + "  ", "0.1", "0.001", "LOC_X", "ADD_SD"}),
        (program_result{"", "", 0}));
    EXPECT_EQ(read_file(long_output), expected);
    EXPECT_EQ(read_file(other), "another file\n");

    // Inner blanks followed by more characters beyond 200 are part of the name.
    const std::string blanks_inside = (dir / ("x" + std::string(210, ' ') + "y")).string();
    const program_result missing =
        run_program({blanks_inside, long_output, "0.1", "0.001", "LOC_X", "ADD_SD"});
    EXPECT_EQ(missing, (program_result{
                           crlf("\n ERROR: data location file not found: " + blanks_inside + "\n"),
                           crlf("quavlet: cannot open input file: " + blanks_inside +
                                ": No such file or directory\n"),
                           66}));

    // A name the system refuses is an ordinary failure, shown whole.
    const std::string too_long = (dir / std::string(300, 'n')).string();
    EXPECT_EQ(
        run_program({too_long, long_output, "0.1", "0.001", "LOC_X", "ADD_SD"}),
        (program_result{
            crlf("\n ERROR: data location file not found: " + too_long + "\n"),
            crlf("quavlet: cannot open input file: " + too_long + ": File name too long\n"), 66}));
    const program_result refused =
        run_program({long_input, too_long, "0.1", "0.001", "LOC_X", "ADD_SD"});
    EXPECT_EQ(refused.status, 73);
    EXPECT_EQ(refused.err,
              crlf("quavlet: cannot create output file: " + too_long + ": File name too long\n"));
    EXPECT_EQ(read_file(long_output), expected);
}

// The seed option: anywhere among the arguments, in both forms, and every
// refusal with its ending.
TEST(CommandLine, SeedOption) {
    temp_dir dir;
    const std::string input = (testing::data_dir / "unsorted_general.dat").string();
    const std::string out = (dir / "out.dat").string();
    const std::vector<std::string> six = {input, out, "0.05", "0.01", "LOC_X", "ADD_NOISE"};
    auto with_seed_at = [&](std::size_t position, std::vector<std::string> seed) {
        std::vector<std::string> args = six;
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(position), seed.begin(), seed.end());
        return args;
    };
    ASSERT_EQ(run_program(with_seed_at(0, {"--seed=42"})), (program_result{"", "", 0}));
    const std::string seeded = read_file(out);
    for (std::size_t position = 0; position <= six.size(); ++position) {
        for (const auto& form :
             {std::vector<std::string>{"--seed=42"}, std::vector<std::string>{"--seed", "42"},
              std::vector<std::string>{"--seed=+0042"}}) {
            SCOPED_TRACE(form[0] + " at " + std::to_string(position));
            EXPECT_EQ(run_program(with_seed_at(position, form)), (program_result{"", "", 0}));
            EXPECT_EQ(read_file(out), seeded);
        }
    }
    // Another seed, other noise; N is taken modulo 2^32.
    ASSERT_EQ(run_program(with_seed_at(6, {"--seed=43"})), (program_result{"", "", 0}));
    EXPECT_NE(read_file(out), seeded);
    ASSERT_EQ(run_program(with_seed_at(6, {"--seed=4294967295"})), (program_result{"", "", 0}));
    const std::string all_ones = read_file(out);
    ASSERT_EQ(run_program(with_seed_at(6, {"--seed=-1"})), (program_result{"", "", 0}));
    EXPECT_EQ(read_file(out), all_ones);
    ASSERT_EQ(run_program(with_seed_at(6, {"--seed=-2147483648"})), (program_result{"", "", 0}));

    EXPECT_EQ(run_program(with_seed_at(3, {"--seed", "1.5"})),
              (program_result{crlf(" Error: can't read seed.\n"), "", 64}));
}

}  // namespace
}  // namespace quavlet
