// What a replaced file keeps: its mode with the special bits, its owner and
// group (the group alone where only that is allowed), its access list and
// extended attributes; and what it cannot keep never gives more access than
// the old file gave.
#include "output/kept_attributes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "system/fault_door.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::new_content;
using testing::nobody;
using testing::old_content;
using testing::plan;
using testing::put;
using testing::read_file;
using testing::report_of;
using testing::write_file;
using KeptAttributes = testing::writer_fixture;

struct file_state {
    mode_t mode;  // permission and special bits
    uid_t owner;
    gid_t group;
    friend bool operator==(const file_state&, const file_state&) = default;
};

std::ostream& operator<<(std::ostream& os, const file_state& s) {
    return os << "{mode 0" << std::oct << s.mode << std::dec << ", " << s.owner << ":" << s.group
              << "}";
}

file_state state_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

// Replaced under a umask that would take every bit away from a new file.
std::optional<run_end> replace_under_strict_umask(const fs::path& out) {
    const mode_t saved = ::umask(077);
    auto end = put(out.string());
    ::umask(saved);
    return end;
}

// The mode, set-user-ID, set-group-ID and sticky bits included, owner and
// group: all kept, also where a privileged user gives the file back to
// another owner (which clears the special bits, so the mode comes last).
TEST_F(KeptAttributes, ModeOwnerAndGroupAreKept) {
    std::vector<std::pair<uid_t, gid_t>> owners = {{::geteuid(), ::getegid()}};
    if (::geteuid() == 0) {
        owners.emplace_back(4242, 4343);
    }
    const fs::path out = dir / "out.dat";
    for (const auto& [owner, group] : owners) {
        for (const mode_t mode : {0640U, 0604U, 0444U, 04755U, 02750U, 01644U, 06711U, 07777U}) {
            const file_state before{mode, owner, group};
            SCOPED_TRACE(::testing::PrintToString(before));
            write_file(out, old_content);
            ASSERT_EQ(::chown(out.c_str(), owner, group), 0);
            ASSERT_EQ(::chmod(out.c_str(), mode), 0);
            EXPECT_EQ(report_of(replace_under_strict_umask(out)), "");
            EXPECT_EQ(read_file(out), new_content);
            EXPECT_EQ(state_of(out), before);
        }
    }
}

// A new file gets what a plain create gives: the umask counts.
TEST_F(KeptAttributes, NewFileGetsWhatAPlainCreateGives) {
    for (const mode_t mask : {022U, 077U}) {
        const fs::path out = dir / ("new" + std::to_string(mask));
        const mode_t saved = ::umask(mask);
        EXPECT_EQ(report_of(put(out.string())), "");
        ::umask(saved);
        EXPECT_EQ(state_of(out).mode, 0666 & ~mask);
    }
}

// An ordinary user in the file's group, who may not give the file back to
// its owner, keeps its group, as the shell's ">" would.
TEST_F(KeptAttributes, GroupAloneWhereTheOwnerCannotBeKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged test can take another user with a group";
    }
    constexpr gid_t shared_group = 4343;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), nobody, nobody), 0);
    const fs::path out = shared / "out.dat";
    write_file(out, old_content);
    ASSERT_EQ(::chown(out.c_str(), 0, shared_group), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0664), 0);
    const auto replaced = testing::as_ordinary_user(
        [&](std::string& report) { return testing::child_ending(put(out.string()), report); },
        shared_group);
    if (!replaced) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(replaced->status, 0) << replaced->text;
    EXPECT_EQ(read_file(out), new_content);
    EXPECT_EQ(state_of(out), (file_state{0664, nobody, shared_group}));
}

// What cannot be kept takes access away: without the owner no set-user-ID
// bit, without the group no set-group-ID bit and no group bits, and without
// knowing the attributes no group bits (they may be an access list's mask).
TEST_F(KeptAttributes, WhatCannotBeKeptTakesAccessAway) {
    struct loss {
        const char* what;
        std::map<std::string, int> fail_once;
        std::map<std::string, int> fail_always;
        bool other_owner;
        mode_t after;
    };
    const loss losses[] = {
        {"the owner", {{"change owner", EPERM}}, {}, true, 02775},
        {"owner and group", {}, {{"change owner", EPERM}}, true, 00705},
        {"the attributes", {}, {{"list attributes target", EACCES}}, false, 06705},
    };
    const fs::path out = dir / "out.dat";
    for (const loss& l : losses) {
        SCOPED_TRACE(l.what);
        write_file(out, old_content);
        ASSERT_EQ(::chmod(out.c_str(), 06775), 0);
        plan = testing::door_plan{};
        plan.fail_once = l.fail_once;
        plan.fail_always = l.fail_always;
        plan.other_owner = l.other_owner;
        EXPECT_EQ(report_of(replace_under_strict_umask(out)), "");
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_EQ(state_of(out).mode, l.after);
    }
}

