// The safe replacement seen through its file-system calls: each call made to
// fail in turn, the order of the calls that make the new file durable, a
// directory renamed while the file is written, and the signals that end the
// process while a temporary file exists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "output/file_system.hpp"
#include "output/safe_file.hpp"
#include "test_support.hpp"
#include "text/run_end.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// What the faulty file system does: every call is logged by its name and
// what it is made on, and the call named in fail_call fails with fail_error
// (at its first occurrence) instead of reaching the system.
struct fault_plan {
    std::string fail_call;
    int fail_error = EIO;
    bool other_owner = false;  // the temporary file seems to belong to someone else
    std::function<void(const std::string&)> before;  // runs before each call
    std::vector<std::string> log;
    std::map<int, std::string> roles;  // descriptor -> what it is open on
};

fault_plan plan;

std::string role_of(int fd) {
    const auto it = plan.roles.find(fd);
    return it == plan.roles.end() ? "other" : it->second;
}

// Logs the call; true (errno set) when it is the one to fail.
bool fails(const std::string& call) {
    if (plan.before) {
        plan.before(call);
    }
    plan.log.push_back(call);
    if (call == plan.fail_call) {
        plan.fail_call.clear();
        errno = plan.fail_error;
        return true;
    }
    return false;
}

const file_system& real = system_files();

const file_system faulty{
    [](int directory, const char* path, int flags, mode_t mode) {
        const std::string what = (flags & O_CREAT) != 0       ? "temporary"
                                 : (flags & O_DIRECTORY) != 0 ? "directory"
                                                              : "in place";
        if (fails("open " + what)) {
            return -1;
        }
        const int fd = real.open_at(directory, path, flags, mode);
        if (fd >= 0) {
            plan.roles[fd] = what;
        }
        return fd;
    },
    [](int fd) {
        if (fails("duplicate")) {
            return -1;
        }
        const int copy = real.duplicate(fd);
        plan.roles[copy] = "descriptor";
        return copy;
    },
    [](int fd) { return fails("descriptor flags") ? -1 : real.descriptor_flags(fd); },
    [](int fd, const void* data, std::size_t size) -> ssize_t {
        return fails("write " + role_of(fd)) ? -1 : real.write(fd, data, size);
    },
    [](int fd, off_t offset, off_t size) {
        fails("start write back");
        real.start_write_back(fd, offset, size);
    },
    [](int fd) { return fails("sync " + role_of(fd)) ? -1 : real.sync(fd); },
    [](int fd, struct stat* st) {
        if (fails("stat " + role_of(fd))) {
            return -1;
        }
        const int result = real.stat(fd, st);
        if (plan.other_owner && role_of(fd) == "temporary") {
            st->st_uid += 1;
        }
        return result;
    },
    [](int directory, const char* path, struct stat* st, int flags) {
        const bool own_fds = std::strncmp(path, "/proc/", 6) == 0;
        const std::string what = own_fds                              ? "stat descriptors"
                                 : (flags & AT_SYMLINK_NOFOLLOW) != 0 ? "stat name"
                                                                      : "stat final";
        return fails(what) ? -1 : real.stat_at(directory, path, st, flags);
    },
    [](int directory, const char* path, char* buffer, std::size_t size) -> ssize_t {
        return fails("read link") ? -1 : real.read_link_at(directory, path, buffer, size);
    },
    [](int directory, const char* path) {
        return fails("may write") ? -1 : real.may_write_at(directory, path);
    },
    [](int fd, mode_t mode) { return fails("change mode") ? -1 : real.change_mode(fd, mode); },
    [](int fd, uid_t owner, gid_t group) {
        return fails("change owner") ? -1 : real.change_owner(fd, owner, group);
    },
    [](int directory, const char* from, const char* to) {
        return fails("rename") ? -1 : real.rename_at(directory, from, to);
    },
    [](int directory, const char* path) {
        return fails("unlink") ? -1 : real.unlink_at(directory, path);
    },
    [](int fd) {
        const std::string what = role_of(fd);
        plan.roles.erase(fd);
        if (fails("close " + what)) {
            ::close(fd);  // a close that fails has still released the descriptor
            return -1;
        }
        return real.close(fd);
    },
};

const std::string new_content = "the new survey\r\n";
const std::string old_content = "the survey as it was\r\n";

// Writes new_content to name through the faulty file system; how it ended.
std::optional<run_end> replace(const std::string& name) {
    return testing::ending_of([&] {
        safe_file file;
        open_safe_file(file, name, faulty);
        write_safe_file(file, new_content.data(), new_content.size());
        commit_safe_file(file);
    });
}

class SafeFileFaults : public ::testing::Test {
  protected:
    void SetUp() override { plan = fault_plan{}; }
    void TearDown() override { plan = fault_plan{}; }
    temp_dir dir;
};

