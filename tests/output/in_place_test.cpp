// Where a new file could not keep everything the old one has, the output is
// written into the file itself, as the shell's ">" writes it: the same file,
// its links, owner, group, mode, access list and flags, its space reserved
// before a byte changes, cut to the new length.
#include "output/in_place.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "system/fault_door.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::calls;
using testing::child_ending;
using testing::new_content;
using testing::nobody;
using testing::old_content;
using testing::plan;
using testing::put;
using testing::read_file;
using testing::report_of;
using testing::run_quietly;
using testing::write_file;
using InPlace = testing::writer_fixture;

struct identity {
    ino_t inode;
    mode_t mode;
    uid_t owner;
    gid_t group;
    friend bool operator==(const identity&, const identity&) = default;
};

std::ostream& operator<<(std::ostream& os, const identity& i) {
    return os << "{inode " << i.inode << ", mode 0" << std::oct << i.mode << std::dec << ", "
              << i.owner << ":" << i.group << "}";
}

identity identity_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_ino, st.st_mode & 07777, st.st_uid, st.st_gid};
}

// Each way in which a new file could not keep everything, or could not be
// put in place, or the name of the file could not be found: the run
// succeeds, and the file is the same one with the new content, cut to its
// length, and nothing is left beside it.
TEST_F(InPlace, WhereANewFileCouldNotKeepEverything) {
    const bool privileged = ::geteuid() == 0;
    struct way {
        const char* what;
        std::function<bool(const fs::path& out)> set_up;  // false: not possible here
        std::map<std::string, int> fail_always;
        bool ordinary_user = false;
    };
    const auto another_owner = [&](const fs::path& out) {
        return privileged && ::chown(out.c_str(), 4242, 4343) == 0;
    };
    const way ways[] = {
        {"another hard link",
         [&](const fs::path& out) {
             fs::create_hard_link(out, out.parent_path() / "other_link");
             return true;
         },
         {}},
        {"a directory this user may not write",
         [&](const fs::path& out) {
             return privileged && ::chown(out.c_str(), nobody, nobody) == 0 &&
                    ::chmod(out.parent_path().c_str(), 0755) == 0;
         },
         {},
         true},
        {"another user's sticky directory",
         [&](const fs::path& out) {
             return privileged && read_file("/proc/sys/fs/protected_regular").starts_with("0") &&
                    ::chmod(out.c_str(), 0666) == 0 &&
                    ::chmod(out.parent_path().c_str(), 01777) == 0;
         },
         {},
         true},
        {"an append-only directory",
         [&](const fs::path& out) {
             return run_quietly("chattr +a '" + out.parent_path().string() + "'");
         },
         {}},
        {"an append-only directory, where the system tells no attributes",
         [&](const fs::path& out) {
             return run_quietly("chattr +a '" + out.parent_path().string() + "'");
         },
         {{"stat attributes directory", ENOSYS}}},
        {"an append-only directory this user may write but not read",
         [&](const fs::path& out) {
             return privileged && ::chown(out.c_str(), nobody, nobody) == 0 &&
                    ::chmod(out.parent_path().c_str(), 0733) == 0 &&
                    run_quietly("chattr +a '" + out.parent_path().string() + "'");
         },
         {},
         true},
        {"no directory can be opened", nullptr, {{"open directory", ENOENT}}},
        {"the name cannot be looked at", nullptr, {{"stat name", EIO}}},
        {"no temporary file can be made", nullptr, {{"open temporary", EACCES}}},
        {"no room for a second copy", nullptr, {{"reserve temporary", ENOSPC}}},
        {"no quota for a second copy", nullptr, {{"reserve temporary", EDQUOT}}},
        {"the temporary file cannot be renamed", nullptr, {{"rename new", EPERM}}},
        {"the attributes cannot be listed", nullptr, {{"list attributes target", EPERM}}},
        {"the list of attributes is too long", nullptr, {{"list attributes target", E2BIG}}},
        {"an attribute cannot be given",
         [&](const fs::path& out) {
             return ::setxattr(out.c_str(), "user.quavlet-note", "kept", 4, 0) == 0;
         },
         {{"set attribute user.quavlet-note", EPERM}}},
        {"the owner cannot be given", another_owner, {{"change owner", EPERM}}},
        {"a flag cannot be given",
         [&](const fs::path& out) { return run_quietly("chattr +d '" + out.string() + "'"); },
         {{"set file flags temporary", EPERM}}},
    };
    std::vector<std::string> not_here;
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        const fs::path sub = dir / "sub";
        run_quietly("chattr -a '" + sub.string() + "'");
        fs::remove_all(sub);
        fs::create_directory(sub);
        const fs::path out = sub / "out.dat";
        write_file(out, old_content);
        if (w.set_up && !w.set_up(out)) {
            not_here.push_back(w.what);
            continue;
        }
        const std::set<std::string> before = testing::entries(sub);
        const identity was = identity_of(out);
        if (w.ordinary_user) {
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        }
        plan = testing::door_plan{};
        plan.fail_always = w.fail_always;
        if (w.ordinary_user) {
            const auto ran = testing::as_ordinary_user(
                [&](std::string& text) { return child_ending(put(out.string()), text); });
            ASSERT_TRUE(ran);
            EXPECT_EQ(ran->status, 0) << ran->text;
        } else {
            EXPECT_EQ(report_of(put(out.string())), "");
        }
        run_quietly("chattr -a '" + sub.string() + "'");
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_EQ(identity_of(out), was);
        EXPECT_EQ(testing::entries(sub), before);
        if (before.contains("other_link")) {
            EXPECT_EQ(read_file(sub / "other_link"), new_content);
        }
    }
    // Ways this machine does not have are said, not hidden.
    if (!not_here.empty()) {
        std::string list;
        for (const std::string& what : not_here) {
            list += (list.empty() ? "" : "; ") + what;
        }
        std::cout << "not possible here: " << list << "\n";
    }
}

