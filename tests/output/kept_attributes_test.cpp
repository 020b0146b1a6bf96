// What a replaced file keeps: its mode with the special bits, its owner and
// group, its access list and extended attributes, its flags; what is bound
// to the content does not come with it. Where a new file could not keep all
// of it, the file is written in place, so that nobody ever gains access.
#include "output/kept_attributes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "system/fault_door.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::inode_of;
using testing::new_content;
using testing::nobody;
using testing::old_content;
using testing::plan;
using testing::put;
using testing::read_file;
using testing::report_of;
using testing::run_quietly;
using testing::write_file;
using KeptAttributes = testing::writer_fixture;

// Users and groups other than the test's own.
constexpr uid_t owner_user = 4242;
constexpr uid_t reader_user = 4244;
constexpr uid_t stranger = 4999;  // named nowhere: one of "other"
constexpr gid_t owner_group = 4343;
constexpr gid_t deny_group = 4345;
constexpr gid_t writer_group = 4346;

const char* const access_list_name = "system.posix_acl_access";
const char* const default_list_name = "system.posix_acl_default";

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

std::optional<std::string> attribute(const fs::path& path, const char* name) {
    const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(n));
    return value;
}

bool set_attribute(const fs::path& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// An access list as the system keeps it in an attribute: a version (2), then
// per entry a tag, the permissions and the user or group, little-endian.
struct list_entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id = 0xFFFFFFFF;  // none for the owner, group, mask and other
};
enum : std::uint16_t {
    owner_tag = 0x01,
    user_tag = 0x02,
    group_owner_tag = 0x04,
    group_tag = 0x08,
    mask_tag = 0x10,
    other_tag = 0x20,
};

std::string encoded(const std::vector<list_entry>& entries) {
    std::string bytes;
    const auto put_le = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put_le(2, 4);
    for (const list_entry& e : entries) {
        put_le(e.tag, 2);
        put_le(e.perm, 2);
        put_le(e.id, 4);
    }
    return bytes;
}

std::vector<list_entry> decoded(const std::string& bytes) {
    const auto get_le = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value =
                (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    std::vector<list_entry> entries;
    for (std::size_t at = 4; at + 8 <= bytes.size(); at += 8) {
        entries.push_back({static_cast<std::uint16_t>(get_le(at, 2)),
                           static_cast<std::uint16_t>(get_le(at + 2, 2)), get_le(at + 4, 4)});
    }
    return entries;
}

// Who may do what with a file, by its mode and its access list.
struct access_rules {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t special = 0;  // set-user-ID, set-group-ID, sticky
    unsigned owner_bits = 0, group_bits = 0, other_bits = 0, mask = 7;
    std::map<std::uint32_t, unsigned> users, groups;  // named entries
};

access_rules rules_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    access_rules r;
    r.owner = st.st_uid;
    r.group = st.st_gid;
    r.special = st.st_mode & 07000;
    r.owner_bits = (st.st_mode >> 6) & 7U;
    r.group_bits = (st.st_mode >> 3) & 7U;
    r.other_bits = st.st_mode & 7U;
    const std::optional<std::string> list = attribute(path, access_list_name);
    for (const list_entry& e : list ? decoded(*list) : std::vector<list_entry>{}) {
        switch (e.tag) {
            case owner_tag:
                r.owner_bits = e.perm;
                break;
            case user_tag:
                r.users[e.id] = e.perm;
                break;
            case group_owner_tag:
                r.group_bits = e.perm;
                break;
            case group_tag:
                r.groups[e.id] = e.perm;
                break;
            case mask_tag:
                r.mask = e.perm;
                break;
            case other_tag:
                r.other_bits = e.perm;
                break;
            default:
                ADD_FAILURE() << "an entry of tag " << e.tag;
        }
    }
    return r;
}

// What a user in no group of the rules may do, and a member of the group.
unsigned user_access(const access_rules& r, uid_t user) {
    if (user == r.owner) {
        return r.owner_bits;
    }
    const auto named = r.users.find(user);
    return named != r.users.end() ? named->second & r.mask : r.other_bits;
}

unsigned group_access(const access_rules& r, gid_t group) {
    if (group == r.group) {
        return r.group_bits & r.mask;
    }
    const auto named = r.groups.find(group);
    return named != r.groups.end() ? named->second & r.mask : r.other_bits;
}

