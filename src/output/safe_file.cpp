/*
 * Sends output straight to a descriptor or through a temporary file, as find_target decides once
 * in file.where.how, on which writing and committing then branch. Open once, write as often as
 * needed, commit once; without the commit, the replacement's destructor removes the temporary
 * file.
 */
#include "output/safe_file.hpp"

#include <cerrno>
#include <cstring>

#include "text/run_end.hpp"

namespace quavlet {

namespace {

[[noreturn]] void stop_writing(const safe_file& file, int error) {
    stop_run_with_report(end_kind::io_failure, "cannot write output file", file.where.name,
                         std::strerror(error));
}

}  // namespace

void open_safe_file(const door& system, safe_file& file, std::string_view name) {
    target& t = file.where;
    find_target(system, t, name);
    if (t.how == target::kind::direct) {
        return;
    }
    if (t.how == target::kind::replace) {
        // What the file keeps is read while it is open as the one found.
        const int error = read_kept_attributes(system, t.fd, t.old, file.kept);
        system.close(t.fd);
        // Cleared so that ~target does not close the number again.
        t.fd = -1;
        if (error != 0) {
            stop_run_with_report(end_kind::output_not_creatable, "cannot create output file",
                                 t.name, std::strerror(error));
        }
    }
    // The replacement keeps a pointer to t; declared after where, it is destroyed first, while t's
    // directory is still open.
    create_replacement(file.temporary, t);
}

void write_safe_file(safe_file& file, const char* data, std::size_t size) {
    if (file.where.how != target::kind::direct) {
        write_replacement(file.temporary, data, size);
    } else if (const int error = write_all(*file.where.system, file.where.fd, data, size);
               error != 0) {
        stop_writing(file, error);
    }
}

void commit_safe_file(safe_file& file) {
    target& t = file.where;
    if (t.how == target::kind::direct) {
        const int fd = t.fd;
        // Given up before the close, since stop_writing may end the run.
        t.fd = -1;
        if (t.system->close(fd) != 0 && errno != EINTR) {
            stop_writing(file, errno);
        }
        return;
    }
    // After the last write, which can clear special bits, and before commit_replacement syncs and
    // closes the descriptor.
    if (t.how == target::kind::replace) {
        if (const int error = give_kept_attributes(*t.system, file.temporary.fd, file.kept);
            error != 0) {
            stop_replacement(file.temporary, end_kind::io_failure, "cannot write output file",
                             std::strerror(error));
        }
    }
    commit_replacement(file.temporary);
}

}  // namespace quavlet
