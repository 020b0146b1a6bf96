#include "output/path_walk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quavlet {

namespace {

constexpr int max_link_hops = 40;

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

// The text of a symbolic link; false when it cannot be read.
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

// Makes the directory of path, relative to the walk's current one, the
// current directory, and path's last part the base. The directory is opened
// as "DIR/.", so that a link naming it is followed as any directory on the
// way is, not as the last part of a path.
bool enter_directory(path_end& end, std::string_view path) {
    const door& system = *end.system;
    const std::string_view prefix = directory_prefix(path);
    end.base = base_name(path);
    if (prefix.empty() && end.directory >= 0) {
        return true;
    }
    const std::string opened = std::string(prefix) + ".";
    const int from = end.directory >= 0 ? end.directory : AT_FDCWD;
    bool readable = true;
    int entered = system.open_at(from, opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
#if defined(O_PATH)
    if (entered < 0 && errno == EACCES) {
        readable = false;
        entered = system.open_at(from, opened.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
#endif
    if (entered < 0) {
        return false;
    }
    if (end.directory >= 0) {
        system.close(end.directory);
    }
    end.directory = entered;
    end.directory_readable = readable;
    return true;
}

}  // namespace

path_end::~path_end() {
    if (directory >= 0) {
        system->close(directory);
    }
}

void walk_path(const door& system, std::string_view path, path_end& end) {
    end.system = &system;
    end.what = path_end::kind::unknown;
    end.shown = path;
    std::string at(path);
    for (int hops = 0; hops <= max_link_hops; ++hops) {
        if (const int number = descriptor_named(at); number >= 0) {
            end.number = number;
            end.what = path_end::kind::descriptor;
            return;
        }
        if (!enter_directory(end, at) || end.base.empty()) {
            return;
        }
        if (const int number = descriptor_number(end.base);
            number >= 0 && is_descriptor_directory(system, end.directory)) {
            end.number = number;
            end.what = path_end::kind::descriptor;
            return;
        }
        if (system.stat_at(end.directory, end.base.c_str(), &end.found, AT_SYMLINK_NOFOLLOW) != 0) {
            return;
        }
        if (!S_ISLNK(end.found.st_mode)) {
            end.what = path_end::kind::name;
            return;
        }
        std::string link;
        if (!read_link(system, end.directory, end.base, link)) {
            return;
        }
        if (link.empty() || link.front() != '/') {
            end.shown = std::string(directory_prefix(end.shown)) + link;
        } else {
            end.shown = link;
        }
        at = std::move(link);
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string shown_directory(std::string_view path) {
    std::string_view directory = directory_prefix(path);
    while (directory.size() > 1 && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    return directory.empty() ? std::string(".") : std::string(directory);
}

}  // namespace quavlet