// No one may do more with the file after than before: the owner, the group,
// each user and group named by either, anyone else; a set-ID bit stays only
// with its owner or group.
void expect_no_wider(const access_rules& before, const access_rules& after) {
    std::set<std::uint32_t> users{before.owner, after.owner, stranger};
    std::set<std::uint32_t> groups{before.group, after.group};
    for (const access_rules* r : {&before, &after}) {
        for (const auto& [id, perm] : r->users) {
            users.insert(id);
        }
        for (const auto& [id, perm] : r->groups) {
            groups.insert(id);
        }
    }
    for (const std::uint32_t user : users) {
        EXPECT_EQ(user_access(after, user) & ~user_access(before, user), 0U)
            << "user " << user << " gains access";
    }
    for (const std::uint32_t group : groups) {
        EXPECT_EQ(group_access(after, group) & ~group_access(before, group), 0U)
            << "group " << group << " gains access";
    }
    EXPECT_TRUE((after.special & S_ISUID) == 0 ||
                ((before.special & S_ISUID) != 0 && after.owner == before.owner));
    EXPECT_TRUE((after.special & S_ISGID) == 0 ||
                ((before.special & S_ISGID) != 0 && after.group == before.group));
}

// Gives the file at path the flags in `flags` besides its own; false where
// the file system has no such flags.
bool add_flags(const fs::path& path, unsigned flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned now = 0;
    const bool added = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 &&
                       (now |= flags, ::ioctl(fd, FS_IOC_SETFLAGS, &now)) == 0 &&
                       ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 && (now & flags) == flags;
    if (fd >= 0) {
        ::close(fd);
    }
    return added;
}

std::optional<unsigned> flags_of(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned flags = 0;
    const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return read ? std::optional<unsigned>(flags) : std::nullopt;
}

// Replaced under a umask that would take every bit away from a new file.
std::optional<run_end> replace_under_strict_umask(const fs::path& out) {
    const mode_t saved = ::umask(077);
    auto end = put(out.string());
    ::umask(saved);
    return end;
}

