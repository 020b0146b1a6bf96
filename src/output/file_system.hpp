// The file-system calls of the output's safe replacement, reached through one
// table of functions, so that tests can watch them and make any one fail.
//
// Each entry behaves as the system call it is named after: a result of -1
// (or false) with errno set is a failure. The table of the running system is
// system_files(); a test builds its own, passing on to that one whatever it
// does not change.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace quavlet {

struct file_system {
    // openat(2); every descriptor is opened close-on-exec by the caller's flags.
    int (*open_at)(int directory, const char* path, int flags, mode_t mode);
    // fcntl(fd, F_DUPFD_CLOEXEC, 0): a new descriptor on fd's open file.
    int (*duplicate)(int fd);
    // fcntl(fd, F_GETFD): the descriptor's flags (FD_CLOEXEC).
    int (*descriptor_flags)(int fd);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    // Starts writing back a range of a file to disk without waiting for it
    // (sync_file_range where the system has it); advice, no result.
    void (*start_write_back)(int fd, off_t offset, off_t size);
    int (*sync)(int fd);  // fsync(2)
    int (*stat)(int fd, struct stat* st);
    // fstatat(2); flags 0 follows a symbolic link, AT_SYMLINK_NOFOLLOW does not.
    int (*stat_at)(int directory, const char* path, struct stat* st, int flags);
    ssize_t (*read_link_at)(int directory, const char* path, char* buffer, std::size_t size);
    // faccessat(directory, path, W_OK, AT_EACCESS): may this process open the
    // file for writing, as a plain open would decide.
    int (*may_write_at)(int directory, const char* path);
    int (*change_mode)(int fd, mode_t mode);                            // fchmod(2)
    int (*change_owner)(int fd, uid_t owner, gid_t group);              // fchown(2)
    int (*rename_at)(int directory, const char* from, const char* to);  // within one directory
    int (*unlink_at)(int directory, const char* path);
    int (*close)(int fd);
};

// The running system's calls.
const file_system& system_files();

}  // namespace quavlet
