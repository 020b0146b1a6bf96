// Where the built program's output goes: through a descriptor that a path
// names, into a path as long as the system accepts, and never over a file
// the user may not write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::program_result;
using testing::read_file;
using testing::run_options;
using testing::run_program;
using testing::run_shell;
using testing::temp_dir;

const std::string input = (testing::data_dir / "common_x.dat").string();
const std::string expected = read_file(testing::expected_dir / "common_x.sd.out");

std::string in_quotes(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The command that writes the output of common_x.dat (or of its copy in) to
// out.
std::string run_into(const std::string& out, const std::string& in = input) {
    return "\"$QUAVLET\" " + in_quotes(in) + " " + out + " 0.1 0.001 LOC_X ADD_SD";
}

// A path naming a descriptor the shell gave the program is written through
// it, like "-": appended, kept between what comes before and after, and
// never replaced by a new file.
TEST(OutputTarget, DescriptorsNamedByAPath) {
    temp_dir dir;
    const std::string log = in_quotes(dir / "log.dat");
    const std::string link = in_quotes(dir / "link");
    struct way {
        const char* what;
        std::string script;
        std::string log;  // log.dat afterwards
    };
    const way ways[] = {
        {"appending to standard output",
         "printf 'PREVIOUS\\n' > " + log + "; " + run_into("/dev/stdout") + " >> " + log,
         "PREVIOUS\n" + expected},
        {"between what comes before and after",
         "{ echo header; " + run_into("/dev/stdout") + "; echo footer; } > " + log,
         "header\n" + expected + "footer\n"},
        {"through a link to standard output",
         "ln -s /dev/stdout " + link + "; " + run_into(link) + " > " + log, expected},
        {"standard error", run_into("/dev/stderr") + " 2> " + log, expected},
        {"a descriptor", run_into("/dev/fd/3") + " 3>> " + log, expected},
        {"a descriptor by its entry in /proc", run_into("/proc/self/fd/3") + " 3> " + log,
         expected},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        fs::remove_all(dir / "log.dat");
        fs::remove_all(dir / "link");
        EXPECT_EQ(run_shell(w.script), (program_result{"", "", 0}));
        EXPECT_EQ(read_file(dir / "log.dat"), w.log);
    }
}

// A standard descriptor the caller closed is not one it gave: naming it is
// refused, and nothing is written anywhere.
TEST(OutputTarget, ClosedDescriptorsNamedByAPath) {
    temp_dir dir;
    for (const char* closed : {"/dev/stdin <&-", "/dev/stdout >&-", "/dev/fd/1 >&-"}) {
        SCOPED_TRACE(closed);
        const std::string name = std::string(closed).substr(0, std::string(closed).find(' '));
        EXPECT_EQ(run_shell("cd " + in_quotes(dir.path()) + " && " + run_into(closed)),
                  (program_result{"",
                                  testing::crlf("quavlet: cannot create output file: " + name +
                                                ": Bad file descriptor\n"),
                                  73}));
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// The shell redirects into a file the user may write in a directory the user
// may not: the program writes through the descriptor and needs no directory.
TEST(OutputTarget, StandardOutputIntoAReadOnlyDirectory) {
    const testing::within_reach copies({input});
    if (const std::string why = copies.unreachable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    temp_dir dir;
    fs::create_directory(dir / "locked");
    testing::write_file(dir / "locked" / "log.dat", "PREVIOUS\n");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown((dir / "locked" / "log.dat").c_str(), testing::nobody, testing::nobody),
                  0);
    }
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const program_result got = run_shell(
        run_into("/dev/stdout", copies[input]) + " >> " + in_quotes(dir / "locked" / "log.dat"),
        copies.options());
    ::chmod((dir / "locked").c_str(), 0755);
    if (got.status == 124) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(got, (program_result{"", "", 0}));
    EXPECT_EQ(read_file(dir / "locked" / "log.dat"), "PREVIOUS\n" + expected);
}

// Every path the system accepts for the output is written, up to its limit
// on a path (4095 characters): the temporary file beside it is named
// relative to the directory, so its longer name never counts against it.
TEST(OutputTarget, PathAsLongAsTheSystemAccepts) {
    temp_dir dir;
    // Nested directories up to 4069 characters, then names of 20 and 25: the
    // temporary name would be eight characters longer than the limit.
    fs::path deep = dir.path();
    while (deep.string().size() + 201 < 4069) {
        deep /= std::string(200, 'd');
    }
    deep /= std::string(4069 - deep.string().size() - 1, 'd');
    ASSERT_EQ(deep.string().size(), 4069U);
    fs::create_directories(deep);
    for (const std::size_t length : {4090U, 4095U}) {
        SCOPED_TRACE(length);
        const std::string out =
            (deep / std::string(length - deep.string().size() - 1, 'o')).string();
        ASSERT_EQ(out.size(), length);
        EXPECT_EQ(run_program({input, out, "0.1", "0.001", "LOC_X", "ADD_SD"}),
                  (program_result{"", "", 0}));
        EXPECT_EQ(read_file(out), expected);
        // And again, replacing the file.
        EXPECT_EQ(run_program({input, out, "0.1", "0.001", "LOC_X", "ADD_SD"}),
                  (program_result{"", "", 0}));
        fs::remove(out);
        EXPECT_TRUE(fs::is_empty(deep));
    }
    // A directory part longer than the system's limit is a name it refuses.
    const std::string too_long =
        (deep / std::string(250, 'd') / std::string(250, 'd') / "out.dat").string();
    const program_result refused =
        run_program({input, too_long, "0.1", "0.001", "LOC_X", "ADD_SD"});
    EXPECT_EQ(refused.status, 73);
    EXPECT_EQ(refused.err, testing::crlf("quavlet: cannot create output file: " + too_long +
                                         ": File name too long\n"));
}

// As an ordinary user: a file the user may not write is not replaced; one the
// user may write, in a directory the user may not, is written in place, as
// the shell's ">" writes it.
TEST(OutputTarget, WhatAnOrdinaryUserMayNotWrite) {
    const testing::within_reach copies({input});
    if (const std::string why = copies.unreachable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    temp_dir dir;
    fs::create_directory(dir / "open");
    fs::create_directory(dir / "locked");
    const fs::path protected_file = dir / "open" / "protected.dat";
    const fs::path in_locked = dir / "locked" / "out.dat";
    testing::write_file(protected_file, "protected\n");
    testing::write_file(in_locked, "locked in, and longer than the output will be\n");
    ASSERT_EQ(::chmod(protected_file.c_str(), 0444), 0);
    struct stat was {};
    ASSERT_EQ(::stat(in_locked.c_str(), &was), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        for (const fs::path& p : {dir / "open", dir / "locked", protected_file, in_locked}) {
            ASSERT_EQ(::chown(p.c_str(), testing::nobody, testing::nobody), 0);
        }
    }
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const run_options as_user = copies.options();
    const program_result protected_run = run_program(
        {copies[input], protected_file.string(), "0.1", "0", "LOC_X", "ADD_SD"}, as_user);
    const program_result locked_run = run_program(
        {copies[input], in_locked.string(), "0.1", "0.001", "LOC_X", "ADD_SD"}, as_user);
    ::chmod((dir / "locked").c_str(), 0755);
    if (protected_run.status == 124) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    if (protected_run.err.rfind("valgrind:", 0) == 0) {
        GTEST_SKIP() << "under a memory checker the user taken cannot write the checker's log";
    }
    EXPECT_EQ(protected_run,
              (program_result{"",
                              testing::crlf("quavlet: cannot create output file: " +
                                            protected_file.string() + ": Permission denied\n"),
                              73}));
    EXPECT_EQ(locked_run, (program_result{"", "", 0}));
    EXPECT_EQ(read_file(protected_file), "protected\n");
    EXPECT_EQ(read_file(in_locked), expected);
    struct stat now {};
    ASSERT_EQ(::stat(in_locked.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(fs::directory_iterator(dir / "open")->path(), protected_file);
    EXPECT_EQ(fs::directory_iterator(dir / "locked")->path(), in_locked);
}

// Several runs writing the same file at once: the file is always one run's
// output, whole, never a mixture, and nothing is left beside it. A run whose
// target another one replaced or made meanwhile does not replace that file
// in turn: it is refused, and says so.
TEST(OutputTarget, ConcurrentWritersNeverTearTheFile) {
    temp_dir dir;
    std::string survey = "Concurrent writers\n";
    for (int i = 0; i < 20000; ++i) {
        survey += std::to_string(i % 61) + " " + std::to_string(i % 61 + 1) + " " +
                  std::to_string(i % 53 + 70) + " " + std::to_string(i % 53 + 71) + " " +
                  std::to_string(i) + ".5\n";
    }
    testing::write_file(dir / "in.dat", survey);
    constexpr int writers = 6;
    std::set<std::string> outputs;
    for (int seed = 1; seed <= writers; ++seed) {
        const std::string own = (dir / ("seed" + std::to_string(seed))).string();
        ASSERT_EQ(run_program({(dir / "in.dat").string(), own, "0.05", "0", "LOC_X", "ADD_NOISE",
                               "--seed=" + std::to_string(seed)}),
                  (program_result{"", "", 0}));
        outputs.insert(read_file(own));
        fs::remove(own);
    }
    ASSERT_EQ(outputs.size(), static_cast<std::size_t>(writers));
    std::string script = "cd " + in_quotes(dir.path()) + " && for s in";
    for (int seed = 1; seed <= writers; ++seed) {
        script += " " + std::to_string(seed);
    }
    script +=
        "; do (\"$QUAVLET\" --seed=$s in.dat out.dat 0.05 0 LOC_X ADD_NOISE; echo $?) & "
        "done; wait";
    const std::regex refusal(
        "quavlet: cannot (create|replace) output file: out\\.dat: "
        "(another file took its place|File exists)\r");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);  // the first makes the file, the others replace it
        const program_result got = run_shell(script);
        EXPECT_EQ(got.status, 0);
        std::istringstream statuses(got.out);
        std::istringstream reports(got.err);
        int succeeded = 0;
        int refused = 0;
        for (std::string status; std::getline(statuses, status);) {
            succeeded += status == "0" ? 1 : 0;
            refused += status == "73" ? 1 : 0;
        }
        EXPECT_GE(succeeded, 1);
        EXPECT_EQ(succeeded + refused, writers) << got.out;
        for (std::string report; std::getline(reports, report);) {
            EXPECT_TRUE(std::regex_match(report, refusal)) << report;
            --refused;
        }
        EXPECT_EQ(refused, 0) << got.err;
        EXPECT_EQ(outputs.count(read_file(dir / "out.dat")), 1U) << "a torn file";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
    }
}

}  // namespace
}  // namespace quavlet