// The mode, set-user-ID, set-group-ID and sticky bits included, owner and
// group: all kept by the new file that replaces the old one, also where a
// privileged user gives the file back to another owner or group (which
// clears the special bits, so the mode comes last). A file its owner may not write is
// written only by a privileged user, as by ">".
TEST_F(KeptAttributes, ModeOwnerAndGroupAreKept) {
    const bool privileged = ::geteuid() == 0;
    std::vector<std::pair<uid_t, gid_t>> owners = {{::geteuid(), ::getegid()}};
    if (privileged) {
        owners.emplace_back(owner_user, owner_group);
        owners.emplace_back(::geteuid(), owner_group);  // the group alone another
    }
    const fs::path out = dir / "out.dat";
    for (const auto& [owner, group] : owners) {
        for (const mode_t mode : {0640U, 0604U, 0444U, 04755U, 02750U, 01644U, 06711U, 07777U}) {
            if (!privileged && (mode & S_IWUSR) == 0) {
                continue;
            }
            const file_state before{mode, owner, group};
            SCOPED_TRACE(::testing::PrintToString(before));
            write_file(out, old_content);
            ASSERT_EQ(::chown(out.c_str(), owner, group), 0);
            ASSERT_EQ(::chmod(out.c_str(), mode), 0);
            const ino_t was = inode_of(out);
            EXPECT_EQ(report_of(replace_under_strict_umask(out)), "");
            EXPECT_EQ(read_file(out), new_content);
            EXPECT_EQ(state_of(out), before);
            EXPECT_NE(inode_of(out), was);
            EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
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

// File capabilities for binding low ports (version 2).
const std::string capabilities(
    "\x00\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00",
    20);

// A list the directory gives its new files: one more user and group.
const std::string directory_default = encoded({{owner_tag, 7},
                                               {user_tag, 7, nobody},
                                               {group_owner_tag, 5},
                                               {group_tag, 7, writer_group},
                                               {mask_tag, 7},
                                               {other_tag, 5}});

// The access list and the extended attributes come with the new file: an
// entry for another user stays that user's, on a private file and on a
// read-only one. A list the new file gets from its directory where the old
// file had none is taken away. File capabilities never come back.
TEST_F(KeptAttributes, AccessListsAndAttributesAreKept) {
    struct list_case {
        const char* what;
        mode_t mode;
        std::optional<std::string> list;
        bool directory_default;
    };
    const list_case cases[] = {
        {"a private file", 0600,
         encoded({{owner_tag, 6},
                  {user_tag, 6, nobody},
                  {group_owner_tag, 0},
                  {mask_tag, 6},
                  {other_tag, 0}}),
         false},
        {"a read-only file", 0444,
         encoded({{owner_tag, 4},
                  {user_tag, 6, nobody},
                  {group_owner_tag, 4},
                  {mask_tag, 6},
                  {other_tag, 4}}),
         false},
        {"no list, in a directory that gives one", 0640, std::nullopt, true},
    };
    const bool privileged = ::geteuid() == 0;
    for (const list_case& c : cases) {
        if (!privileged && (c.mode & S_IWUSR) == 0) {
            continue;  // as by ">", not this user's to write
        }
        SCOPED_TRACE(c.what);
        const fs::path sub = dir / "sub";
        fs::remove_all(sub);
        fs::create_directory(sub);
        const fs::path out = sub / "out.dat";
        write_file(out, old_content);
        ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        if (c.list && !set_attribute(out, access_list_name, *c.list)) {
            GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
        }
        if (c.directory_default) {
            ASSERT_TRUE(set_attribute(sub, default_list_name, directory_default));
        }
        ASSERT_TRUE(set_attribute(out, "user.quavlet-note", "kept"));
        if (privileged) {
            ASSERT_TRUE(set_attribute(out, "security.capability", capabilities));
        }
        const std::optional<std::string> list_before = attribute(out, access_list_name);
        const file_state before = state_of(out);
        const ino_t was = inode_of(out);
        plan = testing::door_plan{};
        EXPECT_EQ(report_of(put(out.string())), "");
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_NE(inode_of(out), was);
        EXPECT_EQ(state_of(out), before);
        EXPECT_EQ(attribute(out, access_list_name), list_before);
        EXPECT_EQ(attribute(out, "user.quavlet-note"), "kept");
        EXPECT_EQ(attribute(out, "security.capability"), std::nullopt);
        EXPECT_EQ(testing::entries(sub), std::set<std::string>{"out.dat"});
    }
}

// The test door, with a change of owner told apart from a change of the
// group alone, and a system that may give the new file a wider mode than
// asked.
bool mode_widened = false;

const door& keeping_door() {
    static const door table = [] {
        door d = testing::fault_door();
        d.change_owner = [](int fd, uid_t owner, gid_t group) {
            struct stat st {};
            const bool new_owner = owner != static_cast<uid_t>(-1) &&
                                   running_system().stat(fd, &st) == 0 && st.st_uid != owner;
            return testing::fails(new_owner ? "change owner" : "change group")
                       ? -1
                       : running_system().change_owner(fd, owner, group);
        };
        d.change_mode = [](int fd, mode_t mode) {
            if (testing::fails("change mode")) {
                return -1;
            }
            if (mode_widened && testing::role_of(fd) == "temporary") {
                mode |= S_IROTH | S_IWOTH;
            }
            return running_system().change_mode(fd, mode);
        };
        return d;
    }();
    return table;
}

// Makes the process the privileged user of a user namespace of its own, in
// which no user or group is known but its own; false where it cannot.
bool in_own_user_namespace() {
    const auto put_text = [](const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) {
            ::close(fd);
        }
        return written;
    };
    const std::string user = "0 " + std::to_string(::geteuid()) + " 1\n";
    const std::string group = "0 " + std::to_string(::getegid()) + " 1\n";
    return ::unshare(CLONE_NEWUSER) == 0 && put_text("/proc/self/setgroups", "deny") &&
           put_text("/proc/self/uid_map", user) && put_text("/proc/self/gid_map", group);
}

// The file of another owner and group, its own access list denying a user
// and a group anything, giving another user and group some, with a user
// attribute and set-ID bits.
const std::string denying_list = encoded({{owner_tag, 7},
                                          {user_tag, 4, reader_user},
                                          {user_tag, 0, nobody},
                                          {group_owner_tag, 4},
                                          {group_tag, 0, deny_group},
                                          {group_tag, 6, writer_group},
                                          {mask_tag, 6},
                                          {other_tag, 4}});

// Access never widens: for each way in which the new file could not be
// given everything, the run still succeeds, writing the same file in place,
// and nobody (owner, group, a user or group either list names, anyone else)
// may do more with it than before.
TEST_F(KeptAttributes, AccessNeverWidens) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged test can take other users, groups and lists";
    }
    using set_up = std::function<bool(const fs::path& out)>;  // false: not possible here
    const set_up listed = [](const fs::path& out) {
        return ::chown(out.c_str(), owner_user, owner_group) == 0 &&
               ::chmod(out.c_str(), 06764) == 0 &&
               set_attribute(out, access_list_name, denying_list) &&
               set_attribute(out, "user.quavlet-note", "kept");
    };
    const set_up flagged = [&](const fs::path& out) {
        return listed(out) && add_flags(out, FS_NODUMP_FL);
    };
    const set_up in_listing_directory = [](const fs::path& out) {
        return set_attribute(out.parent_path(), default_list_name, directory_default) &&
               ::chown(out.c_str(), owner_user, owner_group) == 0 &&
               ::chmod(out.c_str(), 0640) == 0;
    };
    // The owner's own file, whose group (one the owner is not in) is there
    // to keep its members out.
    const auto excluding_group = [](mode_t mode) {
        return [mode](const fs::path& out) {
            return ::chown(out.parent_path().c_str(), nobody, nobody) == 0 &&
                   ::chown(out.c_str(), nobody, deny_group) == 0 && ::chmod(out.c_str(), mode) == 0;
        };
    };
    // Where every user and group but the runner's own reads as one and the
    // same: a group kept to exclude its members, in a directory whose new
    // files get another group; an access list naming a user, in a directory
    // whose new files get one naming another user.
    const set_up unknown_groups = [](const fs::path& out) {
        return ::chown(out.parent_path().c_str(), 0, writer_group) == 0 &&
               ::chmod(out.parent_path().c_str(), 02777) == 0 &&
               ::chown(out.c_str(), 0, deny_group) == 0 && ::chmod(out.c_str(), 0604) == 0;
    };
    const set_up unknown_users = [](const fs::path& out) {
        return set_attribute(out.parent_path(), default_list_name,
                             encoded({{owner_tag, 7},
                                      {user_tag, 4, stranger},
                                      {group_owner_tag, 4},
                                      {mask_tag, 4},
                                      {other_tag, 0}})) &&
               set_attribute(out, access_list_name,
                             encoded({{owner_tag, 6},
                                      {user_tag, 4, reader_user},
                                      {group_owner_tag, 4},
                                      {mask_tag, 0},
                                      {other_tag, 0}}));
    };
    struct way {
        const char* what;
        set_up file;
        std::map<std::string, int> refused;  // calls that always fail, with their errno
        bool by_owner = false;               // run by the file's owner, an ordinary user
        bool widened = false;                // the mode given is wider than asked
        bool in_user_namespace = false;      // run where only the runner is known
    };
    const way ways[] = {
        {"the owner cannot be given", listed, {{"change owner", EPERM}, {"change group", EPERM}}},
        {"the group alone can be given, not the owner", listed, {{"change owner", EPERM}}},
        {"by the owner, not in the group that keeps others out", excluding_group(0604), {}, true},
        {"by the owner, not in the group kept from writing", excluding_group(0646), {}, true},
        {"the attributes cannot be listed", listed, {{"list attributes target", EPERM}}},
        {"an attribute cannot be read", listed, {{"get attribute target", EACCES}}},
        {"the access list cannot be given",
         listed,
         {{"set attribute system.posix_acl_access", EPERM}}},
        {"a user attribute cannot be given", listed, {{"set attribute user.quavlet-note", EPERM}}},
        {"the directory's list cannot be taken away",
         in_listing_directory,
         {{"remove attribute system.posix_acl_access", EPERM}}},
        {"the flags cannot be read", flagged, {{"file flags target", EACCES}}},
        {"a flag cannot be given", flagged, {{"set file flags temporary", EPERM}}},
        {"the mode given is wider than asked", listed, {}, false, true},
        {"in a user namespace, a group not known there for another one",
         unknown_groups,
         {},
         false,
         false,
         true},
        {"in a user namespace, an access list naming a user not known there for another one",
         unknown_users,
         {},
         false,
         false,
         true},
    };
    std::vector<std::string> not_here;
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        const fs::path sub = dir / "sub";
        fs::remove_all(sub);
        fs::create_directory(sub);
        const fs::path out = sub / "out.dat";
        write_file(out, old_content);
        if (!w.file(out)) {
            not_here.push_back(std::string(w.what) + " (" + std::strerror(errno) + ")");
            continue;
        }
        const access_rules before = rules_of(out);
        const ino_t was = inode_of(out);
        plan = testing::door_plan{};
        plan.fail_always = w.refused;
        mode_widened = w.widened;
        if (w.by_owner) {
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            const auto ran = testing::as_ordinary_user([&](std::string& text) {
                return testing::child_ending(put(out.string(), keeping_door()), text);
            });
            ASSERT_TRUE(ran);
            EXPECT_EQ(ran->status, 0) << ran->text;
        } else if (w.in_user_namespace) {
            const auto ran = testing::in_child([&](std::string& text) {
                return in_own_user_namespace()
                           ? testing::child_ending(put(out.string(), keeping_door()), text)
                           : 125;
            });
            if (!ran) {
                not_here.push_back(std::string(w.what) + " (no user namespace here)");
                continue;
            }
            EXPECT_EQ(ran->status, 0) << ran->text;
        } else {
            EXPECT_EQ(report_of(put(out.string(), keeping_door())), "");
        }
        mode_widened = false;
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_EQ(inode_of(out), was);
        EXPECT_EQ(testing::entries(sub), std::set<std::string>{"out.dat"});
        expect_no_wider(before, rules_of(out));
    }
    if (!not_here.empty()) {
        std::string list;
        for (const std::string& what : not_here) {
            list += (list.empty() ? "" : "; ") + what;
        }
        GTEST_SKIP() << "not possible here: " << list;
    }
}

