// The likely mistakes a run lets pass, each told by a note on standard error:
// the run is otherwise the one it would be without the note's cause, its
// standard output and exit status the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

using testing::crlf;
using testing::named;
using testing::program_result;
using testing::read_file;
using testing::run_program;
using testing::temp_dir;

struct mistake {
    const char* what;
    std::vector<std::string> args;  // after the two paths
    std::string file;               // the input, "\n" line ends
    // The notes, "\n" line ends; NAME stands for the input's path.
    const char* notes;
    // The same run without the cause: its arguments and input.
    std::vector<std::string> meant_args;
    std::string meant_file;
    bool same_output = false;  // the two runs write the same bytes
    const char* name = "in.dat";
};

const std::string general = "T\n0 0 10 20 5\n0 0 20 30 6\n-10 0 10 20 7\n";
const std::string common = "COMMON_CURRENT\n1\n0 10 2\n20 30 1.5\n30 40 2.5\n";
const std::vector<std::string> noisy = {"0.05", "0.001", "LOC_X", "ADD_NOISE", "--seed=1"};

const mistake mistakes[] = {
    {"a percent given as one",
     {"5", "0.001", "LOC_X", "ADD_NOISE", "--seed=1"},
     general,
     "quavlet: note: pcnt 5 is 500 % of each value; for 5 % give 0.05\n",
     noisy,
     general},
    {"a percent with decimals, values kept",
     {"2.5", "0", "LOC_X", "ADD_SD"},
     common,
     "quavlet: note: pcnt 2.5 is 250 % of each value; for 2.5 % give 0.025\n",
     {"0.025", "0", "LOC_X", "ADD_SD"},
     common},
    // 1.1 * 100 is 110.00000000000001 in binary arithmetic.
    {"a percent that binary arithmetic would not show exactly",
     {"1.1", "0", "LOC_X", "ADD_SD"},
     general,
     "quavlet: note: pcnt 1.1 is 110 % of each value; for 1.1 % give 0.011\n",
     {"0.011", "0", "LOC_X", "ADD_SD"},
     general},
    {"pcnt and floor 0",
     {"0", "0", "LOC_X", "ADD_NOISE", "--seed=1"},
     general,
     "quavlet: note: every standard deviation is 0: the output cannot be read back\n",
     {"0", "0.001", "LOC_X", "ADD_NOISE", "--seed=1"},
     general},
    {"a floor of 0 and values of 0",
     {"0.05", "0", "LOC_X", "ADD_SD"},
     "T\n0 0 10 20 0\n0 0 20 30 -0\n",
     "quavlet: note: every standard deviation is 0: the output cannot be read back\n",
     {"0.05", "0.001", "LOC_X", "ADD_SD"},
     "T\n0 0 10 20 0\n0 0 20 30 -0\n"},
    {"an sd column after a first line without one", noisy,
     "T\n0 0 10 20 5\n% c\n0 0 20 30 6 0.3\n-10 0 10 20 7 0.4\n",
     "quavlet: NAME:4: note: the sd on this line is ignored, as is every sd in the file: the "
     "first datum, on line 2, has none\n",
     noisy, "T\n0 0 10 20 5\n% c\n0 0 20 30 6\n-10 0 10 20 7\n", true},
    {"an sd column after a first datum without one, common-current",
     {"0.05", "0.001", "LOC_X", "ADD_SD"},
     "COMMON_CURRENT\n2\n0 10 1\n20 30 1.5\n10 20 2\n30 40 2.5 0\n40 50 3.5 0.1\n",
     "quavlet: NAME:6: note: the sd on this line is ignored, as is every sd in the file: the "
     "first datum, on line 4, has none\n",
     {"0.05", "0.001", "LOC_X", "ADD_SD"},
     "COMMON_CURRENT\n2\n0 10 1\n20 30 1.5\n10 20 2\n30 40 2.5\n40 50 3.5\n",
     true},
    {"a byte-order mark", noisy, "\xEF\xBB\xBF" + general,
     "quavlet: NAME:1: note: the line begins with a byte-order mark, \"\\xEF\\xBB\\xBF\", which "
     "the title keeps and the output repeats\n",
     noisy, general},
    // Escaped as every record of standard error is.
    {"a note about a file of an odd name", noisy, "\xEF\xBB\xBF" + general,
     "quavlet: NAME:1: note: the line begins with a byte-order mark, \"\\xEF\\xBB\\xBF\", which "
     "the title keeps and the output repeats\n",
     noisy, general, false, "in\t\\.dat"},
    // The notes of the command line first, then those of the file in the
    // order of its lines.
    {"three mistakes at once",
     {"5", "0.001", "LOC_X", "ADD_SD"},
     "\xEF\xBB\xBFT\n0 0 10 20 5\n0 0 20 30 6 0.3\n",
     "quavlet: note: pcnt 5 is 500 % of each value; for 5 % give 0.05\n"
     "quavlet: NAME:1: note: the line begins with a byte-order mark, \"\\xEF\\xBB\\xBF\", which "
     "the title keeps and the output repeats\n"
     "quavlet: NAME:3: note: the sd on this line is ignored, as is every sd in the file: the "
     "first datum, on line 2, has none\n",
     {"0.05", "0.001", "LOC_X", "ADD_SD"},
     "T\n0 0 10 20 5\n0 0 20 30 6\n"},
    // A run that ends before its work is done says why, and nothing more.
    {"a percent given as one, and a file refused",
     {"5", "0.001", "LOC_X", "ADD_SD"},
     "T\n0 0 10 20 x\n",
     "",
     {"0.05", "0.001", "LOC_X", "ADD_SD"},
     "T\n0 0 10 20 x\n"},
};

TEST(Notes, EachLikelyMistakeIsToldAndTheRunIsOtherwiseTheSame) {
    for (const mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        temp_dir dir;
        const std::string input = (dir / m.name).string();
        const auto run = [&](const std::vector<std::string>& rest, const std::string& file,
                             const char* output) {
            testing::write_file(input, file);
            std::vector<std::string> args{input, (dir / output).string()};
            args.insert(args.end(), rest.begin(), rest.end());
            return run_program(args);
        };
        const program_result meant = run(m.meant_args, m.meant_file, "meant.dat");
        const program_result noted = run(m.args, m.file, "noted.dat");
        if (meant.status == 0) {
            EXPECT_EQ(meant.err, "");
        }
        // The name as standard error shows it.
        std::string shown = input;
        for (std::size_t at = 0; (at = shown.find_first_of("\t\\", at)) != std::string::npos;
             at += 2) {
            shown.replace(at, 1, shown[at] == '\t' ? "\\t" : "\\\\");
        }
        EXPECT_EQ(noted, (program_result{meant.out, meant.err + crlf(named(m.notes, shown)),
                                         meant.status}));
        if (m.same_output) {
            EXPECT_EQ(read_file(dir / "noted.dat"), read_file(dir / "meant.dat"));
        }
    }
}

}  // namespace
}  // namespace quavlet
