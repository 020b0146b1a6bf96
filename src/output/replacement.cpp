#include "output/replacement.hpp"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "system/signal_cleanup.hpp"

namespace quavlet {

namespace {

constexpr int max_name_attempts = 100;
// Part of the target's name kept in the temporary name, well below NAME_MAX.
constexpr std::size_t max_kept_name = 200;

// Six characters for a temporary name. Uniqueness comes from exclusive
// creation; these only make a clash unlikely.
std::string name_suffix(const door& system) {
    static std::uint64_t counter = 0;
    std::uint64_t x =
        static_cast<std::uint64_t>(system.monotonic_now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(system.process_id()) << 32) ^ (++counter * 0x9E3779B97F4A7C15U);
    // splitmix64 finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
    x ^= x >> 31;
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = alphabet[x % 62];
        x /= 62;
    }
    return suffix;
}

// A name for the temporary file: ".NAME.XXXXXX", NAME cut to a length that
// keeps the whole within what any file system allows.
std::string fresh_name(const target& t) {
    std::string name = ".";
    name += std::string_view(t.base).substr(0, max_kept_name);
    name += '.';
    name += name_suffix(*t.system);
    return name;
}

// The temporary file's path as a user would name it.
std::string temporary_path(const replacement& r) {
    std::string path = shown_directory(r.where->shown);
    if (path.back() != '/') {
        path += '/';
    }
    return path + r.temporary;
}

// "directory DIR: REASON": the directory, not the file, is the cause.
std::string directory_reason(const target& t, int error) {
    return "directory " + shown_directory(t.shown) + ": " + std::strerror(error);
}

// Closes and removes the temporary file; false when it is still there.
bool remove_temporary(replacement& r) {
    const door& system = *r.where->system;
    if (r.fd >= 0) {
        system.close(r.fd);
        r.fd = -1;
    }
    if (r.temporary.empty()) {
        return true;
    }
    const signals_held held(system);
    const bool removed = system.unlink_at(r.where->directory, r.temporary.c_str()) == 0;
    forget_unfinished();
    r.temporary.clear();
    return removed;
}

}  // namespace

replacement::~replacement() {
    if (where != nullptr) {
        remove_temporary(*this);
    }
}

void stop_replacement(replacement& r, end_kind kind, std::string_view failure,
                      std::string_view reason) {
    std::string text(reason);
    const std::string left = temporary_path(r);
    if (!remove_temporary(r)) {
        text += "; the temporary file " + left + " is left behind";
    }
    stop_run_with_report(kind, failure, r.where->name, text);
}

void create_replacement(replacement& r, const target& t) {
    const door& system = *t.system;
    r.where = &t;
    // A new file gets what a plain create gives (umask, default access
    // list); a replacement stays private until it gets the old file's mode.
    const mode_t create_mode = t.how == target::kind::replace ? 0600 : 0666;
    install_signal_cleanup(system);
    for (int attempt = 0; r.temporary.empty(); ++attempt) {
        if (attempt == max_name_attempts) {
            stop_run_with_report(end_kind::output_not_creatable, "cannot create output file",
                                 t.name, directory_reason(t, EEXIST));
        }
        std::string name = fresh_name(t);
        const signals_held held(system);
        const int fd = system.open_at(t.directory, name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd >= 0) {
            r.fd = fd;
            r.temporary = std::move(name);
            remember_unfinished(system, t.directory, r.temporary);
        } else if (errno != EEXIST) {
            stop_run_with_report(end_kind::output_not_creatable, "cannot create output file",
                                 t.name, directory_reason(t, errno));
        }
    }
    // Renamed once while still empty: what cannot be renamed here could not
    // be renamed over the target at the end, nor removed.
    int error = EEXIST;
    for (int attempt = 0; attempt < max_name_attempts && error == EEXIST; ++attempt) {
        std::string name = fresh_name(t);
        const signals_held held(system);
        if (system.rename_new_at(t.directory, r.temporary.c_str(), name.c_str()) == 0) {
            r.temporary = std::move(name);
            remember_unfinished(system, t.directory, r.temporary);
            return;
        }
        error = errno;
    }
    stop_replacement(r, end_kind::output_not_creatable, "cannot create output file",
                     directory_reason(t, error));
}

void write_replacement(replacement& r, const char* data, std::size_t size) {
    const door& system = *r.where->system;
    if (const int error = write_all(system, r.fd, data, size); error != 0) {
        stop_replacement(r, end_kind::io_failure, "cannot write output file", std::strerror(error));
    }
    r.written += size;
    constexpr std::uint64_t step = std::uint64_t{8} << 20;
    if (r.written - r.flushing >= step) {
        system.start_write_back(r.fd, static_cast<off_t>(r.flushing),
                                static_cast<off_t>(r.written - r.flushing));
        r.flushing = r.written;
    }
}

void commit_replacement(replacement& r) {
    const target& t = *r.where;
    const door& system = *t.system;
    // The data reach the disk before the new name can.
    if (system.sync(r.fd) != 0) {
        stop_replacement(r, end_kind::io_failure, "cannot write output file", std::strerror(errno));
    }
    const int fd = r.fd;
    r.fd = -1;
    if (system.close(fd) != 0 && errno != EINTR) {
        stop_replacement(r, end_kind::io_failure, "cannot write output file", std::strerror(errno));
    }
    {
        const signals_held held(system);
        int renamed = 0;
        if (t.how == target::kind::replace) {
            if (!still_there(t)) {
                stop_replacement(r, end_kind::output_not_creatable, "cannot replace output file",
                                 swapped_reason);
            }
            renamed = system.rename_at(t.directory, r.temporary.c_str(), t.base.c_str());
        } else {
            renamed = system.rename_new_at(t.directory, r.temporary.c_str(), t.base.c_str());
        }
        if (renamed != 0) {
            stop_replacement(r, end_kind::output_not_creatable, "cannot replace output file",
                             std::strerror(errno));
        }
        r.temporary.clear();
        forget_unfinished();
    }
    // Make the new name durable too; a file system that cannot sync a
    // directory has nothing to report here.
    system.sync(t.directory);
}

}  // namespace quavlet
