// The whole job of the built program: small observation files in, whole
// output files compared byte for byte. The expected files are derived, as the
// table `jobs` below says, by tests/e2e/tools/reference.py, a literal model of
// the rules written apart from the program; Job.ExpectedFilesComeFromTheModel
// derives them again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::frozen_clock;
using testing::program_result;
using testing::read_file;
using testing::run_options;
using testing::run_program;
using testing::temp_dir;

using testing::data_dir;
using testing::expected_dir;

// The clock of the noisy runs, 2020-01-01 00:00:00 UTC, frozen.
constexpr const char* frozen_epoch = "1577836800";

struct job {
    const char* input;                  // in tests/e2e/data
    std::vector<const char*> settings;  // pcnt, floor, location mode, noise mode
    const char* expected;               // in tests/e2e/expected
    const char* model_layout;           // reference.py's name for the layout and mode
    const char* err = "";               // what standard error is told, "\n" line ends
};

const char* const sd_zero_note =
    "quavlet: note: every standard deviation is 0: the output cannot be read back\n";

const job jobs[] = {
    // lines not sorted by current source, comments, a blank line, an IP-type
    // line, -0 and 0 as the same A position
    {"unsorted_general.dat",
     {"0.05", "0.01", "LOC_X", "ADD_SD"},
     "unsorted_general.sd.out",
     "general"},
    {"unsorted_general.dat",
     {"0.05", "0.01", "LOC_X", "ADD_NOISE"},
     "unsorted_general.noise.out",
     "general"},
    // an empty title, commas, no standard-deviation column, sd = 0
    {"empty_title.dat",
     {"0", "0", "LOC_X", "ADD_SD"},
     "empty_title.sd0.out",
     "general",
     sd_zero_note},
    {"empty_title.dat",
     {"0", "0", "LOC_X", "ADD_NOISE"},
     "empty_title.sd0.out",
     "general",
     sd_zero_note},
    // a source without data, a -0 position, trailing lines
    {"common_x.dat", {"0.1", "0.001", "LOC_X", "ADD_SD"}, "common_x.sd.out", "common_x"},
    {"common_x.dat", {"0.1", "0.001", "LOC_X", "ADD_NOISE"}, "common_x.noise.out", "common_x"},
    {"common_xz.dat", {"0.02", "0", "LOC_XZ", "ADD_SD"}, "common_xz.sd.out", "common_xz"},
    {"common_xz.dat", {"0.02", "0", "LOC_XZ", "ADD_NOISE"}, "common_xz.noise.out", "common_xz"},
};

// What a shell command writes to standard output, and whether it succeeded.
std::pair<std::string, bool> output_of(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {"", false};
    }
    std::string text;
    char chunk[4096];
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        text.append(chunk, got);
    }
    return {text, ::pclose(pipe) == 0};
}

TEST(Job, WholeOutputFiles) {
    for (const job& j : jobs) {
        SCOPED_TRACE(std::string(j.input) + " " + j.settings[2] + " " + j.settings[3]);
        temp_dir dir;
        const fs::path input = data_dir / j.input;
        std::vector<std::string> args{input.string(), (dir / "out.dat").string()};
        args.insert(args.end(), j.settings.begin(), j.settings.end());
        run_options options;
        options.prefix = frozen_clock();
        EXPECT_EQ(run_program(args, options), (program_result{"", testing::crlf(j.err), 0}));
        EXPECT_EQ(read_file(dir / "out.dat"), read_file(expected_dir / j.expected));
    }
}

bool model_runs() {
    return output_of("python3 -c 'print()' 2>/dev/null").second;
}

// What the model writes for a run; fails the test if it cannot run.
std::string model_output(const std::string& layout, const std::string& input,
                         const std::string& arguments) {
    const fs::path model = fs::path(QUAVLET_SOURCE_DIR) / "tests/e2e/tools/reference.py";
    const std::string command = "python3 '" + model.string() + "' " + layout + " '" +
                                (data_dir / input).string() + "' " + arguments;
    const auto [derived, ok] = output_of(command);
    EXPECT_TRUE(ok) << command;
    return derived;
}

TEST(Job, ExpectedFilesComeFromTheModel) {
    if (!model_runs()) {
        GTEST_SKIP() << "python3 is not available to run the model";
    }
    for (const job& j : jobs) {
        SCOPED_TRACE(j.expected);
        const bool noise = std::string_view(j.settings[3]) == "ADD_NOISE";
        EXPECT_EQ(model_output(j.model_layout, j.input,
                               std::string(j.settings[0]) + " " + j.settings[1] + " " +
                                   (noise ? "NOISE " : "SD ") + frozen_epoch),
                  read_file(expected_dir / j.expected));
    }
}