// What the old file keeps, changed while the run writes (by its owner
// restricting it, say), is what the new file gets: the new file never has
// what the old one had at the start. A change the new file cannot be given
// refuses the run, the old file left as it is.
TEST_F(KeptAttributes, ChangesWhileTheRunWritesAreKept) {
    const bool privileged = ::geteuid() == 0;
    struct change {
        const char* what;
        std::function<bool(const fs::path& out)> make;  // false: not possible here
        bool refused = false;
    };
    const change changes[] = {
        {"its mode restricted",
         [](const fs::path& out) { return ::chmod(out.c_str(), 0600) == 0; }},
        {"a user denied by its access list",
         [](const fs::path& out) {
             return set_attribute(out, access_list_name,
                                  encoded({{owner_tag, 6},
                                           {user_tag, 0, reader_user},
                                           {group_owner_tag, 4},
                                           {mask_tag, 4},
                                           {other_tag, 4}}));
         }},
        {"an attribute given",
         [](const fs::path& out) {
             return set_attribute(out, "user.quavlet-note", "given meanwhile");
         }},
        {"a flag set", [](const fs::path& out) { return add_flags(out, FS_NODUMP_FL); }},
        {"another group given",
         [&](const fs::path& out) {
             return privileged && ::chown(out.c_str(), static_cast<uid_t>(-1), deny_group) == 0;
         }},
        {"an owner given that the new file cannot be given",
         [&](const fs::path& out) {
             plan.fail_always["change owner"] = EPERM;
             return privileged && ::chown(out.c_str(), owner_user, static_cast<gid_t>(-1)) == 0;
         },
         true},
    };
    std::vector<std::string> not_here;
    const fs::path out = dir / "out.dat";
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        fs::remove(out);
        write_file(out, old_content);
        ASSERT_EQ(::chmod(out.c_str(), 0644), 0);
        plan = testing::door_plan{};
        bool made = false;
        access_rules changed;
        file_state changed_state{};
        std::optional<unsigned> changed_flags;
        std::optional<std::string> changed_note;
        plan.before = [&, done = false](const std::string& call, const std::string&) mutable {
            if (call == "sync temporary" && !std::exchange(done, true) && c.make(out)) {
                made = true;
                changed = rules_of(out);
                changed_state = state_of(out);
                changed_flags = flags_of(out);
                changed_note = attribute(out, "user.quavlet-note");
            }
        };
        const ino_t was = inode_of(out);
        const std::optional<run_end> end = put(out.string(), keeping_door());
        if (!made) {
            not_here.push_back(c.what);
            continue;
        }
        if (c.refused) {
            ASSERT_TRUE(end);
            EXPECT_EQ(end->kind, end_kind::output_not_creatable);
            EXPECT_EQ(end->to_error, "quavlet: cannot replace output file: " + out.string() +
                                         ": it changed while it was written, and the new file "
                                         "cannot be given what it has now");
            EXPECT_EQ(read_file(out), old_content);
            EXPECT_EQ(inode_of(out), was);
        } else {
            EXPECT_EQ(report_of(end), "");
            EXPECT_EQ(read_file(out), new_content);
            EXPECT_NE(inode_of(out), was);
        }
        EXPECT_EQ(state_of(out), changed_state);
        EXPECT_EQ(flags_of(out), changed_flags);
        EXPECT_EQ(attribute(out, "user.quavlet-note"), changed_note);
        expect_no_wider(changed, rules_of(out));
        expect_no_wider(rules_of(out), changed);
        EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
    }
    if (!not_here.empty()) {
        std::string list;
        for (const std::string& what : not_here) {
            list += (list.empty() ? "" : "; ") + what;
        }
        std::cout << "not possible here: " << list << "\n";
    }
}

