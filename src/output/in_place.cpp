#include "output/in_place.hpp"

#include <cerrno>

namespace quavlet {

void reserve_in_place(in_place& w, const target& t, std::uint64_t size) {
    w.where = &t;
    w.written = 0;
    if (size > 0 && t.system->reserve_space(t.fd, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP) {
        stop_writing(*w.where, errno);
    }
}

void write_in_place(in_place& w, const char* data, std::size_t size) {
    if (const int error = write_all(*w.where->system, w.where->fd, data, size); error != 0) {
        stop_writing(*w.where, error);
    }
    w.written += size;
}

void commit_in_place(in_place& w) {
    const door& system = *w.where->system;
    const int fd = w.where->fd;
    struct stat now {};
    if (system.stat(fd, &now) != 0) {
        stop_writing(*w.where, errno);
    }
    if (static_cast<std::uint64_t>(now.st_size) > w.written &&
        system.truncate(fd, static_cast<off_t>(w.written)) != 0) {
        stop_writing(*w.where, errno);
    }
    // A file that cannot be flushed (EINVAL: one of the system's own, such as
    // those of /proc) holds what was written as it is.
    if (system.sync(fd) != 0 && errno != EINVAL) {
        stop_writing(*w.where, errno);
    }
}

}  // namespace quavlet
