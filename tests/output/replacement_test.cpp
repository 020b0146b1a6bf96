// The replacement seen through its calls to the system: each call that ends
// the run made to fail in turn, the order that makes the new file durable,
// the temporary file made exclusively and kept private, another file put
// under the name while the run writes, and a temporary file that cannot be
// removed, named in the report.
#include "output/replacement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
using testing::inode_of;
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

// Every call of the replacement that ends the run, of an existing file and of
// a new one, made to fail: the run ends with the report of that failure, the
// old file is as it was (a new file is not there at all), nothing is left
// beside it and no descriptor stays open. A directory that cannot be flushed
// is passed over: nothing can be lost by it.
TEST_F(Replacement, EachFailingCallLeavesTheTargetAsItWas) {
    struct fault {
        const char* call;
        int nth;  // which of the calls of that name
        int error;
        std::optional<end_kind> kind;  // nothing: the run succeeds
        const char* report;            // after "quavlet: ", with OUT for the name
    };
    const fault faults[] = {
        {"stat TARGET", 1, EIO, end_kind::output_not_creatable,
         "cannot create output file: OUT: Input/output error"},
        {"reserve temporary", 1, EFBIG, end_kind::io_failure,
         "cannot write output file: OUT: File too large"},
        {"reserve temporary", 1, EOPNOTSUPP, std::nullopt, ""},
        {"write temporary", 1, ENOSPC, end_kind::io_failure,
         "cannot write output file: OUT: No space left on device"},
        {"write temporary", 1, EFBIG, end_kind::io_failure,
         "cannot write output file: OUT: File too large"},
        {"sync temporary", 1, EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"change mode", 3, EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"close temporary", 1, EIO, end_kind::io_failure,
         "cannot write output file: OUT: Input/output error"},
        {"exchange", 1, EXDEV, end_kind::output_not_creatable,
         "cannot replace output file: OUT: Invalid cross-device link"},
        {"exchange", 1, ENOENT, end_kind::output_not_creatable,
         "cannot replace output file: OUT: No such file or directory"},
        {"stat name", 3, EIO, end_kind::output_not_creatable,
         "cannot replace output file: OUT: Input/output error"},
        {"sync directory", 1, EINVAL, std::nullopt, ""},
    };
    const fs::path out = dir / "out.dat";
    for (const bool exists : {true, false}) {
        for (const fault& f : faults) {
            SCOPED_TRACE(std::string(f.call) + " " + std::to_string(f.nth) +
                         (exists ? ", existing file" : ", new file"));
            for (const std::string& left : entries()) {
                fs::remove(dir / left);
            }
            if (exists) {
                write_file(out, old_content);
                ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
            }
            plan = testing::door_plan{};
            std::string call = f.call;
            if (const std::size_t at = call.find("TARGET"); at != std::string::npos) {
                call.replace(at, 6, exists ? "target" : "new target");  // as it was opened
            }
            fail_at(call, f.nth, f.error);
            const std::optional<run_end> end = put(out.string());
            EXPECT_GE(calls(call), f.nth);  // reached; a removal may look again
            if (!f.kind) {
                EXPECT_EQ(end, std::nullopt);
                EXPECT_EQ(read_file(out), new_content);
                EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
            } else {
                ASSERT_TRUE(end);
                EXPECT_EQ(end->kind, *f.kind);
                std::string report = std::string("quavlet: ") + f.report;
                report.replace(report.find("OUT"), 3, out.string());
                EXPECT_EQ(end->to_error, report);
                if (exists) {
                    EXPECT_EQ(read_file(out), old_content);
                    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
                } else {
                    EXPECT_TRUE(fs::is_empty(dir.path())) << "a file made by the run is left";
                }
            }
            EXPECT_EQ(plan.roles.size(), 3U) << "a descriptor left open";
        }
    }
}

// Where in the log the first call of that name stands; the log's end if none.
std::size_t first(std::string_view call) {
    return static_cast<std::size_t>(std::find(plan.log.begin(), plan.log.end(), call) -
                                    plan.log.begin());
}

