// Standard input and output, pipes and FIFOs: an input that cannot be
// rewound is read once and kept, and gives the same output, messages and
// endings as the same bytes in a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/run_program.hpp"
#include "survey_gen.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::crlf;
using testing::program_result;
using testing::read_file;
using testing::run_shell;
using testing::temp_dir;

using testing::data_dir;
using testing::expected_dir;

// Single quotes make the shell take a path literally, blanks and dollar signs included. The path
// must hold no single quote itself, which would end the quoting.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The names of input and expected are relative to data_dir and expected_dir; arguments is pasted
// into the command unquoted, so that the shell splits it into four words.
struct stream_job {
    const char* input;
    const char* arguments;  // pcnt, floor and the two modes
    const char* expected;
};

const stream_job stream_jobs[] = {
    {"unsorted_general.dat", "0.05 0.01 LOC_X ADD_NOISE", "unsorted_general.noise.out"},
    {"common_x.dat", "0.1 0.001 LOC_X ADD_SD", "common_x.sd.out"},
    {"common_xz.dat", "0.02 0 LOC_XZ ADD_NOISE", "common_xz.noise.out"},
};

TEST(Streams, InputFromAPipeAFifoAndStandardInput) {
    for (const stream_job& j : stream_jobs) {
        SCOPED_TRACE(j.input);
        temp_dir dir;
        const std::string input = quoted(data_dir / j.input);
        const std::string out = quoted(dir / "out.dat");
        // The fixed seed makes the ADD_NOISE jobs repeatable, so that their output can be compared
        // with a stored file.
        const std::string run = "\"$QUAVLET\" --seed=1577836800 ";
        // Without the FIFO, the redirection in the last of the ways would create an ordinary file
        // of that name and no FIFO would be tested.
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // In the FIFO way cat runs in the background, because opening a FIFO for writing waits for
        // a reader: in the foreground the program would never be started. In each way the program
        // is the last command, so the shell's status is the program's.
        const std::string ways[] = {
            "cat " + input + " | " + run + "- " + out + " " + j.arguments,
            "cat " + input + " | " + run + "/dev/stdin " + out + " " + j.arguments,
            run + "- " + out + " " + j.arguments + " < " + input,  // a file as standard input
            "cat " + input + " > " + quoted(dir / "fifo") + " & " + run + quoted(dir / "fifo") +
                " " + out + " " + j.arguments,
        };
        for (const std::string& way : ways) {
            SCOPED_TRACE(way);
            // Each way must write the file anew, or the output of the way before could pass the
            // comparison. Removing a file that is not there is no error, as in the first round.
            fs::remove(dir / "out.dat");
            EXPECT_EQ(run_shell(way), (program_result{"", "", 0}));
            EXPECT_EQ(read_file(dir / "out.dat"), read_file(expected_dir / j.expected));
        }
    }
}

TEST(Streams, OutputToStandardOutputInAPipeline) {
    const std::string input = quoted(data_dir / "common_x.dat");
    // The status is that of cat, the last command of the pipeline; a failure of the program would
    // show in the two texts instead.
    EXPECT_EQ(run_shell("\"$QUAVLET\" " + input + " - 0.1 0.001 LOC_X ADD_SD | cat"),
              (program_result{read_file(expected_dir / "common_x.sd.out"), "", 0}));
    // Both ends at once, with a file larger than any buffer on the way.
    temp_dir dir;
    testing::write_file(dir / "big.dat",
                        surveys::general_text(surveys::make_survey(50000, true), true));
    // This file-to-file run makes the reference for the piped run below, hence the ASSERT. Both
    // use seed 7, without which their noise would differ.
    ASSERT_EQ(testing::run_program({(dir / "big.dat").string(), (dir / "from_file.dat").string(),
                                    "0.05", "0", "LOC_X", "ADD_NOISE", "--seed=7"}),
              (program_result{"", "", 0}));
    const program_result piped =
        run_shell("cat " + quoted(dir / "big.dat") +
                  " | \"$QUAVLET\" - - 0.05 0 LOC_X ADD_NOISE --seed=7 | cat");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    // Comparing inside EXPECT_TRUE keeps a failure from printing both large texts.
    EXPECT_TRUE(piped.out == read_file(dir / "from_file.dat")) << "the outputs differ";
}

// An input that has a first line but wrong or absent data ends with status 65 and a message on
// both channels; one without any line ends with 74 and leaves standard output empty.
TEST(Streams, MalformedAndEmptyPipedInput) {
    // The same messages as for a file, with the name given: "-".
    EXPECT_EQ(run_shell("printf 't\\n0 0 1 2\\n' | \"$QUAVLET\" - out.dat 0.05 0 LOC_X ADD_SD"),
              (program_result{crlf("\n0 0 1 2\nError reading data file.\n-\n"),
                              crlf("quavlet: -:2: value: missing: the line holds 4 values, 5 "
                                   "expected\n"),
                              65}));
    EXPECT_EQ(run_shell("printf 'COMMON_CURRENT\\n1\\n0 1 2\\n5 6 7\\n' | "
                        "\"$QUAVLET\" - out.dat 0.05 0 LOC_X ADD_SD"),
              (program_result{crlf("\n5 6 7\nError reading data file: -\n"),
                              crlf("quavlet: -:4: the file ends before datum 2 of the 2 that "
                                   "source 1 announces on line 3\n"),
                              65}));
    EXPECT_EQ(run_shell("printf 't\\n' | \"$QUAVLET\" - out.dat 0.05 0 LOC_X ADD_SD"),
              (program_result{crlf("\nError: there is no data.\n-\n"),
                              crlf("quavlet: -:1: no data line follows the first line\n"), 65}));
    EXPECT_EQ(
        run_shell("\"$QUAVLET\" - out.dat 0.05 0 LOC_X ADD_SD < /dev/null"),
        (program_result{
            "",
            crlf("quavlet: cannot read the first line of input file: -: the file has no line\n"),
            74}));
    // The command : writes nothing, so the pipe ends at once and must read like the empty
    // /dev/null above.
    EXPECT_EQ(run_shell(": | \"$QUAVLET\" - out.dat 0.05 0 LOC_X ADD_SD"),
              (program_result{"",
                              crlf("quavlet: cannot read the first line of input file: -: the "
                                   "file has no line\n"),
                              74}));
}

// A closed standard input or output is not taken by a file the program opens
// itself: "-" then fails as it would on the closed descriptor.
TEST(Streams, ClosedStandardInputAndOutput) {
    temp_dir dir;
    const std::string input = quoted(data_dir / "common_x.dat");
    // The shell closes descriptor 0 for the program alone. Since open takes the lowest free
    // number, the first file opened would otherwise become standard input and "-" would read from
    // it.
    EXPECT_EQ(run_shell("\"$QUAVLET\" - " + quoted(dir / "out.dat") + " 0.1 0 LOC_X ADD_SD <&-"),
              (program_result{"",
                              crlf("quavlet: cannot read the first line of input file: -: Bad "
                                   "file descriptor\n"),
                              74}));
    // The same with descriptor 1: the input file opened by the program must not end up as the
    // target of "-".
    const program_result closed_output =
        run_shell("\"$QUAVLET\" " + input + " - 0.1 0 LOC_X ADD_SD >&-");
    EXPECT_EQ(closed_output.status, 74);
    EXPECT_EQ(closed_output.err,
              crlf("quavlet: cannot write output file: -: Bad file descriptor\n"));
    // Only the first run names out.dat; having failed on its input, it must not leave an output
    // file behind.
    EXPECT_FALSE(fs::exists(dir / "out.dat"));
}

}  // namespace
}  // namespace quavlet
