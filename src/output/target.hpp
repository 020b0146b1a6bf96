// Where the output goes, and whether the system lets this process write it
// there.
//
// An output named "-", or a path that names a descriptor the process holds
// (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N, /proc/self/fd/N, or a
// symbolic link leading to one of them), is written through that descriptor,
// as it is: its open file and offset are shared, its mode (append included)
// counts, and nothing is created, truncated or renamed.
//
// Any other path is followed, link by link, relative to an open descriptor of
// each link's directory, to the final directory and name, so that every name
// the system accepts works however long, and a directory renamed during the
// run is still the one written in. Whether this process may write there is
// asked of the system by doing what the shell's ">" does: opening the path as
// given for writing, the system following the links. What the system refuses
// (a link it will not follow, a protected file, a file this user may not
// write, a read-only or immutable file, a read-only mount, a running program)
// is refused, with the system's reason. A name that does not exist is a new
// file; an existing regular file is to be replaced, and only that very file;
// anything else (a terminal, a FIFO, a device) is written directly.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "system/door.hpp"

namespace quavlet {

struct target {
    enum class kind : std::uint8_t {
        direct,    // written through fd as it is
        new_file,  // no file has the name: one is made beside it
        replace,   // the regular file `old` is replaced; fd is that file, open for writing
    };
    const door* system = nullptr;
    kind how = kind::direct;
    std::string name;    // the path as given, for reports
    std::string shown;   // the path of the file written, links followed, for reports
    int fd = -1;         // see kind
    int directory = -1;  // new_file and replace: the directory of the file
    std::string base;    // its name in that directory
    struct stat old {};  // replace: the file as it was opened

    target() = default;
    target(const target&) = delete;
    target& operator=(const target&) = delete;
    ~target();  // closes what is open
};

// Finds where name leads and asks the system for it; every refusal ends the
// run with "cannot create output file" and the reason.
void find_target(const door& system, target& t, std::string_view name);

// Whether two states are of the same file.
bool same_file(const struct stat& a, const struct stat& b);

// Whether the final directory and name still hold the file to be replaced.
bool still_there(const target& t);

// The reason given when the file named was swapped for another one.
inline constexpr std::string_view swapped_reason = "another file took its place";

// The directory of a path as a user would name it: "dir" for "dir/x", "/"
// for "/x", "." for "x".
std::string shown_directory(std::string_view path);

}  // namespace quavlet