// The flags of the file that its owner may set (no dump, no access time,
// secure deletion, undeletable, synchronous writes) come with the new file,
// replaced by a privileged user or by the owner.
TEST_F(KeptAttributes, FileFlagsAreKept) {
    const unsigned set = FS_NODUMP_FL | FS_NOATIME_FL | FS_SECRM_FL | FS_UNRM_FL | FS_SYNC_FL;
    for (const bool by_owner : {false, true}) {
        SCOPED_TRACE(by_owner ? "by the owner" : "by this user");
        const fs::path sub = dir / "sub";
        fs::remove_all(sub);
        fs::create_directory(sub);
        const fs::path out = sub / "out.dat";
        write_file(out, old_content);
        if (by_owner && ::geteuid() == 0) {
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            ASSERT_EQ(::chown(sub.c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chown(out.c_str(), nobody, nobody), 0);
        }
        if (!run_quietly("chattr +dAsuS '" + out.string() + "'")) {
            GTEST_SKIP() << "chattr cannot set these flags here";
        }
        const std::optional<unsigned> before = flags_of(out);
        ASSERT_TRUE(before);
        ASSERT_EQ(*before & set, set);
        const ino_t was = inode_of(out);
        if (by_owner) {
            const auto ran = testing::as_ordinary_user(
                [&](std::string& text) { return testing::child_ending(put(out.string()), text); });
            ASSERT_TRUE(ran);
            EXPECT_EQ(ran->status, 0) << ran->text;
        } else {
            EXPECT_EQ(report_of(put(out.string())), "");
        }
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_NE(inode_of(out), was);
        EXPECT_EQ(flags_of(out), before);
        EXPECT_EQ(testing::entries(sub), std::set<std::string>{"out.dat"});
    }
}

// A file system that keeps no flags, whichever way it says so: the file is
// replaced all the same, there being none to keep.
TEST_F(KeptAttributes, NoFlagsWhereTheFileSystemKeepsNone) {
    const fs::path out = dir / "out.dat";
    for (const int error : {ENOTTY, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        write_file(out, old_content);
        const ino_t was = inode_of(out);
        plan = testing::door_plan{};
        for (const char* role : {"target", "temporary", "directory"}) {
            plan.fail_always[std::string("file flags ") + role] = error;
        }
        EXPECT_EQ(report_of(put(out.string())), "");
        EXPECT_EQ(read_file(out), new_content);
        EXPECT_NE(inode_of(out), was);
        EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
    }
}

// An old file without a list, in a directory that gives its new files one,
// whose attributes fill all the room the file system has for them: the list
// the new file got is taken away before they are given, so they all fit.
TEST_F(KeptAttributes, AttributesThatFillTheirRoomStillFit) {
    const fs::path sub = dir / "sub";
    fs::create_directory(sub);
    if (!set_attribute(sub, default_list_name, directory_default)) {
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    }
    const fs::path out = sub / "out.dat";
    write_file(out, old_content);
    ASSERT_EQ(::removexattr(out.c_str(), access_list_name), 0);
    // Large values, then small ones, until nothing more fits; names in the
    // order they were given.
    std::map<std::string, std::string> given;
    for (const std::size_t size : {200U, 8U}) {
        for (int n = 0; n < 1000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "user.%03zu.%04d", size, n);
            const std::string value(size, static_cast<char>('a' + n % 26));
            if (!set_attribute(out, name, value)) {
                break;
            }
            given[name] = value;
        }
    }
    if (set_attribute(out, "user.008.9999", std::string(8, 'z')) || errno != ENOSPC) {
        GTEST_SKIP() << "the attributes of a file have no bounded room here";
    }
    const ino_t was = inode_of(out);
    EXPECT_EQ(report_of(put(out.string())), "");
    EXPECT_EQ(read_file(out), new_content);
    EXPECT_NE(inode_of(out), was);
    EXPECT_EQ(attribute(out, access_list_name), std::nullopt);
    for (const auto& [name, value] : given) {
        EXPECT_EQ(attribute(out, name.c_str()), value) << name;
    }
}

// The measurements of the content (integrity hash and signature) describe
// the old content: the new file does not get them.
TEST_F(KeptAttributes, ContentBoundAttributesAreNotCopied) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged user sets security attributes";
    }
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    // A hash of the content, as the integrity subsystem writes it (type,
    // algorithm, digest), and an integrity signature header.
    const std::string hash = std::string("\x04\x04", 2) + std::string(32, '\x5a');
    const std::string signature = std::string("\x02", 1) + std::string(20, '\x33');
    if (!set_attribute(out, "security.ima", hash) ||
        !set_attribute(out, "security.evm", signature)) {
        GTEST_SKIP() << "the system does not take integrity attributes here: "
                     << std::strerror(errno);
    }
    ASSERT_TRUE(set_attribute(out, "user.quavlet-note", "kept"));
    const ino_t was = inode_of(out);
    EXPECT_EQ(report_of(put(out.string())), "");
    EXPECT_EQ(read_file(out), new_content);
    EXPECT_NE(inode_of(out), was);
    EXPECT_EQ(attribute(out, "security.ima"), std::nullopt);
    EXPECT_EQ(attribute(out, "security.evm"), std::nullopt);
    EXPECT_EQ(attribute(out, "user.quavlet-note"), "kept");
}

