#include "system/anonymous_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace quavlet {

namespace {

// The directory for a file that cannot be made in memory.
std::string temporary_directory(const door& system) {
    const char* directory = system.environment("TMPDIR");
    return directory != nullptr && directory[0] != '\0' ? directory : "/tmp";
}

// A file made with a name in directory, the name removed at once.
int named_then_unnamed(const door& system, const std::string& directory) {
    std::string path = directory + "/quavlet-log-XXXXXX";
    const int fd = system.unique_file(path.data());
    if (fd < 0) {
        return -1;
    }
    if (system.unlink_at(AT_FDCWD, path.c_str()) != 0 ||
        system.set_descriptor_flags(fd, FD_CLOEXEC) != 0) {
        const int error = errno;
        system.unlink_at(AT_FDCWD, path.c_str());
        system.close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int create_anonymous_file(const door& system) {
    int fd = system.memory_file("quavlet run log");
    if (fd >= 0) {
        return fd;
    }
    const std::string directory = temporary_directory(system);
    fd = system.unnamed_file_in(directory.c_str());
    // A system or a file system that cannot make a file without a name
    // refuses in one of these ways; any other failure is the directory's.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    return named_then_unnamed(system, directory);
}

}  // namespace quavlet
