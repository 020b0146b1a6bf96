// The command line of the built program: argument count, the checks of
// arguments 3 to 6 in their order, and the informational options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

using testing::crlf;
using testing::program_result;
using testing::run_program;

const std::string usage = crlf(
    "\n"
    "Usage: quavlet  infile outfile  pcnt floor [LOC_X|LOC_XZ] [ADD_NOISE|ADD_SD]\n"
    "For 5%, enter 0.05.\n");

TEST(CommandLine, WrongArgumentCountGivesTheUsageText) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"a"},
                                               {"a", "b", "0.05", "0", "LOC_X"},
                                               {"a", "b", "0.05", "0", "LOC_X", "ADD_SD", "x"}}) {
        EXPECT_EQ(run_program(args), (program_result{usage, "", 64}))
            << args.size() << " arguments";
    }
}

TEST(CommandLine, HelpAndVersion) {
    EXPECT_EQ(run_program({"--help"}), (program_result{usage, "", 0}));
    EXPECT_EQ(run_program({"-h"}), (program_result{usage, "", 0}));
    const program_result version = run_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, crlf("quavlet " QUAVLET_VERSION "\n"));
}

struct argument_case {
    std::vector<std::string> args;  // arguments 3 to 6
    const char* message;            // without the leading blank and line end
};

TEST(CommandLine, ArgumentChecksInOrderWithTheirMessages) {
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
    };
    for (const argument_case& c : cases) {
        std::vector<std::string> args{"missing-input.dat", "out.dat"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run_program(args),
                  (program_result{crlf(std::string(" ") + c.message + "\n"), "", 64}))
            << c.message << " for " << c.args[0] << " " << c.args[1] << " " << c.args[2] << " "
            << c.args[3];
    }
}

TEST(CommandLine, AcceptedArgumentsReachTheReader) {
    // Every argument set here is accepted, so the run goes on to the reader,
    // which reports the missing input file.
    const std::vector<std::vector<std::string>> accepted = {
        {"0", "0", "LOC_X", "ADD_SD"},
        {"-0", "-0", "LOC_X", "ADD_SD"},
        {"5e-2", "0.001", "LOC_XZ", "ADD_NOISE"},
        {"0.05  ", "1D-3", "LOC_X   ", "ADD_NOISE  "},
        {"1.5-1", "3", "LOC_X", "ADD_SD"},
    };
    for (const auto& rest : accepted) {
        std::vector<std::string> args{"missing-input.dat", "out.dat"};
        args.insert(args.end(), rest.begin(), rest.end());
        const program_result r = run_program(args);
        EXPECT_EQ(
            r, (program_result{crlf("\n ERROR: data location file not found: missing-input.dat\n"),
                               "", 66}))
            << rest[0] << " " << rest[1] << " " << rest[2] << " " << rest[3];
    }
}

TEST(CommandLine, LongPathIsCutTo200Characters) {
    const std::string long_name(230, 'p');
    const program_result r = run_program({long_name, "out.dat", "0.05", "0", "LOC_X", "ADD_SD"});
    EXPECT_EQ(r.out,
              crlf("\n ERROR: data location file not found: " + long_name.substr(0, 200) + "\n"));
    EXPECT_EQ(r.status, 66);
}

}  // namespace
}  // namespace quavlet
