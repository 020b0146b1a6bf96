// Where the output goes, as the system decides it: the path as given is
// opened for writing as the shell's ">" opens it, creating a missing file
// and emptying nothing (O_WRONLY | O_CREAT | O_NOCTTY, waiting for a FIFO's
// reader or a lease to be broken as ">" waits). The system follows the links
// and applies every rule (links and files it protects, access lists, files
// this user may not write, immutable files, read-only mounts, running
// programs); what it refuses is refused with its reason, and nothing else is
// asked or walked before.
//
// The descriptor it gives is held until the run ends, so that no other file
// can take the identity of the one opened: every later step acts on that
// file, or checks a name against it before using it.
//
// An output named "-", or a path that the system resolves to a descriptor
// the caller gave this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a
// link leading to one of them), is written through that descriptor, as it is:
// its open file and offset are shared, its mode (append included) counts, and
// nothing is created, truncated or renamed. A descriptor the program opened
// for itself is not the caller's, and is refused. Any other file that is not
// a regular one (a terminal, a FIFO, a device) is written directly.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "output/path_walk.hpp"
#include "system/door.hpp"

namespace quavlet {

struct target {
    enum class kind : std::uint8_t {
        direct,   // written through fd as it is
        regular,  // the regular file open as fd, pinned; see safe_file.hpp
    };
    const door* system = nullptr;
    kind how = kind::direct;
    std::string name;  // the path as given, for reports
    int fd = -1;
    // regular: made by this run's open, under the name itself.
    bool created = false;
    struct stat pinned {};  // regular: the file as opened
    path_end place;         // regular: where the path leads, read after the open

    target() = default;
    target(const target&) = delete;
    target& operator=(const target&) = delete;
    ~target();  // closes what is open
};

// Opens the output named name; every refusal ends the run with "cannot
// create output file" and the reason.
void open_target(const door& system, target& t, std::string_view name);

// Whether the name the walk found still holds the pinned file.
bool still_named(const target& t);

// Ends the run with "cannot write output file", the name and the reason.
[[noreturn]] void stop_writing(const target& t, int error);

// The reason given when the name of the output was given to another file.
inline constexpr std::string_view swapped_reason = "another file took its place";

}  // namespace quavlet
