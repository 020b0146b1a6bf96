// The door to the operating system: every call the program makes to the
// system, reached through one table of functions that a run carries with it,
// so that a test can watch any call and make any one of them fail. The one
// call made where no run's table is at hand, the advice on huge pages that
// storage gives as it is allocated (survey/bulk_array.hpp), goes through the
// running system's table: it is advice, and changes nothing a run can see.
//
// Each entry behaves as the call it is named after: a result of -1 with errno
// set is a failure. The table of the running system is running_system(); a
// test copies it and replaces the entries it changes, so that everything else
// still reaches the system.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quavlet {

struct door {
    // Files and descriptors. Every descriptor the program opens is
    // close-on-exec, by the caller's flags or by the entry itself.
    int (*open_at)(int directory, const char* path, int flags, mode_t mode);  // openat(2)
    ssize_t (*read)(int fd, void* buffer, std::size_t size);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*close)(int fd);
    off_t (*seek)(int fd, off_t offset, int whence);  // lseek(2)
    int (*stat)(int fd, struct stat* st);             // fstat(2)
    // fstatat(2): flags 0 follows a symbolic link, AT_SYMLINK_NOFOLLOW does not.
    int (*stat_at)(int directory, const char* path, struct stat* st, int flags);
    ssize_t (*read_link_at)(int directory, const char* path, char* buffer, std::size_t size);
    int (*duplicate)(int fd);                        // fcntl F_DUPFD_CLOEXEC: a new descriptor
    int (*descriptor_flags)(int fd);                 // fcntl F_GETFD (FD_CLOEXEC)
    int (*set_descriptor_flags)(int fd, int flags);  // fcntl F_SETFD
    int (*sync)(int fd);                             // fsync(2)
    int (*truncate)(int fd, off_t size);             // ftruncate(2)
    // Reserves the blocks of a range of a file without changing its size
    // (fallocate with FALLOC_FL_KEEP_SIZE); EOPNOTSUPP where the system or
    // the file system cannot.
    int (*reserve_space)(int fd, off_t offset, off_t size);
    // Starts writing back a range of a file to disk without waiting for it
    // (sync_file_range where the system has it); advice, no result.
    void (*start_write_back)(int fd, off_t offset, off_t size);

    // Names within one directory.
    int (*rename_at)(int directory, const char* from, const char* to);  // replaces `to`
    // Gives the file `from` the name `to` only if no file has it: EEXIST
    // else. Atomic where the system can (RENAME_NOREPLACE), else a new link
    // and the old name removed.
    int (*rename_new_at)(int directory, const char* from, const char* to);
    // Exchanges the files of two names, both of which must exist
    // (RENAME_EXCHANGE); EINVAL where the system or the file system cannot.
    int (*exchange_at)(int directory, const char* first, const char* second);
    int (*unlink_at)(int directory, const char* path);  // unlinkat(2), a file

    // What a file keeps besides its content.
    int (*change_mode)(int fd, mode_t mode);                // fchmod(2)
    int (*change_owner)(int fd, uid_t owner, gid_t group);  // fchown(2); -1 keeps one
    // Extended attributes (flistxattr, fgetxattr, fsetxattr, fremovexattr);
    // ENOTSUP where the system has none.
    ssize_t (*list_attributes)(int fd, char* names, std::size_t size);
    ssize_t (*get_attribute)(int fd, const char* name, void* value, std::size_t size);
    int (*set_attribute)(int fd, const char* name, const void* value, std::size_t size);
    int (*remove_attribute)(int fd, const char* name);
    // The flags a file system keeps for a file (FS_IOC_GETFLAGS and
    // FS_IOC_SETFLAGS: append-only, immutable, no dump...); ENOTTY where
    // there are none.
    int (*file_flags)(int fd, unsigned* flags);
    int (*set_file_flags)(int fd, unsigned flags);
    // What the system tells of a file besides its state (statx attributes),
    // from any descriptor, even one open for its path alone: those of
    // immutable_attribute, append_only_attribute and mount_root_attribute
    // that are set, among those it knows for the file; ENOSYS where it tells
    // none.
    int (*stat_attributes)(int fd, std::uint64_t* attributes);

    // Files without a name.
    int (*memory_file)(const char* name);  // memfd_create, close-on-exec; ENOSYS where none
    // A file open for reading and writing with no name in directory
    // (O_TMPFILE, mode 0600); EOPNOTSUPP where the system cannot make one.
    int (*unnamed_file_in)(const char* directory);
    int (*unique_file)(char* pattern);  // mkstemp(3): pattern ends in XXXXXX, filled in

    // Storage: back a block with huge pages where the system has them
    // (madvise MADV_HUGEPAGE); advice, no result.
    void (*advise_huge_pages)(void* block, std::size_t size);

    // The process.
    const char* (*environment)(const char* name);  // getenv(3)
    std::chrono::system_clock::time_point (*calendar_now)();
    std::chrono::steady_clock::time_point (*monotonic_now)();
    pid_t (*process_id)();
    int (*signal_action)(int signal_number, const struct sigaction* action,
                         struct sigaction* previous);
    int (*signal_mask)(int how, const sigset_t* set, sigset_t* previous);  // sigprocmask(2)
    int (*raise)(int signal_number);
    void (*exit_now)(int status);  // _exit(2)
};

// Flags of file_flags, numbered as the system numbers them.
inline constexpr unsigned immutable_file_flag = 0x00000010;    // FS_IMMUTABLE_FL
inline constexpr unsigned append_only_file_flag = 0x00000020;  // FS_APPEND_FL
// Attributes of stat_attributes, numbered as the system numbers them.
inline constexpr std::uint64_t immutable_attribute = 0x00000010;    // STATX_ATTR_IMMUTABLE
inline constexpr std::uint64_t append_only_attribute = 0x00000020;  // STATX_ATTR_APPEND
// The file is the root of a mount: mounted on its name (a file bound onto
// another), which no rename can then take.
inline constexpr std::uint64_t mount_root_attribute = 0x00002000;  // STATX_ATTR_MOUNT_ROOT
// The flags the owner of a file may set and clear (FS_FL_USER_MODIFIABLE),
// with data journalling (FS_JOURNAL_DATA_FL), no copy on write
// (FS_NOCOW_FL) and no compression (FS_NOCOMP_FL); the others say how the
// file system stores the file.
inline constexpr unsigned owner_file_flags = 0x000380FF | 0x00004000 | 0x00800000 | 0x00000400;

// The running system's calls.
const door& running_system();

// Writes all of data to fd, again after an interrupted or partial write: 0,
// or the errno of the write that failed (EIO for a write of nothing).
int write_all(const door& system, int fd, const char* data, std::size_t size);

// Ends the process at once with status, running nothing more.
[[noreturn]] void end_process(const door& system, int status);

}  // namespace quavlet
