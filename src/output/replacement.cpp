#include "output/replacement.hpp"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "output/kept_attributes.hpp"
#include "system/signal_cleanup.hpp"
#include "text/in_quotes.hpp"

namespace quavlet {

namespace {

constexpr int max_name_attempts = 100;
// Part of the target's name kept in the temporary name, well below NAME_MAX.
constexpr std::size_t max_kept_name = 200;

constexpr std::string_view changed_reason =
    "it changed while it was written, and the new file cannot be given what it has now";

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
    name += std::string_view(t.place.base).substr(0, max_kept_name);
    name += '.';
    name += name_suffix(*t.system);
    return name;
}

int directory_of(const replacement& r) {
    return r.where->place.directory;
}

// The temporary file's path as a user would name it, escaped for a report.
std::string temporary_path(const replacement& r) {
    std::string path = shown_directory(r.where->place.shown);
    if (path.back() != '/') {
        path += '/';
    }
    return controls_escaped(path + r.temporary);
}

// "directory DIR: REASON": the directory, not the file, is the cause.
std::string directory_reason(const target& t, int error) {
    return "directory " + controls_escaped(shown_directory(t.place.shown)) + ": " +
           std::strerror(error);
}

// Closes and removes the temporary file: 0, or the errno of a removal that
// failed (the file is then still there, and still named in r).
int remove_temporary(replacement& r) {
    const door& system = *r.where->system;
    if (r.fd >= 0) {
        system.close(r.fd);
        r.fd = -1;
    }
    if (r.temporary.empty()) {
        return 0;
    }
    const signals_held held(system);
    if (system.unlink_at(directory_of(r), r.temporary.c_str()) != 0) {
        return errno;
    }
    forget_unfinished(unfinished::temporary);
    r.temporary.clear();
    return 0;
}

// Gives up the temporary file made so far, for the output to be written in
// place; a file that cannot be removed ends the run, named.
bool give_up(replacement& r, int cause) {
    if (remove_temporary(r) == 0) {
        return false;
    }
    stop_replacement(r, end_kind::output_not_creatable, "cannot create output file",
                     directory_reason(*r.where, cause));
}

// Moves the temporary file to another fresh name: 0, or the errno.
int rename_temporary(replacement& r) {
    const door& system = *r.where->system;
    int error = EEXIST;
    for (int attempt = 0; attempt < max_name_attempts && error == EEXIST; ++attempt) {
        std::string name = fresh_name(*r.where);
        const signals_held held(system);
        if (system.rename_new_at(directory_of(r), r.temporary.c_str(), name.c_str()) == 0) {
            r.temporary = std::move(name);
            remember_unfinished(system, unfinished::temporary, directory_of(r), r.temporary);
            return 0;
        }
        error = errno;
    }
    return error;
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
    if (remove_temporary(r) != 0) {
        text += "; the temporary file " + left + " is left behind";
        forget_unfinished(unfinished::temporary);
        r.temporary.clear();
    }
    stop_run_with_report(kind, failure, r.where->name, text);
}

bool create_replacement(replacement& r, const target& t, std::uint64_t size) {
    const door& system = *t.system;
    r.where = &t;
    for (int attempt = 0; r.temporary.empty(); ++attempt) {
        if (attempt == max_name_attempts) {
            return false;
        }
        std::string name = fresh_name(t);
        const signals_held held(system);
        const int fd = system.open_at(directory_of(r), name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            r.fd = fd;
            r.temporary = std::move(name);
            remember_unfinished(system, unfinished::temporary, directory_of(r), r.temporary);
        } else if (errno != EEXIST) {
            return false;  // a directory this user may not write, say
        }
    }
    // Renamed once while still empty: what cannot be renamed here could not
    // take the name at the end, nor be removed.
    if (const int error = rename_temporary(r); error != 0) {
        return give_up(r, error);
    }
    if (!read_kept_extras(system, t.fd, r.kept) ||
        !give_kept_attributes(system, t.pinned, r.kept, r.fd) ||
        system.change_mode(r.fd, private_mode(t.pinned)) != 0) {
        return give_up(r, EPERM);
    }
    // A second copy needs room that writing into the file itself does not:
    // where the disk or the owner's quota has too little, the output is
    // written in place, as ">" writes it, if the file's own blocks and what
    // is left are enough (reserved again there).
    if (size > 0 && system.reserve_space(r.fd, 0, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT) {
            return give_up(r, error);
        }
        if (error != EOPNOTSUPP) {
            stop_replacement(r, end_kind::io_failure, "cannot write output file",
                             std::strerror(error));
        }
    }
    return true;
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
    const int directory = directory_of(r);
    const auto stop_writing = [&](int error) {
        stop_replacement(r, end_kind::io_failure, "cannot write output file", std::strerror(error));
    };
    const auto stop_replacing = [&](std::string_view reason) {
        stop_replacement(r, end_kind::output_not_creatable, "cannot replace output file", reason);
    };
    // The data reach the disk before the name can.
    if (system.sync(r.fd) != 0) {
        stop_writing(errno);
    }
    // What the pinned file keeps may have changed while the new one was
    // written (its owner restricting it, say): the new file gets it as it is
    // now, or the run is refused.
    struct stat now {};
    kept_extras extras;
    if (system.stat(t.fd, &now) != 0) {
        stop_writing(errno);
    }
    if (!read_kept_extras(system, t.fd, extras)) {
        stop_replacing(changed_reason);
    }
    if (same_owner_and_mode(now, t.pinned) && extras == r.kept) {
        if (!give_final_mode(system, t.pinned, r.fd)) {
            stop_writing(errno);
        }
    } else if (!give_kept_attributes(system, now, extras, r.fd)) {
        stop_replacing(changed_reason);
    }
    const int fd = r.fd;
    r.fd = -1;
    if (system.close(fd) != 0 && errno != EINTR) {
        stop_writing(errno);
    }
    {
        const signals_held held(system);
        if (system.exchange_at(directory, r.temporary.c_str(), t.place.base.c_str()) == 0) {
            struct stat away {};
            const bool seen =
                system.stat_at(directory, r.temporary.c_str(), &away, AT_SYMLINK_NOFOLLOW) == 0;
            const int error = errno;
            if (!seen || !same_file(away, t.pinned)) {
                // Another file had the name, or what it was is not known: the
                // name gets it back.
                if (system.exchange_at(directory, r.temporary.c_str(), t.place.base.c_str()) != 0) {
                    forget_unfinished(unfinished::temporary);
                    r.temporary.clear();
                }
                stop_replacing(seen ? swapped_reason : std::strerror(error));
            }
            // The temporary name now holds the file replaced.
        } else if (errno == EINVAL || errno == ENOSYS) {
            // No exchange here: renamed over the name while it holds the
            // pinned file, which no other file can have taken the identity
            // of meanwhile.
            if (!still_named(t)) {
                stop_replacing(swapped_reason);
            }
            if (system.rename_at(directory, r.temporary.c_str(), t.place.base.c_str()) != 0) {
                stop_replacing(std::strerror(errno));
            }
            forget_unfinished(unfinished::temporary);
            r.temporary.clear();
        } else {
            stop_replacing(std::strerror(errno));
        }
    }
    if (const int error = remove_temporary(r); error != 0) {
        stop_writing(error);
    }
    // Make the new name durable too; a file system that cannot sync a
    // directory has nothing to report here.
    system.sync(directory);
}

}  // namespace quavlet
