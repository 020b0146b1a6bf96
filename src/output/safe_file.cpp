#include "output/safe_file.hpp"

#include <cerrno>

#include "system/signal_cleanup.hpp"

namespace quavlet {

namespace {

// Whether the directory lets a file in it be renamed and removed, as far as
// the system or the directory's flags tell: the system tells it of a
// directory this user may not read, whose flags cannot be read. Where
// neither tells, the renaming of the empty temporary file does.
bool directory_allows_renaming(const target& t) {
    const door& system = *t.system;
    std::uint64_t attributes = 0;
    if (system.stat_attributes(t.place.directory, &attributes) == 0 &&
        (attributes & (append_only_attribute | immutable_attribute)) != 0) {
        return false;
    }
    unsigned flags = 0;
    return !t.place.directory_readable || system.file_flags(t.place.directory, &flags) != 0 ||
           (flags & (append_only_file_flag | immutable_file_flag)) == 0;
}

// Whether the pinned file is mounted on its name (a file bound onto another,
// as containers are given theirs): no rename can take that name.
bool mounted_on_its_name(const target& t) {
    std::uint64_t attributes = 0;
    return t.system->stat_attributes(t.fd, &attributes) == 0 &&
           (attributes & mount_root_attribute) != 0;
}

// Whether the pinned file may be replaced by a new one at all: its only name
// is the one the walk found, in a directory that allows it, and nothing is
// mounted on it.
bool replaceable(const target& t) {
    return t.pinned.st_nlink == 1 && still_named(t) && !mounted_on_its_name(t) &&
           directory_allows_renaming(t);
}

}  // namespace

void open_safe_file(const door& system, safe_file& file, std::string_view name,
                    std::uint64_t size) {
    target& t = file.where;
    open_target(system, t, name);
    if (t.how == target::kind::direct) {
        file.how = safe_file::way::direct;
    } else if (replaceable(t) && create_replacement(file.temporary, t, size)) {
        file.how = safe_file::way::replaced;
    } else {
        file.how = safe_file::way::in_place;
        reserve_in_place(file.rewrite, t, size);
    }
}

void write_safe_file(safe_file& file, const char* data, std::size_t size) {
    switch (file.how) {
        case safe_file::way::replaced:
            write_replacement(file.temporary, data, size);
            return;
        case safe_file::way::in_place:
            write_in_place(file.rewrite, data, size);
            return;
        case safe_file::way::direct:
            if (const int error = write_all(*file.where.system, file.where.fd, data, size);
                error != 0) {
                stop_writing(file.where, error);
            }
            return;
    }
}

void commit_safe_file(safe_file& file) {
    target& t = file.where;
    switch (file.how) {
        case safe_file::way::replaced:
            commit_replacement(file.temporary);
            break;
        case safe_file::way::in_place:
            commit_in_place(file.rewrite);
            break;
        case safe_file::way::direct: {
            const int fd = t.fd;
            t.fd = -1;
            if (t.system->close(fd) != 0 && errno != EINTR) {
                stop_writing(t, errno);
            }
            return;
        }
    }
    // Complete: the run's own file stays.
    if (t.created) {
        t.created = false;
        forget_unfinished(unfinished::created);
    }
}

}  // namespace quavlet
