#include "output/target.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "text/run_end.hpp"

namespace quavlet {

namespace {

constexpr int max_link_hops = 40;

[[noreturn]] void refuse(const target& t, std::string_view reason) {
    stop_run_with_report(end_kind::output_not_creatable, "cannot create output file", t.name,
                         reason);
}

[[noreturn]] void refuse(const target& t, int error) {
    refuse(t, std::strerror(error));
}

// The directory part of a path including its last slash; empty for a name
// without one.
std::string_view directory_prefix(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The number written by a name of decimal digits only; -1 for any other name
// or one beyond the range of descriptors.
int descriptor_number(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return -1;
    }
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// The descriptor that a path names by its text alone, as the systems that
// have these names define them; -1 for any other path.
int descriptor_named(std::string_view path) {
    if (path == "/dev/stdin") {
        return STDIN_FILENO;
    }
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    constexpr std::string_view fd_directory = "/dev/fd/";
    if (path.starts_with(fd_directory)) {
        return descriptor_number(path.substr(fd_directory.size()));
    }
    return -1;
}

// Whether an open directory is the one that lists this process's
// descriptors, whatever path led to it (/proc/self/fd, /dev/fd, a link to
// them). Only where the system has one.
bool is_descriptor_directory(const door& system, int directory) {
#if defined(__linux__)
    struct stat opened {};
    if (system.stat(directory, &opened) != 0) {
        return false;
    }
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat st {};
        if (system.stat_at(AT_FDCWD, own, &st, 0) == 0 && same_file(st, opened)) {
            return true;
        }
    }
#else
    (void)system;
    (void)directory;
#endif
    return false;
}

// The text of a symbolic link; false with errno set when it cannot be read.
bool read_link(const door& system, int directory, const std::string& path, std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n =
            system.read_link_at(directory, path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Opens a directory for working in it. One that may be searched but not read
// is opened for its path alone where the system allows; it then cannot be
// flushed, which is only advice.
int open_directory(const door& system, int from, const char* path) {
    int fd = system.open_at(from, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES) {
        fd = system.open_at(from, path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
#endif
    return fd;
}

// Writes through a descriptor the caller gave the process. A descriptor the
// program opened itself (they are all close-on-exec, and none that a caller
// passes on can be) is not the caller's: naming it is as naming one not open.
void take_descriptor(target& t, int number) {
    const door& system = *t.system;
    const int flags = system.descriptor_flags(number);
    if (flags < 0) {
        refuse(t, errno);
    }
    if ((flags & FD_CLOEXEC) != 0) {
        refuse(t, EBADF);
    }
    t.fd = system.duplicate(number);
    if (t.fd < 0) {
        refuse(t, errno);
    }
    t.how = target::kind::direct;
}

// Makes the directory of path (relative to the current one) the current
// directory of the walk, and path's last part its base.
void enter_directory(target& t, std::string_view path) {
    const std::string_view prefix = directory_prefix(path);
    if (prefix.empty() && t.directory >= 0) {
        t.base = path;
        return;
    }
    const int from = t.directory >= 0 ? t.directory : AT_FDCWD;
    const int entered =
        open_directory(*t.system, from, prefix.empty() ? "." : std::string(prefix).c_str());
    if (entered < 0) {
        refuse(t, errno);
    }
    if (t.directory >= 0) {
        t.system->close(t.directory);
    }
    t.directory = entered;
    t.base = base_name(path);
}

// Follows the chain of links, each relative to the directory it stands in,
// to a descriptor the process holds (true), or to the final directory and
// name, which need not exist.
bool walk_to_descriptor(target& t) {
    std::string path = t.name;
    for (int hops = 0;; ++hops) {
        if (const int number = descriptor_named(path); number >= 0) {
            take_descriptor(t, number);
            return true;
        }
        enter_directory(t, path);
        if (t.base.empty()) {
            refuse(t, EISDIR);  // "dir/" names a directory
        }
        if (const int number = descriptor_number(t.base);
            number >= 0 && is_descriptor_directory(*t.system, t.directory)) {
            take_descriptor(t, number);
            return true;
        }
        struct stat st {};
        if (t.system->stat_at(t.directory, t.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                refuse(t, errno);
            }
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            return false;
        }
        if (hops == max_link_hops) {
            refuse(t, ELOOP);
        }
        std::string link;
        if (!read_link(*t.system, t.directory, t.base, link)) {
            refuse(t, errno);
        }
        if (link.empty() || link.front() != '/') {
            t.shown = std::string(directory_prefix(t.shown)) + link;
        } else {
            t.shown = link;
        }
        path = std::move(link);
    }
}

// Writes directly through fd, which the system opened for writing: a target
// that is not a regular file. Writes wait as they would on any descriptor.
void write_directly(target& t, int fd) {
    t.fd = fd;
    const int flags = t.system->status_flags(fd);
    if (flags < 0 || t.system->set_status_flags(fd, flags & ~O_NONBLOCK) != 0) {
        refuse(t, errno);
    }
    t.how = target::kind::direct;
}

// Opens the path as given for writing, the system following its links and
// deciding, as it does for the shell's ">", and takes what it allows.
void ask_the_system(target& t) {
    const door& system = *t.system;
    const int asked = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    const int fd = system.open_at(AT_FDCWD, t.name.c_str(), asked, 0);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            // A new file, where the walk ended.
            struct stat st {};
            if (system.stat_at(t.directory, t.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                refuse(t, swapped_reason);
            }
            t.how = target::kind::new_file;
            return;
        }
        if (error != ENXIO) {
            refuse(t, error);
        }
        // A FIFO without a reader: wait for one, as a plain open does.
        const int waited = system.open_at(AT_FDCWD, t.name.c_str(), asked & ~O_NONBLOCK, 0);
        struct stat st {};
        if (waited < 0 || system.stat(waited, &st) != 0) {
            const int failure = errno;
            if (waited >= 0) {
                system.close(waited);
            }
            refuse(t, failure);
        }
        t.fd = waited;
        if (S_ISREG(st.st_mode)) {
            refuse(t, swapped_reason);
        }
        write_directly(t, waited);
        return;
    }
    t.fd = fd;
    if (system.stat(fd, &t.old) != 0) {
        refuse(t, errno);
    }
    if (!S_ISREG(t.old.st_mode)) {
        write_directly(t, fd);
        return;
    }
    // A regular file: asked once more as the shell's ">" asks, with the file
    // to be created if missing, which is what some protections look at.
    const int again = system.open_at(AT_FDCWD, t.name.c_str(), asked | O_CREAT, 0);
    if (again < 0) {
        refuse(t, errno);
    }
    struct stat st {};
    const bool same = system.stat(again, &st) == 0 && same_file(st, t.old);
    system.close(again);
    if (!same || !still_there(t)) {
        refuse(t, swapped_reason);
    }
    t.how = target::kind::replace;
}

}  // namespace

target::~target() {
    if (fd >= 0) {
        system->close(fd);
    }
    if (directory >= 0) {
        system->close(directory);
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool still_there(const target& t) {
    struct stat st {};
    return t.system->stat_at(t.directory, t.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(st, t.old);
}

std::string shown_directory(std::string_view path) {
    std::string_view directory = directory_prefix(path);
    while (directory.size() > 1 && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    return directory.empty() ? std::string(".") : std::string(directory);
}

void find_target(const door& system, target& t, std::string_view name) {
    t.system = &system;
    t.name = name;
    t.shown = name;
    if (name.empty()) {
        refuse(t, ENOENT);
    }
    if (name == "-") {
        t.fd = system.duplicate(STDOUT_FILENO);
        if (t.fd < 0) {
            refuse(t, errno);
        }
        return;
    }
    if (!walk_to_descriptor(t)) {
        ask_the_system(t);
    }
}

}  // namespace quavlet
