// The observation file opened and read through the door.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "system/door.hpp"

namespace quavlet {

struct input_file {
    int fd = -1;
    // How many bytes a regular file holds from where it is read on; 0 for
    // anything else (a pipe, a terminal). Only a hint for the storage of
    // what is read.
    std::size_t size_hint = 0;
};

// Opens an input for reading: 0 and the file, or the errno of the failure.
// "-" is standard input (a new descriptor on it). A directory is refused
// (EISDIR). Anything else that can be read will do: a file, a pipe, a FIFO,
// a terminal; it is read once, from where it stands, to its end.
int open_input(const door& system, const std::string& path, input_file& file);

// Reads up to size bytes, again after an interrupted read: how many (0 at
// the end of the input), or -1 with errno set.
ssize_t read_input(const door& system, int fd, char* buffer, std::size_t size);

}  // namespace quavlet