// A new file that no temporary file can stand beside is written in place as
// well, and removed when the run fails.
TEST_F(InPlace, ANewFileWrittenInPlace) {
    const fs::path out = dir / "out.dat";
    plan.fail_always["open temporary"] = EACCES;
    EXPECT_EQ(report_of(put(out.string())), "");
    EXPECT_EQ(read_file(out), new_content);
    fs::remove(out);

    plan = testing::door_plan{};
    plan.fail_always["open temporary"] = EACCES;
    plan.fail_once["write new target"] = ENOSPC;
    EXPECT_EQ(report_of(put(out.string())),
              "quavlet: cannot write output file: " + out.string() + ": No space left on device");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The space is reserved before a byte changes, and the reserving leaves the
// file's length as it is: where there is no space, not one write is made,
// and where the first write fails, the file is left as it was. Where the
// file system reserves nothing ahead, the file is written all the same, and
// so is one that cannot be flushed (a file of the system's own, such as
// those of /proc). A failure after the writing (cutting it, flushing it) is
// reported with the system's reason.
TEST_F(InPlace, SpaceFirstThenTheWritingAndTheCut) {
    const std::string longer = old_content + new_content;  // than the file was
    struct fault {
        const char* call;
        int nth;
        int error;
        bool refused;
        bool shorter = false;  // the output than the file: cut
    };
    const fault faults[] = {
        {"reserve target", 1, ENOSPC, true},
        {"reserve target", 1, EFBIG, true},
        {"reserve target", 1, EOPNOTSUPP, false},
        {"write target", 1, EIO, true},
        {"stat target", 2, EIO, true},
        {"truncate target", 1, EIO, true, true},
        {"sync target", 1, EIO, true},
        {"sync target", 1, EINVAL, false},
    };
    const fs::path out = dir / "out.dat";
    for (const fault& f : faults) {
        SCOPED_TRACE(std::string(f.call) + ": " + std::strerror(f.error));
        const std::string& written = f.shorter ? new_content : longer;
        write_file(out, old_content);
        plan = testing::door_plan{};
        plan.fail_always["open temporary"] = EACCES;
        plan.before = [&, seen = 0](const std::string& call, const std::string&) mutable {
            if (call == f.call && ++seen == f.nth) {
                plan.fail_once[call] = f.error;
            }
        };
        const std::optional<run_end> end = put(out.string(), testing::fault_door(), written);
        EXPECT_EQ(calls(f.call), f.nth);
        if (!f.refused) {
            EXPECT_EQ(end, std::nullopt);
            EXPECT_EQ(read_file(out), written);
            continue;
        }
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, end_kind::io_failure);
        EXPECT_EQ(end->to_error, "quavlet: cannot write output file: " + out.string() + ": " +
                                     std::strerror(f.error));
        const std::string_view call = f.call;
        if (call == "reserve target") {
            EXPECT_EQ(calls("write target"), 0);
        }
        if (call == "reserve target" || call == "write target") {
            EXPECT_EQ(read_file(out), old_content);
        }
        EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
    }
}

}  // namespace
}  // namespace quavlet