// A file whose attribute names are more than the system lists at once
// (64 KiB, on a file system in memory) is written in place, not refused.
TEST_F(KeptAttributes, MoreAttributesThanCanBeListed) {
    char pattern[] = "/dev/shm/quavlet-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        GTEST_SKIP() << "no /dev/shm here";
    }
    struct removed {
        fs::path path;
        ~removed() { fs::remove_all(path); }
    } shm{pattern};
    const fs::path out = shm.path / "out.dat";
    write_file(out, old_content);
    const std::string long_name = "user." + std::string(240, 'n');
    int named = 0;
    for (; named < 300; ++named) {
        if (!set_attribute(out, long_name + std::to_string(1000 + named), "v")) {
            break;
        }
    }
    if (named < 300 || ::listxattr(out.c_str(), nullptr, 0) <= 65536) {
        GTEST_SKIP() << "no file here takes more than 64 KiB of attribute names";
    }
    const ino_t was = inode_of(out);
    EXPECT_EQ(report_of(put(out.string())), "");
    EXPECT_EQ(read_file(out), new_content);
    EXPECT_EQ(inode_of(out), was);
    EXPECT_EQ(attribute(out, (long_name + "1000").c_str()), "v");
    EXPECT_EQ(attribute(out, (long_name + "1299").c_str()), "v");
    EXPECT_EQ(testing::entries(shm.path), std::set<std::string>{"out.dat"});
}

}  // namespace
}  // namespace quavlet
