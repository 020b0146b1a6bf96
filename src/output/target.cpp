#include "output/target.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/signal_cleanup.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

// What the shell's ">" asks, but emptying: that waits for the content.
constexpr int write_flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;

[[noreturn]] void refuse(const target& t, int error) {
    stop_run_with_report(end_kind::output_not_creatable, "cannot create output file", t.name,
                         std::strerror(error));
}

// Takes the caller's descriptor number, when the path led there and it is
// open on the file st: written through as it is. A descriptor the program
// opened itself (they are all close-on-exec, and none that a caller passes
// on can be) is not the caller's: naming it is refused.
bool take_given_descriptor(target& t, const struct stat& st) {
    const door& system = *t.system;
    if (t.place.what != path_end::kind::descriptor) {
        return false;
    }
    const int number = t.place.number;
    struct stat given {};
    if (system.stat(number, &given) != 0 || !same_file(given, st)) {
        return false;
    }
    const int flags = system.descriptor_flags(number);
    if (flags < 0) {
        refuse(t, errno);
    }
    if ((flags & FD_CLOEXEC) != 0) {
        refuse(t, EBADF);
    }
    const int fd = system.duplicate(number);
    if (fd < 0) {
        refuse(t, errno);
    }
    if (t.fd >= 0) {
        system.close(t.fd);
    }
    t.fd = fd;
    t.how = target::kind::direct;
    return true;
}

// A path the system resolves but will not open for writing may still name a
// descriptor the caller gave, of a kind that cannot be opened again (a
// socket) or of a file this user could not open: resolved by the system for
// its path alone, with the same rules for links, it is written through.
bool reached_given_descriptor(target& t) {
#if defined(O_PATH)
    const door& system = *t.system;
    const int path_only = system.open_at(AT_FDCWD, t.name.c_str(), O_PATH | O_CLOEXEC, 0);
    if (path_only < 0) {
        return false;
    }
    struct stat st {};
    const bool known = system.stat(path_only, &st) == 0;
    system.close(path_only);
    if (!known) {
        return false;
    }
    walk_path(system, t.name, t.place);
    return take_given_descriptor(t, st);
#else
    (void)t;
    return false;
#endif
}

// Whether the walk found the created file under its name: removed only by
// that name, in the directory the walk holds, never by the path, whose
// directories another may swap between a check and the removal.
bool created_here(const target& t) {
    return t.place.what == path_end::kind::name && same_file(t.place.found, t.pinned);
}

}  // namespace

target::~target() {
    if (created && fd >= 0) {
        // A file this run made and did not complete: removed while its name
        // still holds it.
        const signals_held held(*system);
        if (created_here(*this) && still_named(*this)) {
            system->unlink_at(place.directory, place.base.c_str());
        }
        forget_unfinished(unfinished::created);
    }
    if (fd >= 0) {
        system->close(fd);
    }
}

bool still_named(const target& t) {
    struct stat st {};
    return t.place.what == path_end::kind::name &&
           t.system->stat_at(t.place.directory, t.place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           same_file(st, t.pinned);
}

void stop_writing(const target& t, int error) {
    stop_run_with_report(end_kind::io_failure, "cannot write output file", t.name,
                         std::strerror(error));
}

void open_target(const door& system, target& t, std::string_view name) {
    t.system = &system;
    t.name = name;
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
    install_signal_cleanup(system);
    {
        // Made only where no file has the name, so that the run knows the
        // file is its own; remembered before a signal can end the run.
        const signals_held held(system);
        const int made = system.open_at(AT_FDCWD, t.name.c_str(), write_flags | O_EXCL, 0666);
        if (made >= 0) {
            t.fd = made;
            t.created = true;
            walk_path(system, t.name, t.place);
            if (system.stat(made, &t.pinned) != 0) {
                // Known by the name the walk found, which it got a moment ago.
                const int error = errno;
                if (t.place.what == path_end::kind::name) {
                    t.pinned = t.place.found;
                }
                refuse(t, error);
            }
            if (created_here(t)) {
                remember_unfinished(system, unfinished::created, t.place.directory, t.place.base,
                                    made);
            }
            t.how = target::kind::regular;
            return;
        }
    }
    // Any file that has the name, as ">" opens it.
    const int fd = system.open_at(AT_FDCWD, t.name.c_str(), write_flags, 0666);
    if (fd < 0) {
        const int error = errno;
        if ((error != ENXIO && error != EACCES) || !reached_given_descriptor(t)) {
            refuse(t, error);
        }
        return;
    }
    t.fd = fd;
    if (system.stat(fd, &t.pinned) != 0) {
        refuse(t, errno);
    }
    walk_path(system, t.name, t.place);
    if (take_given_descriptor(t, t.pinned)) {
        return;
    }
    t.how = S_ISREG(t.pinned.st_mode) ? target::kind::regular : target::kind::direct;
}

}  // namespace quavlet