std::size_t last(std::string_view call) {
    const auto found = std::find(plan.log.rbegin(), plan.log.rend(), call);
    return found == plan.log.rend() ? plan.log.size()
                                    : static_cast<std::size_t>(plan.log.rend() - found - 1);
}

// The new file reaches the disk before its name does, and its name after the
// exchange: every write of the data comes before their flush, the flush
// before the exchange, the exchange before the removal of the old file and
// the flush of the directory, which is the last thing done to the disk.
TEST_F(Replacement, DataAreFlushedBeforeTheExchangeAndTheDirectoryAfterIt) {
    const fs::path out = dir / "out.dat";
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "replaced" : "made");
        fs::remove(out);
        if (exists) {
            write_file(out, old_content);
        }
        plan = testing::door_plan{};
        ASSERT_FALSE(put(out.string()));
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_LT(last("write temporary"), first("sync temporary"));
        EXPECT_LT(last("sync temporary"), first("exchange"));
        EXPECT_LT(first("exchange"), last("unlink"));
        EXPECT_LT(last("unlink"), first("sync directory"));
        EXPECT_EQ(calls("exchange"), 1);
        EXPECT_EQ(calls("sync directory"), 1);
        for (std::size_t after = last("sync directory") + 1; after < plan.log.size(); ++after) {
            EXPECT_TRUE(plan.log[after].starts_with("close ")) << plan.log[after];
        }
    }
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

// Another file put under the name while the run writes, a new one made in
// place of the file opened or one moved onto the name, at any step up to the
// commit, is never replaced: the run is refused, and the other file keeps the
// name, whole, with nothing left beside it. The file opened stays open
// meanwhile, so no new file can be given its identity. Where the system
// cannot exchange two names, the name is checked just before the rename.
TEST_F(Replacement, AnotherFileUnderTheNameIsNeverReplaced) {
    const fs::path out = dir / "out.dat";
    const std::string swapped =
        "quavlet: cannot replace output file: " + out.string() + ": another file took its place";
    for (const bool exists : {true, false}) {
        for (const bool exchange : {true, false}) {
            for (const std::string_view step :
                 {"open temporary", "write temporary", "sync temporary", "exchange"}) {
                const bool moved = step == "sync temporary" || step == "exchange";
                SCOPED_TRACE(std::string(exists ? "replacing" : "making") + ", before " +
                             std::string(step) + (exchange ? "" : ", without exchange"));
                for (const std::string& left : entries()) {
                    fs::remove(dir / left);
                }
                if (exists) {
                    write_file(out, old_content);
                }
                plan = testing::door_plan{};
                if (!exchange) {
                    plan.fail_always["exchange"] = EINVAL;
                }
                plan.before = [&, done = false](const std::string& call,
                                                const std::string&) mutable {
                    if (call == step && !std::exchange(done, true)) {
                        if (moved) {
                            write_file(dir / "theirs", "theirs\r\n");
                            fs::rename(dir / "theirs", out);
                        } else {
                            fs::remove(out);
                            write_file(out, "theirs\r\n");
                        }
                    }
                };
                EXPECT_EQ(report_of(put(out.string())), swapped);
                EXPECT_EQ(read_file(out), "theirs\r\n");
                EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
            }
        }
    }
}

