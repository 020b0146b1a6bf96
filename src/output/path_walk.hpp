// Where a path leads, found by reading its links one by one, each relative to
// the directory it stands in: to a descriptor of this process (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N...), or to a directory and a name in it.
//
// The walk decides nothing: the system has opened the path before, with its
// own rules, and what the walk finds is used only once it has been checked
// against the file the system opened (a descriptor of that very file, a name
// that holds it).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "system/door.hpp"

namespace quavlet {

struct path_end {
    enum class kind : unsigned char {
        unknown,     // a link could not be read, a directory not opened...
        descriptor,  // the path names descriptor `number` of this process
        name,        // the path ends at `base` in `directory`
    };
    const door* system = nullptr;
    kind what = kind::unknown;
    int number = -1;
    int directory = -1;  // open for reading, or for its path alone where it cannot be read
    bool directory_readable = false;
    std::string base;
    struct stat found {};  // kind::name: what the name holds, not followed
    // The path of the file as a user would name it: the path as given, with
    // the text of each link joined to the directory it stands in.
    std::string shown;

    path_end() = default;
    path_end(const path_end&) = delete;
    path_end& operator=(const path_end&) = delete;
    ~path_end();  // closes the directory
};

void walk_path(const door& system, std::string_view path, path_end& end);

// Whether two states are of the same file.
bool same_file(const struct stat& a, const struct stat& b);

// The directory of a path as a user would name it: "dir" for "dir/x", "/"
// for "/x", "." for "x".
std::string shown_directory(std::string_view path);

}  // namespace quavlet
