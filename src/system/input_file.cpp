/*
 * Opens an input, with "-" for standard input, and reads from it through the door.
 */
#include "system/input_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quavlet {

int open_input(const door& system, const std::string& path, input_file& file) {
    // Standard input is duplicated so that closing the input leaves descriptor 0 open.
    const int fd = path == "-" ? system.duplicate(STDIN_FILENO)
                               : system.open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    // Zeroed, so that after a failed stat the mode is no directory and errno is reported.
    struct stat info {};
    if (system.stat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        system.close(fd);
        return error;
    }
    // A regular file's size, less what lies before where it is read from.
    std::size_t size = 0;
    if (S_ISREG(info.st_mode)) {
        const off_t at = system.seek(fd, 0, SEEK_CUR);
        // At offset 200 of 1000 bytes, 800 remain; a failed seek leaves 0.
        if (at >= 0 && at < info.st_size) {
            size = static_cast<std::size_t>(info.st_size - at);
        }
    }
    file = input_file{fd, size};
    return 0;
}

ssize_t read_input(const door& system, int fd, char* buffer, std::size_t size) {
    ssize_t n = 0;
    do {
        n = system.read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    // May be fewer bytes than asked; 0 is the end of the input.
    return n;
}

}  // namespace quavlet
