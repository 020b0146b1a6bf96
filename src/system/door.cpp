/*
 * Wraps the operating system's calls in small functions of the table's signatures and gathers them
 * in one constant table, which running_system hands out. Where the platform lacks a call, its
 * wrapper fails with a fixed errno or, for advice, does nothing, so the table has no empty entry.
 * The wrappers keep no state between calls: a failure reaches the caller through the result and
 * errno, which must be read before the next call. write_all and end_process stand above the table
 * and go through whichever door they are given, so replaced entries take effect there too.
 */
#include "system/door.hpp"

#include <fcntl.h>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
// Picks one of two sets of the four attribute functions below; both define the same names, so the
// table needs no condition.
#define QUAVLET_HAVE_XATTR 1
#endif
#if defined(__linux__) && __has_include(<linux/fs.h>)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat, renameat2
#include <cstdlib>

namespace quavlet {

namespace {

int open_at(int directory, const char* path, int flags, mode_t mode) {
    return ::openat(directory, path, flags, mode);
}

// The leading :: is needed: a plain read here would name this function and call itself without
// end. The same holds for write, close and raise.
ssize_t read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int close(int fd) {
    return ::close(fd);
}

off_t seek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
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

int duplicate(int fd) {
    // Duplicating and marking close-on-exec is one step, so no program started in between can
    // inherit the descriptor.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int descriptor_flags(int fd) {
    return ::fcntl(fd, F_GETFD);
}

int set_descriptor_flags(int fd, int flags) {
    return ::fcntl(fd, F_SETFD, flags);
}

int sync(int fd) {
    return ::fsync(fd);
}

int truncate(int fd, off_t size) {
    return ::ftruncate(fd, size);
}

int reserve_space(int fd, off_t offset, off_t size) {
#if defined(FALLOC_FL_KEEP_SIZE)
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, size) == 0) {
        return 0;
    }
    // Every way of saying that nothing can be reserved here, as one.
    if (errno == ENOTSUP || errno == ENOSYS || errno == EINVAL || errno == ENODEV ||
        errno == ESPIPE) {
        // A caller tests one errno for "cannot reserve here"; others, such as ENOSPC for a full
        // disk, pass through unchanged.
        errno = EOPNOTSUPP;
    }
    return -1;
#else
    (void)fd;
    (void)offset;
    (void)size;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

void start_write_back(int fd, off_t offset, off_t size) {
#if defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
}

int rename_at(int directory, const char* from, const char* to) {
    return ::renameat(directory, from, directory, to);
}

int rename_new_at(int directory, const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only a system or a file system without the flag goes on below.
    if (errno != EINVAL && errno != ENOSYS) {
        // EEXIST ends here, so a taken name never reaches the link below.
        return -1;
    }
#endif
    // A link cannot take a name that exists. Should the old name stay, the
    // new one goes again, so that the file keeps one name either way.
    if (::linkat(directory, from, directory, to, 0) != 0) {
        return -1;
    }
    // From the link until this succeeds, the file has both names; a process stopped in between
    // leaves both.
    if (::unlinkat(directory, from, 0) != 0) {
        // Removing the new name may overwrite errno, and the caller needs the reason the old one
        // could not be removed.
        const int error = errno;
        ::unlinkat(directory, to, 0);
        errno = error;
        return -1;
    }
    return 0;
}

int exchange_at(int directory, const char* first, const char* second) {
#if defined(RENAME_EXCHANGE)
    return ::renameat2(directory, first, directory, second, RENAME_EXCHANGE);
#else
    (void)directory;
    (void)first;
    (void)second;
    errno = EINVAL;
    return -1;
#endif
}

int unlink_at(int directory, const char* path) {
    return ::unlinkat(directory, path, 0);
}

int change_mode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int change_owner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

#if defined(QUAVLET_HAVE_XATTR)
ssize_t list_attributes(int fd, char* names, std::size_t size) {
    return ::flistxattr(fd, names, size);
}

ssize_t get_attribute(int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}

int set_attribute(int fd, const char* name, const void* value, std::size_t size) {
    // Flags of 0 create the attribute or replace its value, whichever applies.
    return ::fsetxattr(fd, name, value, size, 0);
}

int remove_attribute(int fd, const char* name) {
    return ::fremovexattr(fd, name);
}
#else
ssize_t list_attributes(int, char*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t get_attribute(int, const char*, void*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}

int set_attribute(int, const char*, const void*, std::size_t) {
    errno = ENOTSUP;
    return -1;
}

int remove_attribute(int, const char*) {
    errno = ENOTSUP;
    return -1;
}
#endif

#if defined(FS_IOC_GETFLAGS) && defined(FS_IOC_SETFLAGS)
static_assert(immutable_file_flag == FS_IMMUTABLE_FL && append_only_file_flag == FS_APPEND_FL);
// Both sides must come to 0x0083C4FF, the four constants of the header combined; a system that
// numbers them differently stops the build.
static_assert(owner_file_flags ==
              (FS_FL_USER_MODIFIABLE | FS_JOURNAL_DATA_FL | FS_NOCOW_FL | FS_NOCOMP_FL));

// The system reads and writes an int, though the request names a long: the
// int is the first of two, so that a checker that takes the request at its
// word sees every byte it names written.
int file_flags(int fd, unsigned* flags) {
    int value[2] = {0, 0};
    if (::ioctl(fd, FS_IOC_GETFLAGS, value) != 0) {
        return -1;
    }
    *flags = static_cast<unsigned>(value[0]);
    return 0;
}

// Replaces the whole set of flags, so a caller that changes one starts from what file_flags gave.
int set_file_flags(int fd, unsigned flags) {
    int value[2] = {static_cast<int>(flags), 0};
    return ::ioctl(fd, FS_IOC_SETFLAGS, value);
}
#else
int file_flags(int, unsigned*) {
    errno = ENOTTY;
    return -1;
}

int set_file_flags(int, unsigned) {
    errno = ENOTTY;
    return -1;
}
#endif

int stat_attributes(int fd, std::uint64_t* attributes) {
#if defined(STATX_ATTR_APPEND) && defined(AT_EMPTY_PATH)
    static_assert(immutable_attribute == STATX_ATTR_IMMUTABLE &&
                  append_only_attribute == STATX_ATTR_APPEND);
#if defined(STATX_ATTR_MOUNT_ROOT)
    // Checked apart from the other two, since system headers may define those without this one.
    static_assert(mount_root_attribute == STATX_ATTR_MOUNT_ROOT);
#endif
    // The empty path with AT_EMPTY_PATH asks about fd itself. Masking the answer drops bits the
    // file system does not support: attributes 0x30 with mask 0x10 give 0x10. A clear bit may
    // therefore mean "not known" as well as "not set".
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &st) != 0) {
        return -1;
    }
    *attributes = st.stx_attributes & st.stx_attributes_mask;
    return 0;
#else
    (void)fd;
    (void)attributes;
    errno = ENOSYS;
    return -1;
#endif
}

