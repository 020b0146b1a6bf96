// The replacement seen through its calls to the system: each call made to
// fail in turn, the order of the calls that make the new file durable, the
// temporary file made exclusively and kept private, a directory that does not
// let it be renamed or removed, and a name taken while the file is written.
#include "output/replacement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/fault_door.hpp"
#include "text/run_end.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::calls;
using testing::new_content;
using testing::old_content;
using testing::plan;
using testing::put;
using testing::read_file;
using testing::report_of;
using testing::write_file;
using Replacement = testing::writer_fixture;

// Makes the nth call named (counted from 1) fail with error.
void fail_at(const std::string& call, int nth, int error) {
    plan.before = [call, nth, error, seen = 0](const std::string& made,
                                               const std::string&) mutable {
        if (made == call && ++seen == nth) {
            plan.fail_once[call] = error;
        }
    };
}

// Every call of the replacement of an existing file, and of the making of a
// new one, made to fail: the run ends with the report of that failure, the
// target is as it was (or still missing), nothing is left beside it and no
// descriptor stays open. The failures that cannot lose anything are passed
// over: an owner that cannot be given away, and a directory that cannot be
// flushed.
TEST_F(Replacement, EachFailingCallLeavesTheTargetAsItWas) {
    enum class made { existing, fresh, both };
    struct fault {
        const char* call;
        int nth;  // which of the calls of that name
        int error;
        made when;
        std::optional<end_kind> kind;  // nothing: the run succeeds
        const char* report;            // after "quavlet: ", with OUT for the name
    };
    const fault faults[] = {
        {"open directory", 1, ENOENT, made::both, end_kind::output_not_creatable,
         "cannot create output file: OUT: No such file or directory"},
        {"stat name", 1, EIO, made::both, end_kind::output_not_creatable,
         "cannot create output file: OUT: Input/output error"},
        {"stat target", 1, EIO, made::existing, end_kind::output_not_creatable,
         "cannot create output file: OUT: Input/output error"},
        {"list attributes target", 1, EIO, made::existing, end_kind::output_not_creatable,
         "cannot create output file: OUT: Input/output error"},
        {"get attribute target", 1, EIO, made::existing, end_kind::output_not_creatable,
         "cannot create output file: OUT: Input/output error"},
        {"open temporary", 1, EACCES, made::both, end_kind::output_not_creatable,
         "cannot create output file: OUT: directory DIR: Permission denied"},
        {"open temporary", 1, ENOSPC, made::both, end_kind::output_not_creatable,
         "cannot create output file: OUT: directory DIR: No space left on device"},
        {"rename new", 1, EPERM, made::both, end_kind::output_not_creatable,
         "cannot create output file: OUT: directory DIR: Operation not permitted"},
        {"write temporary", 1, ENOSPC, made::both, end_kind::io_failure,
         "cannot write output file: OUT: No space left on device"},
        {"write temporary", 1, EFBIG, made::both, end_kind::io_failure,
         "cannot write output file: OUT: File too large"},
        {"stat temporary", 1, EIO, made::existing, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"change owner", 1, EIO, made::existing, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"change owner", 1, EPERM, made::existing, std::nullopt, ""},
        {"change mode", 1, EIO, made::existing, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"sync temporary", 1, EIO, made::both, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"close temporary", 1, EIO, made::both, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"rename", 1, EXDEV, made::existing, end_kind::output_not_creatable,
         "cannot replace output file: OUT: Invalid cross-device link"},
        {"rename new", 2, EXDEV, made::fresh, end_kind::output_not_creatable,
         "cannot replace output file: OUT: Invalid cross-device link"},
        {"sync directory", 1, EINVAL, made::both, std::nullopt, ""},
    };
    const fs::path out = dir / "out.dat";
    for (const bool exists : {true, false}) {
        for (const fault& f : faults) {
            if (f.when == (exists ? made::fresh : made::existing)) {
                continue;
            }
            SCOPED_TRACE(std::string(f.call) + " " + std::to_string(f.nth) +
                         (exists ? ", existing file" : ", new file"));
            for (const std::string& left : entries()) {
                fs::remove(dir / left);
            }
            if (exists) {
                write_file(out, old_content);
                ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
                // An attribute to read, where the file system has them.
                ::setxattr(out.c_str(), "user.quavlet-note", "kept", 4, 0);
            }
            plan = testing::door_plan{};
            fail_at(f.call, f.nth, f.error);
            plan.other_owner = true;
            const std::optional<run_end> end = put(out.string());
            if (calls(f.call) < f.nth) {
                EXPECT_EQ(std::string(f.call), "get attribute target")
                    << "never called: " << ::testing::PrintToString(plan.log);
                continue;
            }
            if (!f.kind) {
                EXPECT_FALSE(end) << end->to_error;
                EXPECT_EQ(read_file(out), new_content);
                EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
                continue;
            }
            ASSERT_TRUE(end);
            EXPECT_EQ(end->kind, *f.kind);
            std::string report = std::string("quavlet: ") + f.report;
            report.replace(report.find("OUT"), 3, out.string());
            if (const std::size_t at = report.find("DIR"); at != std::string::npos) {
                report.replace(at, 3, dir.path().string());
            }
            EXPECT_EQ(end->to_error, report);
            if (exists) {
                EXPECT_EQ(read_file(out), old_content);
                EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
            } else {
                EXPECT_TRUE(fs::is_empty(dir.path()));
            }
            EXPECT_EQ(plan.roles.size(), 3U) << "a descriptor left open";
        }
    }
}

