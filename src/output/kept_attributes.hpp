// What a replaced file keeps besides its content: its owner and group, its
// extended attributes (its access list among them) and its mode with the
// set-user-ID, set-group-ID and sticky bits, as far as this user may give
// them to the new file, and never with more access than the old file gave.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "system/door.hpp"

namespace quavlet {

struct kept_attributes {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // permission and special bits
    // Every extended attribute read, name and value; not the file
    // capabilities, which the system drops whenever a file is written.
    std::vector<std::pair<std::string, std::string>> extended;
    // The old file has, or may have, an access list that is not among them.
    bool access_list_unread = false;
};

// The name of the extended attribute that holds a file's access list.
inline constexpr const char* access_list_attribute = "system.posix_acl_access";

// Reads what the file open as fd, in state st, keeps. An attribute that
// cannot be read is not kept. Returns 0, or the errno of a failure that is not
// this user's lack of rights.
int read_kept_attributes(const door& system, int fd, const struct stat& st, kept_attributes& kept);

// Gives the new file open as fd what the old one kept, in this order: owner
// and group together, or the group alone where only that is allowed; every
// extended attribute this user may set; then the mode (last: a change of
// owner clears the special bits, and with an access list the group bits are
// the list's mask). What cannot be kept takes access away, never adds it: no
// set-user-ID bit without the owner, no set-group-ID bit or group bits without
// the group, and no group bits without the old access list, whose mask they
// were. A new file that got an access list of its own from its directory,
// where the old one had none, loses it. Returns 0, or the errno of a failure
// that is not this user's lack of rights.
int give_kept_attributes(const door& system, int fd, const kept_attributes& kept);

}  // namespace quavlet