// Every call of the replacement of an existing file, and of the making of a
// new one, made to fail: the run ends with the report of that failure, the
// target is as it was (or still missing) and nothing is left beside it.
// The failures that cannot lose anything are passed over: an owner that
// cannot be given away, and a directory that cannot be flushed.
TEST_F(SafeFileFaults, EachFailingCallLeavesTheTargetAsItWas) {
    struct fault {
        const char* call;
        int error;
        std::optional<end_kind> kind;  // nothing: the run succeeds
        const char* report;            // after "quavlet: ", with OUT for the name
    };
    const fault faults[] = {
        {"open directory", ENOENT, end_kind::output_not_creatable,
         "cannot create output file: OUT: No such file or directory"},
        {"stat name", EIO, end_kind::output_not_creatable,
         "cannot create output file: OUT: Input/output error"},
        {"may write", EACCES, end_kind::output_not_creatable,
         "cannot create output file: OUT: Permission denied"},
        {"open temporary", EACCES, end_kind::output_not_creatable,
         "cannot create output file: OUT: directory DIR: Permission denied"},
        {"open temporary", ENOSPC, end_kind::output_not_creatable,
         "cannot create output file: OUT: directory DIR: No space left on device"},
        {"write temporary", ENOSPC, end_kind::io_failure,
         "cannot write output file: OUT: No space left on device"},
        {"write temporary", EFBIG, end_kind::io_failure,
         "cannot write output file: OUT: File too large"},
        {"stat temporary", EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"change owner", EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"change owner", EPERM, std::nullopt, ""},
        {"change mode", EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"sync temporary", EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"close temporary", EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"rename", EXDEV, end_kind::output_not_creatable,
         "cannot replace output file: OUT: Invalid cross-device link"},
        {"sync directory", EINVAL, std::nullopt, ""},
    };
    const fs::path out = dir / "out.dat";
    for (const bool exists : {true, false}) {
        for (const fault& f : faults) {
            SCOPED_TRACE(std::string(f.call) + (exists ? ", existing file" : ", new file"));
            for (const std::string& left : testing::entries(dir.path())) {
                fs::remove(dir / left);
            }
            if (exists) {
                write_file(out, old_content);
                ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
            }
            plan = fault_plan{};
            plan.fail_call = f.call;
            plan.fail_error = f.error;
            plan.other_owner = true;
            const std::optional<run_end> end = replace(out.string());
            if (std::find(plan.log.begin(), plan.log.end(), f.call) == plan.log.end()) {
                EXPECT_FALSE(exists) << "never called";  // a new file has no mode to keep
                continue;
            }
            if (!f.kind) {
                EXPECT_FALSE(end) << end->report;
                EXPECT_EQ(read_file(out), new_content);
                EXPECT_EQ(testing::entries(dir.path()), std::set<std::string>{"out.dat"});
                continue;
            }
            ASSERT_TRUE(end);
            EXPECT_EQ(end->kind, *f.kind);
            std::string report = std::string("quavlet: ") + f.report;
            report.replace(report.find("OUT"), 3, out.string());
            if (const std::size_t at = report.find("DIR"); at != std::string::npos) {
                report.replace(at, 3, dir.path().string());
            }
            EXPECT_EQ(end->report, report);
            if (exists) {
                EXPECT_EQ(read_file(out), old_content);
                EXPECT_EQ(testing::entries(dir.path()), std::set<std::string>{"out.dat"});
            } else {
                EXPECT_TRUE(fs::is_empty(dir.path()));
            }
            EXPECT_TRUE(plan.roles.empty()) << plan.roles.size() << " descriptors left open";
        }
    }
}

