// The built program when the machine says no: places that cannot be written,
// a full device, no writable temporary directory. Every run ends with the fatal report and a
// non-zero status, never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::program_result;
using testing::run_program;
using testing::temp_dir;

// A privileged test writes to a full device of its own, so that a faulty
// program could only ever replace that one, never the system's.
TEST(Robustness, PlacesThatCannotBeWritten) {
    temp_dir dir;
    const std::string input = (testing::data_dir / "common_x.dat").string();
    std::string full_device = "/dev/full";
    if (::geteuid() == 0 && ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        // (Where the file system does not let devices be opened, the system's.)
        if (const int fd = ::open((dir / "full").c_str(), O_WRONLY); fd >= 0) {
            ::close(fd);
            full_device = (dir / "full").string();
        }
    }
    struct place {
        std::string path;
        int status;
    };
    const std::vector<place> places = {
        {(dir / "missing" / "out.dat").string(), 73},  // a directory that does not exist
        {"/proc/quavlet-test-out.dat", 73},            // a directory nobody may write in
        {dir.path().string(), 73},                     // a directory itself
        {full_device, 74},                             // a device that is always full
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

// A message that cannot be written to standard output, full or closed by
// the caller, is reported on standard error with the reason, and the run
// does not end as a success; one that ended otherwise keeps its status.
TEST(Robustness, MessagesThatCannotBeWritten) {
    temp_dir dir;
    testing::write_file(dir / "bad.dat", "t\n0 1 x 3 4\n");
    const std::string run = "\"$QUAVLET\" ";
    const std::string missing = "'" + (dir / "missing.dat").string() + "' ";
    const std::string bad = "'" + (dir / "bad.dat").string() + "' ";
    const std::string out = "'" + (dir / "out.dat").string() + "' 0.05 0 LOC_X ADD_SD";
    struct channel_case {
        std::string script;
        int status;
        std::string said;  // what the ending itself says on standard error
        const char* reason;
    };
    const channel_case cases[] = {
        {run + missing + out + " > /dev/full", 66,
         "quavlet: cannot open input file: " + (dir / "missing.dat").string() +
             ": No such file or directory\n",
         "No space left on device"},
        {run + bad + out + " >&-", 65,
         "quavlet: " + (dir / "bad.dat").string() + ":2: position of M: \"x\" is not a number\n",
         "Bad file descriptor"},
        {run + "--version > /dev/full", 74, "", "No space left on device"},
    };
    for (const channel_case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(
            testing::run_shell(c.script),
            (program_result{"",
                            testing::crlf(c.said + "quavlet: cannot write: standard output: " +
                                          c.reason + "\n"),
                            c.status}));
    }
    EXPECT_EQ(testing::entries(dir.path()), std::set<std::string>{"bad.dat"});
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
