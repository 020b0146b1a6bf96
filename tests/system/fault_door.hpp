// A door to the system for tests: every call is logged by its name and what
// it is made on ("write temporary", "open directory"), any call can be made to
// fail with an errno, a hook runs before each, and what is written to
// standard output and standard error can be kept in memory instead. Every
// call not made to fail reaches the running system.
//
// The door's entries are plain functions, so what they do is set in one plan
// for the whole test process; each test starts from a fresh one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/door.hpp"

namespace quavlet::testing {

struct door_plan {
    std::map<std::string, int> fail_once;    // call -> errno, at its next occurrence
    std::map<std::string, int> fail_always;  // call -> errno, at every occurrence
    // Runs before each call is logged, with the path the call is made on
    // (empty for a call on a descriptor).
    std::function<void(const std::string& call, const std::string& path)> before;
    std::vector<std::string> log;
    std::map<int, std::string> roles{{STDIN_FILENO, "standard input"},
                                     {STDOUT_FILENO, "standard output"},
                                     {STDERR_FILENO, "standard error"}};
    // Writes to standard output and standard error are kept here.
    bool capture_standard = false;
    std::string out;
    std::string err;
    // The temporary file seems to belong to another user and group, so that
    // owner and group are given to it.
    bool other_owner = false;
    // Environment variables seen by the program: a value, or unset.
    std::map<std::string, std::optional<std::string>> environment;
    // The clocks, when frozen.
    std::optional<std::chrono::system_clock::time_point> calendar;
    std::optional<std::chrono::steady_clock::time_point> monotonic;
};

inline door_plan plan;

inline std::string role_of(int fd) {
    const auto it = plan.roles.find(fd);
    return it == plan.roles.end() ? "other" : it->second;
}

// Logs the call; true (errno set) when it is to fail.
inline bool fails(const std::string& call, const std::string& path = {}) {
    if (plan.before) {
        plan.before(call, path);
    }
    plan.log.push_back(call);
    if (const auto once = plan.fail_once.find(call); once != plan.fail_once.end()) {
        errno = once->second;
        plan.fail_once.erase(once);
        return true;
    }
    if (const auto always = plan.fail_always.find(call); always != plan.fail_always.end()) {
        errno = always->second;
        return true;
    }
    return false;
}

// What a descriptor opened with these flags is for, as the output and the
// input open them.
inline std::string role_of_open(int flags) {
#if defined(O_PATH)
    if ((flags & O_PATH) != 0) {
        return (flags & O_DIRECTORY) != 0 ? "directory" : "target path";
    }
#endif
    if ((flags & O_DIRECTORY) != 0) {
        return "directory";
    }
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        return (flags & O_NOCTTY) != 0 ? "new target" : "temporary";
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        return "input";
    }
    return "target";
}

inline int opened(int fd, const std::string& role) {
    if (fd >= 0) {
        plan.roles[fd] = role;
    }
    return fd;
}