// The new file reaches the disk before its name does, and its name after the
// rename: the file found is asked for and its attributes read, the temporary
// file made, renamed once while empty, written; then owner, attributes and
// mode, the data flushed, the file closed, the target checked to be the file
// found, renamed over it, the directory flushed; nothing after that.
TEST_F(Replacement, DataAreFlushedBeforeTheRenameAndTheDirectoryAfterIt) {
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    plan.other_owner = true;
    ASSERT_FALSE(put(out.string()));
    EXPECT_EQ(read_file(out), new_content);
    const auto commit = std::find(plan.log.begin(), plan.log.end(), "stat temporary");
    EXPECT_EQ(std::vector<std::string>(plan.log.begin(), commit),
              (std::vector<std::string>{
                  "open directory", "stat name", "open target", "stat target", "open target again",
                  "stat target again", "close target again", "stat name", "list attributes target",
                  "close target", "open temporary", "rename new", "write temporary"}));
    EXPECT_EQ(
        std::vector<std::string>(commit, plan.log.end()),
        (std::vector<std::string>{"stat temporary", "change owner", "get attribute temporary",
                                  "change mode", "sync temporary", "close temporary", "stat name",
                                  "rename", "sync directory", "close directory"}));
}

// The target's directory is worked in through a descriptor: renamed while
// the file is written, the new file still goes into it, and only there.
TEST_F(Replacement, DirectoryRenamedWhileWriting) {
    fs::create_directory(dir / "survey");
    write_file(dir / "survey" / "out.dat", old_content);
    plan.before = [&](const std::string& call, const std::string&) {
        if (call == "write temporary") {
            fs::rename(dir / "survey", dir / "moved");
        }
    };
    ASSERT_FALSE(put((dir / "survey" / "out.dat").string()));
    EXPECT_EQ(entries(), std::set<std::string>{"moved"});
    EXPECT_EQ(testing::entries(dir / "moved"), std::set<std::string>{"out.dat"});
    EXPECT_EQ(read_file(dir / "moved" / "out.dat"), new_content);
}

// A temporary name that someone else took first (here with a link to a file
// of theirs) is never opened through: the file is made under another name,
// and theirs is left alone.
TEST_F(Replacement, ANameTakenByAnotherIsNeverOpened) {
    const fs::path victim = dir / "victim.dat";
    write_file(victim, old_content);
    std::string taken;
    plan.before = [&](const std::string& call, const std::string& path) {
        if (call == "open temporary" && taken.empty()) {
            taken = path;
            fs::create_symlink(victim, dir / path);
        }
    };
    ASSERT_FALSE(put((dir / "out.dat").string()));
    EXPECT_EQ(calls("open temporary"), 2);
    EXPECT_EQ(read_file(victim), old_content);
    EXPECT_EQ(read_file(dir / "out.dat"), new_content);
    EXPECT_EQ(entries(), (std::set<std::string>{"out.dat", "victim.dat", taken}));
}

// The temporary file of a replacement is readable by nobody else while it is
// written, whatever the umask; it gets the old file's mode only at the end.
TEST_F(Replacement, TemporaryFileStaysPrivateWhileWritten) {
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    ASSERT_EQ(::chmod(out.c_str(), 0644), 0);
    std::optional<mode_t> while_written;
    plan.before = [&](const std::string& call, const std::string&) {
        if (call == "write temporary") {
            for (const auto& [fd, role] : plan.roles) {
                struct stat st {};
                if (role == "temporary" && ::fstat(fd, &st) == 0) {
                    while_written = st.st_mode & 07777;
                }
            }
        }
    };
    const mode_t saved = ::umask(0);
    const auto end = put(out.string());
    ::umask(saved);
    ASSERT_FALSE(end);
    EXPECT_EQ(while_written, 0600U);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644U);
}

