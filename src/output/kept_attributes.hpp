// What a file keeps besides its content, given whole to the file that is to
// take its place, or not at all: its owner and group, its extended attributes
// (its access list among them), the flags its owner may set (no dump, no
// access time, synchronous writes...) and its mode with the set-user-ID,
// set-group-ID and sticky bits.
//
// Nothing is recomputed: what is given is read back and compared with the
// old file, and a file that could not be given all of it is not used, so that
// access never widens. Owner, group and access list are given even where they
// read as the old file's already: a user namespace shows every user and group
// it does not know as one and the same. The attributes bound to the content (the file
// capabilities, which the system drops from any file that is written, and the
// integrity measurements) are neither copied nor compared.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>

#include "system/door.hpp"

namespace quavlet {

// What a file keeps besides its owner, group and mode: its extended
// attributes, but those bound to its content, and the flags its owner may set.
struct kept_extras {
    std::map<std::string, std::string> attributes;
    unsigned flags = 0;
    friend bool operator==(const kept_extras&, const kept_extras&) = default;
};

// Reads them from the file open as fd; false when any cannot be read.
bool read_kept_extras(const door& system, int fd, kept_extras& extras);

// Whether two states have the same owner, group and mode.
bool same_owner_and_mode(const struct stat& a, const struct stat& b);

// Gives the empty file open as to everything an old file in state
// from_state, with the extras kept (read_kept_extras), keeps, in this order:
// owner and group; the extended attributes, those the old file does not have
// taken away first (an access list inherited from the directory); the flags;
// the mode. True when all of it was given and reads back as the old file has
// it.
bool give_kept_attributes(const door& system, const struct stat& from_state,
                          const kept_extras& kept, int to);

// The mode to write the new file with: the old one's permissions for its
// owner alone, so that nobody else reads it before it is complete.
mode_t private_mode(const struct stat& from_state);

// Gives to the mode of from_state, with its special bits, once it has been
// written (a write may clear them); true when it reads back so, with the
// owner and group of from_state, else false with errno set.
bool give_final_mode(const door& system, const struct stat& from_state, int to);

}  // namespace quavlet
