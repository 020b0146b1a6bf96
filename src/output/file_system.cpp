/*
 * Forwards each entry of the file-system table to one system call, leaving its result and errno
 * untouched for the caller to judge. The functions keep no state, and callers reach them only
 * through the table that system_files() returns.
 */
#include "output/file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>  // renameat

namespace quavlet {

namespace {

int open_at(int directory, const char* path, int flags, mode_t mode) {
    return ::openat(directory, path, flags, mode);
}

int duplicate(int fd) {
    // Sets close-on-exec in the same step as the copy, which plain dup would not do.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int descriptor_flags(int fd) {
    return ::fcntl(fd, F_GETFD);
}

ssize_t write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

// Where the macro is not defined this does nothing, which callers cannot tell apart.
void start_write_back(int fd, off_t offset, off_t size) {
#if defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
}

int sync(int fd) {
    return ::fsync(fd);
}

int stat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}

int stat_at(int directory, const char* path, struct stat* st, int flags) {
    return ::fstatat(directory, path, st, flags);
}

ssize_t read_link_at(int directory, const char* path, char* buffer, std::size_t size) {
    return ::readlinkat(directory, path, buffer, size);
}

int may_write_at(int directory, const char* path) {
    // AT_EACCESS checks the effective user and group; without it the real ones would count.
    return ::faccessat(directory, path, W_OK, AT_EACCESS);
}

int change_mode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int change_owner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

int rename_at(int directory, const char* from, const char* to) {
    return ::renameat(directory, from, directory, to);
}

int unlink_at(int directory, const char* path) {
    // Flags 0 means that a directory is refused, not removed.
    return ::unlinkat(directory, path, 0);
}

int close(int fd) {
    return ::close(fd);
}

// Filled by position, so the order must match the struct: sync and close, for instance, have the
// same type, and swapping them would still compile.
constexpr file_system system_table{
    open_at,     duplicate,    descriptor_flags, write,        start_write_back,
    sync,        stat,         stat_at,          read_link_at, may_write_at,
    change_mode, change_owner, rename_at,        unlink_at,    close,
};

}  // namespace

const file_system& system_files() {
    return system_table;
}

}  // namespace quavlet