// The name of the temporary file a report says is left behind, if any.
std::optional<std::string> left_behind(const std::string& report) {
    const std::string_view before = "; the temporary file ";
    const std::string_view after = " is left behind";
    const std::size_t at = report.find(before);
    if (at == std::string::npos || !report.ends_with(after)) {
        return std::nullopt;
    }
    const std::size_t from = at + before.size();
    return report.substr(from, report.size() - after.size() - from);
}

// A directory that does not let the temporary file be renamed (append-only,
// say) is found out before anything is written: the file is removed, and the
// run refused with the directory as the cause. Where it cannot be removed
// either, the report names it, and it holds nothing. A temporary file that
// cannot be removed after a failed write is named the same way.
TEST_F(Replacement, WhatCannotBeRemovedIsNamed) {
    struct removal_case {
        const char* what;
        const char* fail;  // the call that fails first
        int error;
        bool removable;
        const char* report;  // with OUT and DIR
    };
    const removal_case cases[] = {
        {"cannot be renamed", "rename new", EPERM, true,
         "quavlet: cannot create output file: OUT: directory DIR: Operation not permitted"},
        {"cannot be renamed or removed", "rename new", EPERM, false,
         "quavlet: cannot create output file: OUT: directory DIR: Operation not permitted"},
        {"a failed write, cannot be removed", "write temporary", ENOSPC, false,
         "quavlet: cannot write output file: OUT: No space left on device"},
    };
    const fs::path out = dir / "out.dat";
    for (const removal_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& left : entries()) {
            fs::remove(dir / left);
        }
        write_file(out, old_content);
        plan = testing::door_plan{};
        plan.fail_once[c.fail] = c.error;
        if (!c.removable) {
            plan.fail_always["unlink"] = EPERM;
        }
        const std::optional<run_end> end = put(out.string());
        ASSERT_TRUE(end);
        std::string report = c.report;
        report.replace(report.find("OUT"), 3, out.string());
        if (const std::size_t at = report.find("DIR"); at != std::string::npos) {
            report.replace(at, 3, dir.path().string());
        }
        EXPECT_EQ(end->to_error.substr(0, report.size()), report);
        EXPECT_EQ(calls("unlink"), 1);
        EXPECT_EQ(read_file(out), old_content);
        const std::optional<std::string> left = left_behind(end->to_error);
        if (c.removable) {
            EXPECT_EQ(left, std::nullopt) << end->to_error;
            EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
            continue;
        }
        ASSERT_TRUE(left) << end->to_error;
        EXPECT_EQ(fs::path(*left).parent_path(), dir.path());
        EXPECT_EQ(entries(), (std::set<std::string>{"out.dat", fs::path(*left).filename()}));
        EXPECT_EQ(read_file(*left), "");
    }
}

// In a directory the system makes append-only, where files can be made but
// never renamed or removed, the run is refused before the output is written:
// the one file left is empty, and named.
TEST_F(Replacement, AppendOnlyDirectory) {
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    const fs::path out = locked / "out.dat";
    write_file(out, old_content);
    if (std::system(("chattr +a '" + locked.string() + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no append-only directory can be made here";
    }
    const std::optional<run_end> end = put(out.string(), running_system());
    const std::set<std::string> left = testing::entries(locked);
    std::system(("chattr -a '" + locked.string() + "'").c_str());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, end_kind::output_not_creatable);
    EXPECT_EQ(
        end->to_error.rfind("quavlet: cannot create output file: " + out.string() + ": directory " +
                                locked.string() + ": Operation not permitted; the temporary file ",
                            0),
        0U)
        << end->to_error;
    const std::optional<std::string> named = left_behind(end->to_error);
    ASSERT_TRUE(named) << end->to_error;
    EXPECT_EQ(left, (std::set<std::string>{"out.dat", fs::path(*named).filename()}));
    EXPECT_EQ(read_file(*named), "");
    EXPECT_EQ(read_file(out), old_content);
}

// A new file never takes the name of one made meanwhile by someone else.
TEST_F(Replacement, ANewFileNeverReplacesOneMadeMeanwhile) {
    const fs::path out = dir / "out.dat";
    plan.before = [&, probed = false](const std::string& call, const std::string&) mutable {
        if (call == "rename new" && std::exchange(probed, true)) {
            write_file(out, "theirs\r\n");
        }
    };
    EXPECT_EQ(report_of(put(out.string())),
              "quavlet: cannot replace output file: " + out.string() + ": File exists");
    EXPECT_EQ(read_file(out), "theirs\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

TEST_F(Replacement, ShorterOutputReplacesLongerFile) {
    const fs::path out = dir / "out.dat";
    write_file(out, std::string(100000, 'x') + "\r\n");
    const testing::general_case g;
    write_observations(running_system(), g.s, out.string(), g.values, g.rule);
    EXPECT_EQ(read_file(out), testing::general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

}  // namespace
}  // namespace quavlet