// Along a chain of links, and through descriptors and devices, written
// directly.
TEST_F(SafeFileFaults, FailingCallsOnTheWayToTheTarget) {
    write_file(dir / "target.dat", old_content);
    fs::create_symlink("target.dat", dir / "link");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const std::string through_pipe = "/dev/fd/" + std::to_string(pipe_ends[1]);
    struct fault {
        std::string name;
        const char* call;
        std::optional<end_kind> kind;
    };
    const fault faults[] = {
        {(dir / "link").string(), "read link", end_kind::output_not_creatable},
        // Only asked to find a device behind the link: the link is followed.
        {(dir / "link").string(), "stat final", std::nullopt},
        {through_pipe, "descriptor flags", end_kind::output_not_creatable},
        {through_pipe, "duplicate", end_kind::output_not_creatable},
        {through_pipe, "write descriptor", end_kind::io_failure},
        {through_pipe, "close descriptor", end_kind::io_failure},
        {"/dev/null", "open in place", end_kind::output_not_creatable},
        {"/dev/null", "write in place", end_kind::io_failure},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name + ": " + f.call);
        write_file(dir / "target.dat", old_content);
        plan = fault_plan{};
        plan.fail_call = f.call;
        const std::optional<run_end> end = replace(f.name);
        ASSERT_NE(std::find(plan.log.begin(), plan.log.end(), f.call), plan.log.end());
        EXPECT_EQ(end ? std::optional(end->kind) : std::nullopt, f.kind);
        if (end) {
            EXPECT_EQ(end->report.rfind("quavlet: ", 0), 0U);
            EXPECT_NE(end->report.find(f.name + ": Input/output error"), std::string::npos)
                << end->report;
            EXPECT_EQ(read_file(dir / "target.dat"), old_content);
        }
        EXPECT_EQ(testing::entries(dir.path()), (std::set<std::string>{"target.dat", "link"}));
        EXPECT_TRUE(plan.roles.empty());
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// A temporary file that cannot be removed after a failure stays, but the
// report is still that of the failure itself.
TEST_F(SafeFileFaults, RemovalThatFailsKeepsTheFirstReport) {
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    plan.fail_call = "write temporary";
    plan.fail_error = ENOSPC;
    plan.before = [](const std::string& call) {
        if (call == "unlink") {
            plan.fail_call = "unlink";
        }
    };
    const std::optional<run_end> end = replace(out.string());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->report,
              "quavlet: cannot write output file: " + out.string() + ": No space left on device");
    EXPECT_EQ(std::count(plan.log.begin(), plan.log.end(), "unlink"), 1);
    EXPECT_EQ(read_file(out), old_content);
    EXPECT_EQ(testing::entries(dir.path()).size(), 2U);  // the target and the temporary file
}

// The new file reaches the disk before its name does, and its name after the
// rename: owner and mode, then the data flushed, then the file closed, then
// renamed, then the directory flushed; nothing after that.
TEST_F(SafeFileFaults, DataAreFlushedBeforeTheRenameAndTheDirectoryAfterIt) {
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    plan.other_owner = true;
    ASSERT_FALSE(replace(out.string()));
    EXPECT_EQ(read_file(out), new_content);
    const std::vector<std::string> commit_calls(
        std::find(plan.log.begin(), plan.log.end(), "stat temporary"), plan.log.end());
    EXPECT_EQ(commit_calls, (std::vector<std::string>{
                                "stat temporary", "change owner", "change mode", "sync temporary",
                                "close temporary", "rename", "sync directory", "close directory"}));
    // Everything before: find the target, check it may be written, create
    // the temporary file beside it and write it.
    const std::vector<std::string> opening(plan.log.begin(),
                                           plan.log.end() - std::ssize(commit_calls));
    EXPECT_EQ(opening, (std::vector<std::string>{"open directory", "stat name", "may write",
                                                 "open temporary", "write temporary"}));
}

// The target's directory is worked in through a descriptor: renamed while
// the file is written, the new file still goes into it, and only there.
TEST_F(SafeFileFaults, DirectoryRenamedWhileWriting) {
    fs::create_directory(dir / "survey");
    write_file(dir / "survey" / "out.dat", old_content);
    plan.before = [&](const std::string& call) {
        if (call == "write temporary") {
            fs::rename(dir / "survey", dir / "moved");
        }
    };
    ASSERT_FALSE(replace((dir / "survey" / "out.dat").string()));
    EXPECT_EQ(testing::entries(dir.path()), std::set<std::string>{"moved"});
    EXPECT_EQ(testing::entries(dir / "moved"), std::set<std::string>{"out.dat"});
    EXPECT_EQ(read_file(dir / "moved" / "out.dat"), new_content);
}

// Each signal that ends a process by default and can be caught, arriving
// while the temporary file is being written, removes it and still ends the
// process by that signal. (That an ignored signal stays ignored is seen in
// the built program, which starts with none of them caught.)
TEST_F(SafeFileFaults, SignalsRemoveTheTemporaryFile) {
    // SIGXFSZ too: the safe replacement catches it where it is not ignored.
    std::vector<int> signals = testing::ending_signals();
    signals.push_back(SIGXFSZ);
    const fs::path out = dir / "out.dat";
    for (const int signal_number : signals) {
        SCOPED_TRACE(::strsignal(signal_number));
        write_file(out, old_content);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            // As a process starts: the signal neither ignored (a test run in
            // the background has SIGINT and SIGQUIT ignored) nor blocked.
            ::signal(signal_number, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            plan = fault_plan{};
            plan.before = [&](const std::string& call) {
                if (call == "write temporary") {
                    ::raise(signal_number);
                }
            };
            replace(out.string());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(read_file(out), old_content);
        EXPECT_EQ(testing::entries(dir.path()), std::set<std::string>{"out.dat"});
    }
}

}  // namespace
}  // namespace quavlet
