#include "output/kept_attributes.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace quavlet {

namespace {

// The file capabilities: the system takes them away from a file that is
// written, and a copy must not give them back.
constexpr std::string_view capabilities_attribute = "security.capability";

// Whether a failure is this user's lack of rights, or a kind of attribute
// the file system does not hold: what is not kept then, and no more.
bool refused(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EINVAL;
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

}  // namespace

int read_kept_attributes(const door& system, int fd, const struct stat& st, kept_attributes& kept) {
    kept = kept_attributes{};
    kept.owner = st.st_uid;
    kept.group = st.st_gid;
    kept.mode = st.st_mode & 07777;
    std::string names;
    if (const int error = read_sized(
            names,
            [&](char* into, std::size_t size) { return system.list_attributes(fd, into, size); });
        error != 0) {
        if (error == ENOTSUP || error == EOPNOTSUPP) {
            return 0;  // a file system without them
        }
        if (!refused(error)) {
            return error;
        }
        kept.access_list_unread = true;  // whether there is one is unknown
        return 0;
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string name = names.substr(at, end - at);
        at = end == std::string::npos ? names.size() : end + 1;
        if (name.empty() || name == capabilities_attribute) {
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
            if (!refused(error)) {
                return error;
            }
            kept.access_list_unread = kept.access_list_unread || name == access_list_attribute;
            continue;
        }
        kept.extended.emplace_back(name, std::move(value));
    }
    return 0;
}

int give_kept_attributes(const door& system, int fd, const kept_attributes& kept) {
    struct stat now {};
    if (system.stat(fd, &now) != 0) {
        return errno;
    }
    bool owner_kept = now.st_uid == kept.owner;
    bool group_kept = now.st_gid == kept.group;
    if (!owner_kept || !group_kept) {
        if (system.change_owner(fd, kept.owner, kept.group) == 0) {
            owner_kept = group_kept = true;
        } else if (!refused(errno)) {
            return errno;
        } else if (!group_kept) {
            if (system.change_owner(fd, static_cast<uid_t>(-1), kept.group) == 0) {
                group_kept = true;
            } else if (!refused(errno)) {
                return errno;
            }
        }
    }
    bool list_kept = !kept.access_list_unread;
    bool had_list = kept.access_list_unread;
    for (const auto& [name, value] : kept.extended) {
        const bool is_list = name == access_list_attribute;
        had_list = had_list || is_list;
        if (system.set_attribute(fd, name.c_str(), value.data(), value.size()) != 0) {
            if (!refused(errno)) {
                return errno;
            }
            list_kept = list_kept && !is_list;
        }
    }
    if (!had_list && system.get_attribute(fd, access_list_attribute, nullptr, 0) >= 0 &&
        system.remove_attribute(fd, access_list_attribute) != 0) {
        if (!refused(errno)) {
            return errno;
        }
        list_kept = false;  // the group bits are that list's mask
    }
    mode_t mode = kept.mode;
    if (!owner_kept) {
        mode &= static_cast<mode_t>(~S_ISUID);
    }
    if (!group_kept) {
        mode &= static_cast<mode_t>(~(S_ISGID | S_IRWXG));
    }
    if (!list_kept) {
        mode &= static_cast<mode_t>(~S_IRWXG);
    }
    if (system.change_mode(fd, mode) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace quavlet