// Where the system or the file system cannot exchange two names, the new
// file is renamed over the name, which still holds the file opened: replaced
// all the same.
TEST_F(Replacement, WithoutExchangeTheFileIsRenamedOverTheName) {
    const fs::path out = dir / "out.dat";
    for (const int error : {EINVAL, ENOSYS}) {
        for (const bool exists : {true, false}) {
            SCOPED_TRACE(std::string(exists ? "replaced, " : "made, ") + std::strerror(error));
            fs::remove(out);
            if (exists) {
                write_file(out, old_content);
            }
            plan = testing::door_plan{};
            plan.fail_always["exchange"] = error;
            EXPECT_EQ(report_of(put(out.string())), "");
            EXPECT_EQ(calls("rename"), 1);
            EXPECT_EQ(read_file(out), new_content);
            EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
        }
    }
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

// A temporary file that can be neither renamed nor removed ends the run with
// the directory as the cause, and the report names the file, which holds
// nothing; one that cannot be removed after a failed write is named the same
// way. The names are those a user would give, relative links joined to their
// directory, and every control byte in them escaped, so that the report stays
// one line.
TEST_F(Replacement, WhatCannotBeRemovedIsNamed) {
    const std::string odd = "odd\ndir\x1b[2J";
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / odd);
    write_file(dir / "sub" / "target.dat", old_content);
    fs::create_symlink("target.dat", dir / "sub" / "link");
    write_file(dir / odd / "out.dat", old_content);
    struct removal_case {
        const char* what;
        std::string name;  // as given, from dir/work
        fs::path file;     // the file written
        std::string shown;
        const char* fail;  // the call that fails first
        int error;
        const char* report;  // with OUT, DIR
    };
    const removal_case cases[] = {
        {"cannot be renamed or removed", "../sub/link", dir / "sub" / "target.dat", "../sub",
         "rename new", EPERM,
         "quavlet: cannot create output file: OUT: directory DIR: Operation not permitted"},
        {"a failed write, cannot be removed", "../sub/link", dir / "sub" / "target.dat", "../sub",
         "write temporary", ENOSPC,
         "quavlet: cannot write output file: OUT: No space left on device"},
        {"in a directory with control bytes in its name", "../" + odd + "/out.dat",
         dir / odd / "out.dat", "../odd\\ndir\\x1B[2J", "write temporary", ENOSPC,
         "quavlet: cannot write output file: OUT: No space left on device"},
        {"cannot be renamed or removed, in that directory", "../" + odd + "/out.dat",
         dir / odd / "out.dat", "../odd\\ndir\\x1B[2J", "rename new", EPERM,
         "quavlet: cannot create output file: OUT: directory DIR: Operation not permitted"},
    };
    const fs::path was = fs::current_path();
    fs::current_path(dir / "work");
    for (const removal_case& c : cases) {
        SCOPED_TRACE(c.what);
        plan = testing::door_plan{};
        plan.fail_once[c.fail] = c.error;
        plan.fail_always["unlink"] = EPERM;
        const std::optional<run_end> end = put(c.name);
        ASSERT_TRUE(end);
        std::string report = c.report;
        const std::string shown_name =
            c.name.find('\n') == std::string::npos ? c.name : "../odd\\ndir\\x1B[2J/out.dat";
        report.replace(report.find("OUT"), 3, shown_name);
        if (const std::size_t at = report.find("DIR"); at != std::string::npos) {
            report.replace(at, 3, c.shown);
        }
        EXPECT_EQ(end->to_error.substr(0, report.size()), report);
        EXPECT_EQ(end->to_error.find_first_of("\n\r\x1b"), std::string::npos) << end->to_error;
        const std::optional<std::string> left = left_behind(end->to_error);
        ASSERT_TRUE(left) << end->to_error;
        EXPECT_EQ(fs::path(*left).parent_path().string(), c.shown);
        EXPECT_EQ(read_file(c.file), old_content);
        const std::string temporary = fs::path(*left).filename().string();
        EXPECT_EQ(testing::entries(c.file.parent_path()).count(temporary), 1U);
        EXPECT_EQ(read_file(c.file.parent_path() / temporary), "");
        fs::remove(c.file.parent_path() / temporary);
    }
    fs::current_path(was);
}

TEST_F(Replacement, ShorterOutputReplacesLongerFile) {
    const fs::path out = dir / "out.dat";
    write_file(out, std::string(100000, 'x') + "\r\n");
    const testing::general_case g;
    write_observations(running_system(), g.s, out.string(), g.values, g.rule);
    EXPECT_EQ(read_file(out), testing::general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

// A replaced file is a new file under the name: its old identity goes.
TEST_F(Replacement, TheNameGetsANewFile) {
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    const ino_t before = inode_of(out);
    ASSERT_FALSE(put(out.string()));
    EXPECT_NE(inode_of(out), before);
    EXPECT_EQ(read_file(out), new_content);
}

}  // namespace
}  // namespace quavlet