inline const door& fault_door() {
    static const door& real = running_system();
    static const door table = [] {
        door d = real;
        d.open_at = [](int directory, const char* path, int flags, mode_t mode) {
            const std::string role = role_of_open(flags);
            return fails("open " + role, path)
                       ? -1
                       : opened(real.open_at(directory, path, flags, mode), role);
        };
        d.read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
            return fails("read " + role_of(fd)) ? -1 : real.read(fd, buffer, size);
        };
        d.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
            if (fails("write " + role_of(fd))) {
                return -1;
            }
            if (plan.capture_standard && (fd == STDOUT_FILENO || fd == STDERR_FILENO)) {
                (fd == STDOUT_FILENO ? plan.out : plan.err)
                    .append(static_cast<const char*>(data), size);
                return static_cast<ssize_t>(size);
            }
            return real.write(fd, data, size);
        };
        d.close = [](int fd) {
            const std::string what = role_of(fd);
            plan.roles.erase(fd);
            if (fails("close " + what)) {
                real.close(fd);  // a close that fails has still released the descriptor
                return -1;
            }
            return real.close(fd);
        };
        d.seek = [](int fd, off_t offset, int whence) -> off_t {
            return fails("seek " + role_of(fd)) ? -1 : real.seek(fd, offset, whence);
        };
        d.stat = [](int fd, struct stat* st) {
            if (fails("stat " + role_of(fd))) {
                return -1;
            }
            const int result = real.stat(fd, st);
            if (plan.other_owner && role_of(fd) == "temporary") {
                st->st_uid += 1;
                st->st_gid += 1;
            }
            return result;
        };
        d.stat_at = [](int directory, const char* path, struct stat* st, int flags) {
            const std::string what = std::strncmp(path, "/proc/", 6) == 0 ? "stat descriptors"
                                     : (flags & AT_SYMLINK_NOFOLLOW) != 0 ? "stat name"
                                                                          : "stat final";
            return fails(what, path) ? -1 : real.stat_at(directory, path, st, flags);
        };
        d.read_link_at = [](int directory, const char* path, char* buffer,
                            std::size_t size) -> ssize_t {
            return fails("read link", path) ? -1 : real.read_link_at(directory, path, buffer, size);
        };
        d.duplicate = [](int fd) {
            return fails("duplicate") ? -1 : opened(real.duplicate(fd), "descriptor");
        };
        d.descriptor_flags = [](int fd) {
            return fails("descriptor flags") ? -1 : real.descriptor_flags(fd);
        };
        d.set_descriptor_flags = [](int fd, int flags) {
            return fails("set descriptor flags") ? -1 : real.set_descriptor_flags(fd, flags);
        };
        d.sync = [](int fd) { return fails("sync " + role_of(fd)) ? -1 : real.sync(fd); };
        d.truncate = [](int fd, off_t size) {
            return fails("truncate " + role_of(fd)) ? -1 : real.truncate(fd, size);
        };
        d.reserve_space = [](int fd, off_t offset, off_t size) {
            return fails("reserve " + role_of(fd)) ? -1 : real.reserve_space(fd, offset, size);
        };
        d.start_write_back = [](int fd, off_t offset, off_t size) {
            if (!fails("start write back")) {
                real.start_write_back(fd, offset, size);
            }
        };
        d.rename_at = [](int directory, const char* from, const char* to) {
            return fails("rename", to) ? -1 : real.rename_at(directory, from, to);
        };
        d.rename_new_at = [](int directory, const char* from, const char* to) {
            return fails("rename new", to) ? -1 : real.rename_new_at(directory, from, to);
        };
        d.exchange_at = [](int directory, const char* first, const char* second) {
            return fails("exchange", second) ? -1 : real.exchange_at(directory, first, second);
        };
        d.unlink_at = [](int directory, const char* path) {
            return fails("unlink", path) ? -1 : real.unlink_at(directory, path);
        };
        d.change_mode = [](int fd, mode_t mode) {
            return fails("change mode") ? -1 : real.change_mode(fd, mode);
        };
        d.change_owner = [](int fd, uid_t owner, gid_t group) {
            return fails("change owner") ? -1 : real.change_owner(fd, owner, group);
        };
        d.list_attributes = [](int fd, char* names, std::size_t size) -> ssize_t {
            return fails("list attributes " + role_of(fd)) ? -1
                                                           : real.list_attributes(fd, names, size);
        };
        d.get_attribute = [](int fd, const char* name, void* value, std::size_t size) -> ssize_t {
            return fails("get attribute " + role_of(fd), name)
                       ? -1
                       : real.get_attribute(fd, name, value, size);
        };
        d.set_attribute = [](int fd, const char* name, const void* value, std::size_t size) {
            return fails(std::string("set attribute ") + name, name)
                       ? -1
                       : real.set_attribute(fd, name, value, size);
        };
        d.remove_attribute = [](int fd, const char* name) {
            return fails(std::string("remove attribute ") + name, name)
                       ? -1
                       : real.remove_attribute(fd, name);
        };
        d.file_flags = [](int fd, unsigned* flags) {
            return fails("file flags " + role_of(fd)) ? -1 : real.file_flags(fd, flags);
        };
        d.set_file_flags = [](int fd, unsigned flags) {
            return fails("set file flags " + role_of(fd)) ? -1 : real.set_file_flags(fd, flags);
        };
        d.stat_attributes = [](int fd, std::uint64_t* attributes) {
            return fails("stat attributes " + role_of(fd)) ? -1
                                                           : real.stat_attributes(fd, attributes);
        };
        d.memory_file = [](const char* name) {
            return fails("memory file") ? -1 : opened(real.memory_file(name), "log");
        };
        d.unnamed_file_in = [](const char* directory) {
            return fails("unnamed file", directory)
                       ? -1
                       : opened(real.unnamed_file_in(directory), "log");
        };
        d.unique_file = [](char* pattern) {
            return fails("unique file", pattern) ? -1 : opened(real.unique_file(pattern), "log");
        };
        d.environment = [](const char* name) -> const char* {
            if (const auto it = plan.environment.find(name); it != plan.environment.end()) {
                return it->second ? it->second->c_str() : nullptr;
            }
            return real.environment(name);
        };
        d.calendar_now = [] { return plan.calendar ? *plan.calendar : real.calendar_now(); };
        d.monotonic_now = [] { return plan.monotonic ? *plan.monotonic : real.monotonic_now(); };
        return d;
    }();
    return table;
}

// How many times the call was made.
inline long calls(std::string_view call) {
    long n = 0;
    for (const std::string& logged : plan.log) {
        n += logged == call ? 1 : 0;
    }
    return n;
}

}  // namespace quavlet::testing
