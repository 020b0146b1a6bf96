// The driver in process: each ending written to its channel, and its kind
// turned into the exit status.
#include "driver/driver.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace quavlet {
namespace {

struct run_result {
    int status;
    std::string out;
    std::string err;
};

run_result run(std::vector<const char*> args, std::FILE* out = nullptr) {
    testing::memory_channel captured_out;
    testing::memory_channel captured_err;
    args.insert(args.begin(), "quavlet");
    const run_channels channels{out != nullptr ? out : captured_out.file(), captured_err.file()};
    const int status = run_quavlet(static_cast<int>(args.size()), args.data(), channels,
                                   std::chrono::steady_clock::now());
    return {status, captured_out.text(), captured_err.text()};
}

TEST(Driver, EveryKindOfEndingHasItsStatus) {
    struct kind_case {
        end_kind kind;
        int status;
    };
    for (const kind_case c : {kind_case{end_kind::usage, 64},
                              {end_kind::malformed_data, 65},
                              {end_kind::input_not_found, 66},
                              {end_kind::internal_fault, 70},
                              {end_kind::out_of_memory, 71},
                              {end_kind::output_not_creatable, 73},
                              {end_kind::io_failure, 74}}) {
        EXPECT_EQ(exit_status_of(c.kind), c.status);
    }
}

TEST(Driver, WritesWhatAnEndingShowsAndReports) {
    const run_result usage = run({"only one"});
    EXPECT_EQ(usage.status, 64);
    EXPECT_EQ(usage.out.substr(0, 9), "\r\nUsage: ");
    EXPECT_EQ(usage.err, "");

    testing::temp_dir dir;
    const std::string missing = (dir / "missing.dat").string();
    const run_result not_found = run({missing.c_str(), "out", "0", "0", "LOC_X", "ADD_SD"});
    EXPECT_EQ(not_found.status, 66);
    EXPECT_EQ(not_found.out, "\r\n ERROR: data location file not found: " + missing + "\r\n");
    EXPECT_EQ(not_found.err, "");

    testing::write_file(dir / "in.dat", "t\n0 1 2 3 4\n");
    const std::string in = (dir / "in.dat").string();
    const std::string nowhere = (dir / "no such directory" / "out.dat").string();
    const run_result not_created = run({in.c_str(), nowhere.c_str(), "0", "0", "LOC_X", "ADD_SD"});
    EXPECT_EQ(not_created.status, 73);
    EXPECT_EQ(not_created.out, "");
    EXPECT_EQ(not_created.err,
              "quavlet: cannot create output file: " + nowhere + ": No such file or directory\r\n");

    const std::string out = (dir / "out.dat").string();
    const run_result done = run({in.c_str(), out.c_str(), "0", "0", "LOC_X", "ADD_SD"});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out + done.err, "");
}

// A message that cannot be written ends the run as an input/output failure
// in its place; so does a version that cannot.
TEST(Driver, AMessageThatCannotBeWritten) {
    std::FILE* read_only = std::fopen("/dev/null", "r");
    ASSERT_NE(read_only, nullptr);
    const run_result usage = run({"only one"}, read_only);
    const run_result version = run({"--version"}, read_only);
    std::fclose(read_only);
    for (const run_result& r : {usage, version}) {
        EXPECT_EQ(r.status, 74);
        EXPECT_EQ(r.err.rfind("quavlet: cannot write: standard output: ", 0), 0u) << r.err;
    }
}

// The run log is a file nobody else can reach: in memory, or without a name
// in the temporary directory, where it leaves nothing behind. Only when
// neither can be made is there none.
TEST(Driver, RunLogLeavesNothingBehind) {
    testing::temp_dir dir;
    const std::string missing = (dir / "missing").string();
    std::vector<std::pair<std::string, bool>> ways = {{dir.path().string(), false}};
#if defined(MFD_CLOEXEC)
    ways.emplace_back(missing, true);  // in memory: no directory needed
#endif
    for (const auto& [directory, in_memory] : ways) {
        SCOPED_TRACE(directory);
        std::FILE* log = create_run_log(directory.c_str(), in_memory);
        ASSERT_NE(log, nullptr) << std::strerror(errno);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        ASSERT_GE(std::fputs("summary\r\n", log), 0);
        std::rewind(log);
        char line[16] = {};
        ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
        EXPECT_STREQ(line, "summary\r\n");
        std::fclose(log);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    errno = 0;
    EXPECT_EQ(create_run_log(missing.c_str(), false), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace quavlet
