// The built program when the machine says no: places that cannot be written,
// a full device, no writable temporary directory. Every run ends with the fatal report and a
// non-zero status, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::program_result;
using testing::run_program;
using testing::temp_dir;

TEST(Robustness, PlacesThatCannotBeWritten) {
    temp_dir dir;
    const std::string input = (testing::data_dir / "common_x.dat").string();
    struct place {
        std::string path;
        int status;
    };
    const std::vector<place> places = {
        {(dir / "missing" / "out.dat").string(), 73},  // a directory that does not exist
        {"/proc/quavlet-test-out.dat", 73},            // a directory nobody may write in
        {dir.path().string(), 73},                     // a directory itself
        {"/dev/full", 74},                             // a device that is always full
    };
    for (const place& p : places) {
        SCOPED_TRACE(p.path);
        const program_result got = run_program({input, p.path, "0.1", "0", "LOC_X", "ADD_SD"});
        EXPECT_EQ(got.status, p.status);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.rfind("quavlet: ", 0), 0u) << got.err;
        EXPECT_NE(got.err.find(p.path), std::string::npos) << got.err;
        EXPECT_EQ(got.err.substr(got.err.size() - 2), "\r\n");
    }
}

// The run log needs no writable directory: with /tmp read-only (in a private
// mount namespace, where the system allows one) a run still succeeds.
TEST(Robustness, ReadOnlyTemporaryDirectory) {
    testing::run_options read_only_tmp;
    read_only_tmp.prefix = {"unshare",
                            "-rm",
                            "sh",
                            "-c",
                            "mount --bind /tmp /tmp && mount -o remount,ro,bind /tmp && "
                            "exec \"$@\"",
                            "sh"};
    std::vector<std::string> touch = read_only_tmp.prefix;
    touch.insert(touch.end(), {"touch", "/tmp/quavlet-probe"});
    const program_result probe = testing::run_command(touch);
    if (probe.status != 1 || probe.err.find("Read-only file system") == std::string::npos) {
        GTEST_SKIP() << "no private mount namespace with a read-only /tmp here: " << probe;
    }
    const std::string input = (testing::data_dir / "common_x.dat").string();
    for (const char* tmpdir : {"", "/tmp"}) {
        SCOPED_TRACE(std::string("TMPDIR=") + tmpdir);
        testing::run_options options = read_only_tmp;
        options.prefix.insert(options.prefix.begin(), {"env", std::string("TMPDIR=") + tmpdir});
        EXPECT_EQ(
            run_program({input, "-", "0.1", "0.001", "LOC_X", "ADD_SD"}, options),
            (program_result{testing::read_file(testing::expected_dir / "common_x.sd.out"), "", 0}));
    }
}

}  // namespace
}  // namespace quavlet