// What `getfacl` shows of a file, its name left out; "" when it cannot run.
std::string access_list(const fs::path& path) {
    const std::string command = "getfacl -c -p '" + path.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    std::string text;
    char chunk[1024];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        text.append(chunk, got);
    }
    return ::pclose(pipe) == 0 ? text : "";
}

bool set_access_list(const std::string& options, const fs::path& path) {
    return std::system(("setfacl " + options + " '" + path.string() + "' 2>/dev/null").c_str()) ==
           0;
}

std::optional<std::string> attribute(const fs::path& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// File capabilities for binding low ports (version 2).
const std::string capabilities(
    "\x00\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00",
    20);

// The access list and the extended attributes come with the file: an entry
// for another user stays that user's and gives the group nothing, on a
// private file and on a read-only one. A list the new file gets from its
// directory where the old file had none is taken away. A list that cannot be
// copied, or an inherited one that cannot be taken away, leaves the group
// bits (its mask) empty. File capabilities never come back.
TEST_F(KeptAttributes, AccessListsAndAttributesAreKept) {
    if (!set_access_list("-m u:nobody:r", dir.path()) || access_list(dir.path()).empty()) {
        GTEST_SKIP() << "no access lists here (setfacl, getfacl or the file system)";
    }
    struct list_case {
        const char* what;
        mode_t mode;
        const char* entry;  // given with setfacl -m, or none
        bool directory_default;
        const char* fail;             // a call that always fails with EPERM, or none
        std::optional<mode_t> after;  // the mode afterwards, when not the one before
    };
    const list_case cases[] = {
        {"a private file", 0600, "u:nobody:rw", false, nullptr, std::nullopt},
        {"a read-only file", 0444, "u:nobody:rw", false, nullptr, std::nullopt},
        {"no list, in a directory that gives one", 0640, nullptr, true, nullptr, std::nullopt},
        {"a list that cannot be copied", 0640, "u:nobody:r", false,
         "set attribute system.posix_acl_access", 0600},
        {"a list from the directory that cannot be removed", 0664, nullptr, true,
         "remove attribute system.posix_acl_access", 0604},
    };
    const bool privileged = ::geteuid() == 0;
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path sub = dir / "sub";
        fs::remove_all(sub);
        fs::create_directory(sub);
        const fs::path out = sub / "out.dat";
        write_file(out, old_content);
        ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        if (c.entry != nullptr) {
            ASSERT_TRUE(set_access_list(std::string("-m ") + c.entry, out));
        }
        if (c.directory_default) {
            ASSERT_TRUE(set_access_list("-d -m u:nobody:rwx", sub));
        }
        ASSERT_EQ(::setxattr(out.c_str(), "user.quavlet-note", "kept", 4, 0), 0);
        if (privileged) {
            ASSERT_EQ(::setxattr(out.c_str(), "security.capability", capabilities.data(),
                                 capabilities.size(), 0),
                      0);
        }
        const std::string list_before = access_list(out);
        const mode_t mode_before = state_of(out).mode;
        plan = testing::door_plan{};
        if (c.fail != nullptr) {
            plan.fail_always[c.fail] = EPERM;
        }
        EXPECT_EQ(report_of(put(out.string())), "");
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_EQ(state_of(out).mode, c.after.value_or(mode_before));
        if (!c.after) {
            EXPECT_EQ(access_list(out), list_before);
        }
        EXPECT_EQ(attribute(out, "user.quavlet-note"), "kept");
        EXPECT_EQ(attribute(out, "security.capability"), std::nullopt);
        EXPECT_EQ(testing::entries(sub), std::set<std::string>{"out.dat"});
    }
}

}  // namespace
}  // namespace quavlet
