#include "output/kept_attributes.hpp"

#include <cerrno>
#include <map>
#include <string>
#include <string_view>

namespace quavlet {

namespace {

// Attributes that belong to the content, not to the file: the file
// capabilities and the integrity measurements.
bool bound_to_content(std::string_view name) {
    return name == "security.capability" || name == "security.ima" || name == "security.evm";
}

// Attributes whose values name users and groups (the access lists). Where a
// user namespace knows only some, all the others read as one and the same,
// so that a value that reads as the old file's may name others.
bool names_users(std::string_view name) {
    return name.starts_with("system.posix_acl_");
}

// Failures that say the system keeps no such thing for this file.
bool not_kept_here(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY || error == ENOSYS;
}

// Fills text through a call that tells the size it needs when given none and
// fails with ERANGE when what it reads grew meanwhile: 0, or the errno.
template <typename Read>
int read_sized(std::string& text, Read read) {
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) {
            return errno;
        }
        text.resize(static_cast<std::size_t>(size));
        if (size == 0) {
            return 0;
        }
        const ssize_t got = read(text.data(), text.size());
        if (got >= 0) {
            text.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
}

// Every extended attribute of the file but those bound to its content; false
// when any cannot be read.
bool read_attributes(const door& system, int fd, std::map<std::string, std::string>& read) {
    read.clear();
    std::string names;
    if (const int error = read_sized(
            names,
            [&](char* into, std::size_t size) { return system.list_attributes(fd, into, size); });
        error != 0) {
        return not_kept_here(error);
    }
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find('\0', at);
        if (end == std::string::npos) {
            end = names.size();
        }
        std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty() || bound_to_content(name)) {
            continue;
        }
        std::string value;
        const int error = read_sized(value, [&](char* into, std::size_t size) {
            return system.get_attribute(fd, name.c_str(), into, size);
        });
        if (error == ENODATA) {
            continue;  // removed meanwhile
        }
        if (error != 0) {
            return false;
        }
        read.emplace(std::move(name), std::move(value));
    }
    return true;
}

// The flags an owner may set; true with none where the file system keeps
// none.
bool read_owner_flags(const door& system, int fd, unsigned& flags) {
    flags = 0;
    if (system.file_flags(fd, &flags) != 0) {
        flags = 0;
        return not_kept_here(errno) || errno == EINVAL;
    }
    return true;
}

bool give_attributes(const door& system, const std::map<std::string, std::string>& kept, int to) {
    std::map<std::string, std::string> inherited;
    if (!read_attributes(system, to, inherited)) {
        return false;
    }
    // Taken away first, so that what the old file had fits where it did.
    for (const auto& [name, value] : inherited) {
        if (!kept.contains(name) && system.remove_attribute(to, name.c_str()) != 0) {
            return false;
        }
    }
    for (const auto& [name, value] : kept) {
        const auto there = inherited.find(name);
        if ((there == inherited.end() || there->second != value || names_users(name)) &&
            system.set_attribute(to, name.c_str(), value.data(), value.size()) != 0) {
            return false;
        }
    }
    return true;
}

bool give_flags(const door& system, unsigned kept, int to) {
    unsigned now = 0;
    if (!read_owner_flags(system, to, now)) {
        return false;
    }
    const unsigned wanted = (now & ~owner_file_flags) | (kept & owner_file_flags);
    return wanted == now || system.set_file_flags(to, wanted) == 0;
}

// Whether to reads back as the old file has it.
bool kept_in_full(const door& system, const struct stat& from_state, const kept_extras& kept,
                  int to) {
    struct stat now {};
    kept_extras given;
    return system.stat(to, &now) == 0 && same_owner_and_mode(now, from_state) &&
           read_kept_extras(system, to, given) && kept == given;
}

}  // namespace

bool read_kept_extras(const door& system, int fd, kept_extras& extras) {
    const bool read = read_attributes(system, fd, extras.attributes) &&
                      read_owner_flags(system, fd, extras.flags);
    extras.flags &= owner_file_flags;
    return read;
}

bool same_owner_and_mode(const struct stat& a, const struct stat& b) {
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
           (a.st_mode & 07777) == (b.st_mode & 07777);
}

bool give_kept_attributes(const door& system, const struct stat& from_state,
                          const kept_extras& kept, int to) {
    // Given even where they read as the old file's: in a user namespace every
    // user and group it does not know reads as the same one, and giving that
    // one fails.
    if (system.change_owner(to, from_state.st_uid, from_state.st_gid) != 0) {
        return false;
    }
    // The mode last: a change of owner clears the special bits, and an access
    // list sets the group bits to its mask.
    return give_attributes(system, kept.attributes, to) && give_flags(system, kept.flags, to) &&
           system.change_mode(to, from_state.st_mode & 07777) == 0 &&
           kept_in_full(system, from_state, kept, to);
}

mode_t private_mode(const struct stat& from_state) {
    return from_state.st_mode & S_IRWXU;
}

bool give_final_mode(const door& system, const struct stat& from_state, int to) {
    struct stat now {};
    if (system.change_mode(to, from_state.st_mode & 07777) != 0 || system.stat(to, &now) != 0) {
        return false;
    }
    if (!same_owner_and_mode(now, from_state)) {
        errno = EPERM;
        return false;
    }
    return true;
}

}  // namespace quavlet