// The output of a noisy run of unsorted_general.dat under a clock frozen at
// `when`, or with the extra arguments (a seed option).
std::string noisy_output(const std::string& when, const std::vector<std::string>& extra = {}) {
    temp_dir dir;
    std::vector<std::string> args{(data_dir / "unsorted_general.dat").string(),
                                  (dir / "out.dat").string(),
                                  "0.05",
                                  "0.01",
                                  "LOC_X",
                                  "ADD_NOISE"};
    args.insert(args.end(), extra.begin(), extra.end());
    run_options options;
    if (!when.empty()) {
        options.prefix = frozen_clock(when);
    }
    EXPECT_EQ(run_program(args, options), (program_result{"", "", 0}));
    return read_file(dir / "out.dat");
}

TEST(Job, NoiseFollowsTheClock) {
    EXPECT_EQ(noisy_output("2020-01-01 00:00:00"), noisy_output("2020-01-01 00:00:00"));
    EXPECT_NE(noisy_output("2020-01-01 00:00:00"), noisy_output("2020-01-01 00:00:01"));
    // Also once the clock reading no longer fits 31 bits: runs ten minutes
    // apart get other noise.
    const std::pair<const char*, const char*> ten_minutes_apart[] = {
        {"2038-01-19 03:14:08", "2038-01-19 03:24:08"},
        {"2040-01-01 00:00:00", "2040-01-01 00:10:00"},
    };
    for (const auto& [first, later] : ten_minutes_apart) {
        EXPECT_NE(noisy_output(first), noisy_output(later)) << first;
    }
}

// --seed=T gives what a run under a clock frozen at T gives, and what the
// model gives for T, before and after 2038.
TEST(Job, SeedGivesTheNoiseOfAFrozenClock) {
    const bool with_model = model_runs();
    struct clock_case {
        const char* when;
        const char* epoch;
    };
    for (const clock_case c : {clock_case{"2020-01-01 00:00:00", frozen_epoch},
                               clock_case{"2040-01-01 00:00:00", "2208988800"}}) {
        SCOPED_TRACE(c.when);
        const std::string seeded = noisy_output("", {std::string("--seed=") + c.epoch});
        EXPECT_EQ(seeded, noisy_output(c.when));
        if (with_model) {
            EXPECT_EQ(seeded, model_output("general", "unsorted_general.dat",
                                           std::string("0.05 0.01 NOISE ") + c.epoch));
        }
    }
    EXPECT_EQ(noisy_output("", {"--seed", frozen_epoch}),
              read_file(expected_dir / "unsorted_general.noise.out"));
}

TEST(Job, StandardDeviationsInTheFileDoNotMatter) {
    temp_dir dir;
    testing::write_file(dir / "with_sd.dat", "T\n0 5 10 15 1.5 0.1\n0 5 15 20 -2 9\n");
    testing::write_file(dir / "without_sd.dat", "T\n0 5 10 15 1.5\n0 5 15 20 -2\n");
    for (const char* name : {"with_sd", "without_sd"}) {
        EXPECT_EQ(run_program({(dir / (std::string(name) + ".dat")).string(),
                               (dir / (std::string(name) + ".out")).string(), "0.05", "0.5",
                               "LOC_X", "ADD_SD"}),
                  (program_result{"", "", 0}));
    }
    EXPECT_EQ(read_file(dir / "with_sd.out"), read_file(dir / "without_sd.out"));
    EXPECT_EQ(read_file(dir / "with_sd.out"),
              testing::crlf("T\n"
                            "  0.0000000E+00  5.0000000E+00  1.0000000E+01  1.5000000E+01"
                            "   1.50000E+00   5.75000E-01\n"
                            "  0.0000000E+00  5.0000000E+00  1.5000000E+01  2.0000000E+01"
                            "  -2.00000E+00   6.00000E-01\n"));
}

