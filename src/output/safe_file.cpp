#include "output/safe_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/run_end.hpp"

namespace quavlet {

namespace {

constexpr int max_link_hops = 40;
constexpr int max_name_attempts = 100;
// Part of the target's name kept in the temporary name, well below NAME_MAX.
constexpr std::size_t max_kept_name = 200;
// Longer than any temporary name: a dot, the kept name, a dot, six characters.
constexpr std::size_t temporary_name_room = max_kept_name + 16;

[[noreturn]] void fail(const safe_file& file, end_kind kind, std::string_view failure, int error) {
    stop_fatal(kind, failure, file.name, std::strerror(error));
}

[[noreturn]] void fail_create(const safe_file& file, int error) {
    fail(file, end_kind::output_not_creatable, "cannot create output file", error);
}

[[noreturn]] void fail_write(const safe_file& file, int error) {
    fail(file, end_kind::io_failure, "cannot write output file", error);
}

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

// The directory of a path as a user would name it: "dir" for "dir/x", "/"
// for "/x", "." for "x".
std::string shown_directory(std::string_view path) {
    std::string_view directory = directory_prefix(path);
    while (directory.size() > 1 && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    return directory.empty() ? std::string(".") : std::string(directory);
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
bool is_descriptor_directory(const file_system& files, int directory) {
#if defined(__linux__)
    struct stat opened {};
    if (files.stat(directory, &opened) != 0) {
        return false;
    }
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat st {};
        if (files.stat_at(AT_FDCWD, own, &st, 0) == 0 && st.st_dev == opened.st_dev &&
            st.st_ino == opened.st_ino) {
            return true;
        }
    }
#else
    (void)files;
    (void)directory;
#endif
    return false;
}

// The text of a symbolic link; false with errno set when it cannot be read.
bool read_link(const file_system& files, int directory, const std::string& path,
               std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = files.read_link_at(directory, path.c_str(), buffer.data(), buffer.size());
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

// Opens a directory for working in it. One that may be searched but not read
// is opened for its path alone where the system allows; it then cannot be
// flushed, which is only advice.
int open_directory(const file_system& files, int from, const char* path) {
    int fd = files.open_at(from, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES) {
        fd = files.open_at(from, path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
#endif
    return fd;
}

// Six characters for a temporary name. Uniqueness comes from O_EXCL; these
// only make a clash unlikely.
std::string name_suffix() {
    static std::uint64_t counter = 0;
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15U);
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

// The temporary file of the output being written, for removal when the
// process ends before it has been renamed and without unwinding: by a signal,
// or for want of storage.
int unfinished_directory = -1;
char unfinished_name[temporary_name_room];
volatile std::sig_atomic_t have_unfinished = 0;

// The signals whose default action ends the process and that a process
// may catch and that come from outside it: a user, a terminal, a timer, a
// limit, a reader gone. The faults of the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left alone; SIGKILL cannot be caught.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGABRT,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : ending_signals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Removes the temporary file, then ends the process by the same signal, with
// its default action, as if it had not been caught.
extern "C" void remove_temporary_and_end(int signal_number) {
    remove_unfinished_output();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);  // not reached: the signal has ended the process
}

// Catches every ending signal whose action is still the default one, each
// time a temporary file is made: a signal the caller chose to ignore stays
// ignored, and one handled by someone else stays theirs.
void install_signal_cleanup() {
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_end;
    action.sa_mask = ending_signal_set();
    for (const int signal_number : ending_signals) {
        struct sigaction previous {};
        if (::sigaction(signal_number, nullptr, &previous) == 0 &&
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
            ::sigaction(signal_number, &action, nullptr);
        }
    }
}

// Holds back the ending signals for its lifetime, so that a temporary file
// is never created without being remembered for removal, nor renamed while
// still remembered.
struct signals_held {
    sigset_t previous{};
    signals_held() {
        const sigset_t held = ending_signal_set();
        ::sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~signals_held() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
};

void remember_temporary(int directory, const std::string& name) {
    have_unfinished = 0;
    if (name.size() < sizeof unfinished_name) {
        std::memcpy(unfinished_name, name.c_str(), name.size() + 1);
        unfinished_directory = directory;
        have_unfinished = 1;
    }
}

void forget_temporary() {
    have_unfinished = 0;
}

void open_temporary(safe_file& file) {
    std::string prefix = ".";
    prefix += std::string_view(file.base).substr(0, max_kept_name);
    prefix += '.';
    // A new file gets what a plain create gives (umask, default ACL); a
    // replacement stays private until it gets the old file's mode.
    const mode_t create_mode = file.keep_owner ? 0600 : 0666;
    install_signal_cleanup();
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        std::string temporary = prefix + name_suffix();
        const signals_held held;
        const int fd = file.files->open_at(file.directory, temporary.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd >= 0) {
            file.fd = fd;
            file.temporary = std::move(temporary);
            remember_temporary(file.directory, file.temporary);
            return;
        }
        if (errno != EEXIST) {
            // No file can be made beside the target: the directory is the
            // cause, not the file.
            const int error = errno;
            stop_fatal(end_kind::output_not_creatable, "cannot create output file", file.name,
                       "directory " + shown_directory(file.shown) + ": " + std::strerror(error));
        }
    }
    fail_create(file, EEXIST);
}

// Starts the write-back to disk of the temporary file's last few megabytes,
// without waiting for it, so that writing the rest overlaps with the disk.
void start_write_back(safe_file& file) {
    constexpr std::uint64_t step = std::uint64_t{8} << 20;
    if (file.temporary.empty() || file.written - file.flushing < step) {
        return;
    }
    file.files->start_write_back(file.fd, static_cast<off_t>(file.flushing),
                                 static_cast<off_t>(file.written - file.flushing));
    file.flushing = file.written;
}

// Writes through a descriptor the caller gave the process. A descriptor the
// program opened itself (they are all close-on-exec, and none that a caller
// passes on can be) is not the caller's: naming it is as naming one not open.
void open_descriptor(safe_file& file, int number) {
    const int flags = file.files->descriptor_flags(number);
    if (flags < 0) {
        fail_create(file, errno);
    }
    if ((flags & FD_CLOEXEC) != 0) {
        fail_create(file, EBADF);
    }
    const int fd = file.files->duplicate(number);
    if (fd < 0) {
        fail_create(file, errno);
    }
    file.fd = fd;
}

// Opens a target that is not a regular file for writing it directly.
void open_in_place(safe_file& file) {
    const int fd = file.files->open_at(file.directory, file.base.c_str(),
                                       O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        fail_create(file, errno);
    }
    file.fd = fd;
}

// Makes the directory of path (relative to the current one) the current
// directory of the walk, and path's last part its base.
void enter_directory(safe_file& file, std::string_view path) {
    const std::string_view prefix = directory_prefix(path);
    if (prefix.empty() && file.directory >= 0) {
        file.base = path;
        return;
    }
    const int from = file.directory >= 0 ? file.directory : AT_FDCWD;
    const int entered =
        open_directory(*file.files, from, prefix.empty() ? "." : std::string(prefix).c_str());
    if (entered < 0) {
        fail_create(file, errno);
    }
    if (file.directory >= 0) {
        file.files->close(file.directory);
    }
    file.directory = entered;
    file.base = base_name(path);
}

}  // namespace

void remove_unfinished_output() noexcept {
    if (have_unfinished != 0) {
        ::unlinkat(unfinished_directory, unfinished_name, 0);
        have_unfinished = 0;
    }
}

safe_file::~safe_file() {
    if (fd >= 0) {
        files->close(fd);
    }
    if (!temporary.empty()) {
        files->unlink_at(directory, temporary.c_str());
        forget_temporary();
    }
    if (directory >= 0) {
        files->close(directory);
    }
}

void open_safe_file(safe_file& file, std::string_view name, const file_system& files) {
    file.files = &files;
    file.name = name;
    file.shown = name;
    if (name.empty()) {
        fail_create(file, ENOENT);
    }
    if (name == "-") {
        const int fd = files.duplicate(STDOUT_FILENO);
        if (fd < 0) {
            fail_create(file, errno);
        }
        file.fd = fd;
        return;
    }
    // Follow the chain of links, each relative to the directory it stands in,
    // to a descriptor, or to the file that is to be replaced; the chain may
    // end at a name that does not exist yet.
    std::string path(name);
    for (int hops = 0;; ++hops) {
        if (const int number = descriptor_named(path); number >= 0) {
            open_descriptor(file, number);
            return;
        }
        enter_directory(file, path);
        if (file.base.empty()) {
            fail_create(file, EISDIR);  // "dir/" names a directory
        }
        if (const int number = descriptor_number(file.base);
            number >= 0 && is_descriptor_directory(files, file.directory)) {
            open_descriptor(file, number);
            return;
        }
        struct stat st {};
        if (files.stat_at(file.directory, file.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                fail_create(file, errno);
            }
            break;  // a new file
        }
        if (S_ISLNK(st.st_mode)) {
            // What the link finally leads to, as the system follows it: a
            // target that is not a regular file (a device, a FIFO, or a
            // descriptor of another process on a pipe) is written in place.
            struct stat final_target {};
            if (files.stat_at(file.directory, file.base.c_str(), &final_target, 0) == 0 &&
                !S_ISREG(final_target.st_mode) && !S_ISDIR(final_target.st_mode)) {
                open_in_place(file);
                return;
            }
            if (hops == max_link_hops) {
                fail_create(file, ELOOP);
            }
            std::string link;
            if (!read_link(files, file.directory, file.base, link)) {
                fail_create(file, errno);
            }
            if (link.empty() || link.front() != '/') {
                file.shown = std::string(directory_prefix(file.shown)) + link;
            } else {
                file.shown = link;
            }
            path = std::move(link);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            fail_create(file, EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            // A terminal, a FIFO, a device: written in place.
            open_in_place(file);
            return;
        }
        // A file that a plain open could not write is not replaced either.
        if (files.may_write_at(file.directory, file.base.c_str()) != 0) {
            fail_create(file, errno);
        }
        file.keep_owner = true;
        file.owner = st.st_uid;
        file.group = st.st_gid;
        file.mode = st.st_mode & 07777;
        break;
    }
    open_temporary(file);
}

void write_safe_file(safe_file& file, const char* data, std::size_t size) {
    file.written += size;
    while (size > 0) {
        const ssize_t n = file.files->write(file.fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_write(file, errno);
        }
        if (n == 0) {
            fail_write(file, EIO);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    start_write_back(file);
}

void commit_safe_file(safe_file& file) {
    const file_system& files = *file.files;
    if (file.temporary.empty()) {
        const int fd = file.fd;
        file.fd = -1;
        if (files.close(fd) != 0 && errno != EINTR) {
            fail_write(file, errno);
        }
        return;
    }
    if (file.keep_owner) {
        struct stat st {};
        if (files.stat(file.fd, &st) != 0) {
            fail_write(file, errno);
        }
        // Only a privileged user may give the file away; others keep the new
        // owner and group.
        if ((st.st_uid != file.owner || st.st_gid != file.group) &&
            files.change_owner(file.fd, file.owner, file.group) != 0 && errno != EPERM &&
            errno != EINVAL) {
            fail_write(file, errno);
        }
        if (files.change_mode(file.fd, static_cast<mode_t>(file.mode)) != 0) {
            fail_write(file, errno);
        }
    }
    // The data reach the disk before the new name can.
    if (files.sync(file.fd) != 0) {
        fail_write(file, errno);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (files.close(fd) != 0 && errno != EINTR) {
        fail_write(file, errno);
    }
    {
        const signals_held held;
        if (files.rename_at(file.directory, file.temporary.c_str(), file.base.c_str()) != 0) {
            fail(file, end_kind::output_not_creatable, "cannot replace output file", errno);
        }
        file.temporary.clear();
        forget_temporary();
    }
    // Make the new name durable too; a file system that cannot sync a
    // directory has nothing to report here.
    files.sync(file.directory);
}

}  // namespace quavlet