int memory_file(const char* name) {
#if defined(MFD_CLOEXEC)
    return ::memfd_create(name, MFD_CLOEXEC);
#else
    (void)name;
    errno = ENOSYS;
    return -1;
#endif
}

int unnamed_file_in(const char* directory) {
#if defined(O_TMPFILE)
    return ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)directory;
    // One of the errnos after which create_anonymous_file goes on to a named file.
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int unique_file(char* pattern) {
    // Writes the chosen name into pattern, which must be writable. mkstemp does not set
    // close-on-exec, so named_then_unnamed does so afterwards.
    return ::mkstemp(pattern);
}

// A refusal, for instance of a block not aligned to a page, is dropped, though it may change
// errno.
void advise_huge_pages(void* block, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    ::madvise(block, size, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

// The pointer leads into the environment itself: null when unset, and not the caller's to free.
const char* environment(const char* name) {
    return std::getenv(name);
}

std::chrono::system_clock::time_point calendar_now() {
    return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point monotonic_now() {
    return std::chrono::steady_clock::now();
}

pid_t process_id() {
    return ::getpid();
}

// A null action only reports the present one, which is how install_signal_cleanup looks before it
// replaces a default.
int signal_action(int signal_number, const struct sigaction* action, struct sigaction* previous) {
    return ::sigaction(signal_number, action, previous);
}

int signal_mask(int how, const sigset_t* set, sigset_t* previous) {
    return ::sigprocmask(how, set, previous);
}

int raise(int signal_number) {
    return ::raise(signal_number);
}

void exit_now(int status) {
    ::_exit(status);
}

// Filled by position, so the order must be that of door's members. Neighbours of one type, such as
// rename_at, rename_new_at and exchange_at, would compile when swapped and call the wrong
// function.
constexpr door system_table{
    open_at,
    read,
    write,
    close,
    seek,
    stat,
    stat_at,
    read_link_at,
    duplicate,
    descriptor_flags,
    set_descriptor_flags,
    sync,
    truncate,
    reserve_space,
    start_write_back,
    rename_at,
    rename_new_at,
    exchange_at,
    unlink_at,
    change_mode,
    change_owner,
    list_attributes,
    get_attribute,
    set_attribute,
    remove_attribute,
    file_flags,
    set_file_flags,
    stat_attributes,
    memory_file,
    unnamed_file_in,
    unique_file,
    advise_huge_pages,
    environment,
    calendar_now,
    monotonic_now,
    process_id,
    signal_action,
    signal_mask,
    raise,
    exit_now,
};

}  // namespace

const door& running_system() {
    return system_table;
}

// Of 10 bytes, a write that takes 4 leaves 6 for the next round; a size of 0 returns 0 without any
// call.
int write_all(const door& system, int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = system.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            // Without this, a descriptor that keeps taking nothing would hold the loop forever.
            return EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

void end_process(const door& system, int status) {
    system.exit_now(status);
    ::_exit(status);  // only a table that does not end the process comes here
}

}  // namespace quavlet