TEST(Job, OutputReplacesTheInputOrALongerFile) {
    temp_dir dir;
    const fs::path input = dir / "survey.dat";
    fs::copy_file(data_dir / "common_x.dat", input);
    ::chmod(input.c_str(), 0640);
    EXPECT_EQ(run_program({input.string(), input.string(), "0.1", "0.001", "LOC_X", "ADD_SD"}),
              (program_result{"", "", 0}));
    EXPECT_EQ(read_file(input), read_file(expected_dir / "common_x.sd.out"));
    struct stat info {};
    ASSERT_EQ(::stat(input.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const fs::path longer = dir / "longer.out";
    testing::write_file(longer, std::string(100000, 'x'));
    EXPECT_EQ(run_program({(data_dir / "common_x.dat").string(), longer.string(), "0.1", "0.001",
                           "LOC_X", "ADD_SD"}),
              (program_result{"", "", 0}));
    EXPECT_EQ(read_file(longer), read_file(expected_dir / "common_x.sd.out"));
    // nothing but the output is left in the directory
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A write that fails part-way (here at a file-size limit, its signal at the
// default action that would end the process) ends the run as a failed write,
// and leaves the existing file, or the input used as output, as it was.
TEST(Job, FailedWritesLeaveFilesAsTheyWere) {
    temp_dir dir;
    const std::string input = (data_dir / "unsorted_general.dat").string();

    // The output grows past a file-size limit part-way through.
    const fs::path existing = dir / "existing.out";
    const std::string old_content(300, 'o');
    testing::write_file(existing, old_content);
    run_options limited;
    limited.file_size_limit = 400;
    program_result got =
        run_program({input, existing.string(), "0.05", "0.01", "LOC_X", "ADD_SD"}, limited);
    EXPECT_EQ(got, (program_result{"",
                                   testing::crlf("quavlet: cannot write output file: " +
                                                 existing.string() + ": File too large\n"),
                                   74}));
    EXPECT_EQ(read_file(existing), old_content);

    // The input used as output, on the same limit.
    const fs::path survey = dir / "survey.dat";
    fs::copy_file(input, survey);
    got =
        run_program({survey.string(), survey.string(), "0.05", "0.01", "LOC_X", "ADD_SD"}, limited);
    EXPECT_EQ(got.status, 74);
    EXPECT_EQ(read_file(survey), read_file(input));

    // An output in a directory that does not exist.
    const fs::path nowhere = dir / "no" / "such" / "dir" / "out.dat";
    got = run_program({input, nowhere.string(), "0.05", "0.01", "LOC_X", "ADD_SD"});
    EXPECT_EQ(got.status, 73);
    EXPECT_NE(got.err.find(nowhere.string()), std::string::npos) << got.err;

    // Nothing but the files the test made is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(Job, OutputToAPipe) {
    const std::string input = (data_dir / "common_x.dat").string();
    const std::string command =
        std::string(QUAVLET_BINARY) + " " + input + " /dev/stdout 0.1 0.001 LOC_X ADD_SD | cat";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string piped;
    char chunk[4096];
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        piped.append(chunk, got);
    }
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(piped, read_file(expected_dir / "common_x.sd.out"));
}

TEST(Job, BundledExamplesRun) {
    temp_dir dir;
    struct example {
        const char* file;
        const char* loc;
    };
    for (const example e :
         {example{"first.dat", "LOC_X"}, example{"dipole_dipole.dat", "LOC_X"},
          example{"wenner.dat", "LOC_X"}, example{"gradient_common_current.dat", "LOC_X"},
          example{"gradient_common_current_xz.dat", "LOC_XZ"}}) {
        const fs::path input = fs::path(QUAVLET_SOURCE_DIR) / "examples" / e.file;
        const fs::path output = dir / e.file;
        EXPECT_EQ(
            run_program({input.string(), output.string(), "0.05", "0.001", e.loc, "ADD_NOISE"}),
            (program_result{"", "", 0}))
            << e.file;
        // The output reads back in the same mode.
        EXPECT_EQ(run_program({output.string(), (dir / "again.dat").string(), "0.05", "0.001",
                               e.loc, "ADD_SD"}),
                  (program_result{"", "", 0}))
            << e.file;
    }
}

// The first run the README shows: the input it shows is the file it names,
// and its command writes the bytes shown after it.
TEST(Job, TheReadmesFirstRunIsAsShown) {
    std::vector<std::string> lines;
    {
        std::istringstream readme(read_file(fs::path(QUAVLET_SOURCE_DIR) / "README.md"));
        for (std::string line; std::getline(readme, line);) {
            lines.push_back(line);
        }
    }
    // The indented lines of the first block at or after `from`, the indent
    // taken off and each ended as the program ends a line.
    const auto block = [&](std::size_t& from) {
        std::vector<std::string> got;
        while (from < lines.size() && !lines[from].starts_with("    ")) {
            ++from;
        }
        for (; from < lines.size() && lines[from].starts_with("    "); ++from) {
            got.push_back(lines[from].substr(4));
        }
        return got;
    };
    std::size_t at = static_cast<std::size_t>(
        std::find(lines.begin(), lines.end(), "## A first run") - lines.begin());
    const std::vector<std::string> input = block(at);
    const std::vector<std::string> run = block(at);
    ASSERT_GE(run.size(), 3u);
    ASSERT_TRUE(run[0].starts_with("$ quavlet ")) << run[0];

    std::istringstream words(run[0].substr(10));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    ASSERT_EQ(args.size(), 7u) << run[0];
    ASSERT_EQ(run[1], "$ cat " + args[2]);
    std::string file;
    for (const std::string& line : input) {
        file += line + "\n";
    }
    EXPECT_EQ(file, read_file(fs::path(QUAVLET_SOURCE_DIR) / args[1]));
    std::string shown;
    for (std::size_t k = 2; k < run.size(); ++k) {
        shown += run[k] + "\r\n";
    }
    temp_dir dir;
    args[1] = (fs::path(QUAVLET_SOURCE_DIR) / args[1]).string();
    args[2] = (dir / args[2]).string();
    EXPECT_EQ(run_program(args), (program_result{"", "", 0}));
    EXPECT_EQ(read_file(args[2]), shown);
}

}  // namespace
}  // namespace quavlet
