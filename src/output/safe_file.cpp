#include "output/safe_file.hpp"

#include <fcntl.h>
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

// The text of a symbolic link; false with errno set when it cannot be read.
bool read_link(const std::string& path, std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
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
// process is interrupted by a signal before it has been renamed.
char interrupted_temporary[PATH_MAX];
volatile std::sig_atomic_t have_interrupted_temporary = 0;

extern "C" void remove_temporary_and_die(int signal_number) {
    if (have_interrupted_temporary != 0) {
        ::unlink(interrupted_temporary);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void install_interrupt_cleanup() {
    static const bool installed = [] {
        for (const int signal_number : interrupting_signals) {
            struct sigaction action {};
            action.sa_handler = remove_temporary_and_die;
            sigemptyset(&action.sa_mask);
            struct sigaction previous {};
            // A signal the caller chose to ignore stays ignored.
            if (::sigaction(signal_number, nullptr, &previous) == 0 &&
                previous.sa_handler != SIG_IGN) {
                ::sigaction(signal_number, &action, nullptr);
            }
        }
        return true;
    }();
    (void)installed;
}

// Holds back the interrupting signals for its lifetime, so that a temporary
// file is never created without being remembered for removal.
struct interrupts_held {
    sigset_t previous{};
    interrupts_held() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : interrupting_signals) {
            sigaddset(&held, signal_number);
        }
        ::sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~interrupts_held() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;
};

void remember_temporary(const std::string& path) {
    have_interrupted_temporary = 0;
    if (path.size() < sizeof interrupted_temporary) {
        std::memcpy(interrupted_temporary, path.c_str(), path.size() + 1);
        have_interrupted_temporary = 1;
    }
}

void forget_temporary() {
    have_interrupted_temporary = 0;
}

void open_temporary(safe_file& file) {
    std::string prefix(directory_prefix(file.target));
    prefix += '.';
    prefix += base_name(file.target).substr(0, max_kept_name);
    prefix += '.';
    // A new file gets what a plain create gives (umask, default ACL); a
    // replacement stays private until it gets the old file's mode.
    const mode_t create_mode = file.keep_owner ? 0600 : 0666;
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        std::string path = prefix + name_suffix();
        install_interrupt_cleanup();
        const interrupts_held held;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd >= 0) {
            file.fd = fd;
            file.temporary = std::move(path);
            remember_temporary(file.temporary);
            return;
        }
        if (errno != EEXIST) {
            fail_create(file, errno);
        }
    }
    fail_create(file, EEXIST);
}

// Starts the write-back to disk of the temporary file's last few megabytes,
// without waiting for it, so that writing the rest overlaps with the disk.
// Advice only: where the system cannot, the flush at the end does it all.
void start_write_back(safe_file& file) {
#if defined(SYNC_FILE_RANGE_WRITE)
    constexpr std::uint64_t step = std::uint64_t{8} << 20;
    if (file.temporary.empty() || file.written - file.flushing < step) {
        return;
    }
    ::sync_file_range(file.fd, static_cast<off_t>(file.flushing),
                      static_cast<off_t>(file.written - file.flushing), SYNC_FILE_RANGE_WRITE);
    file.flushing = file.written;
#else
    (void)file;
#endif
}

// Opens a target that is not a regular file for writing it directly.
void open_in_place(safe_file& file) {
    const int fd = ::open(file.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail_create(file, errno);
    }
    file.fd = fd;
}

}  // namespace

safe_file::~safe_file() {
    if (fd >= 0) {
        ::close(fd);
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        forget_temporary();
    }
}

void open_safe_file(safe_file& file, std::string_view name) {
    file.name = name;
    file.target = name;
    if (name.empty()) {
        fail_create(file, ENOENT);
    }
    if (name == "-") {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            fail_create(file, errno);
        }
        file.fd = fd;
        return;
    }
    // What the name finally leads to, as the system follows it: a target that
    // is not a regular file (a terminal, a FIFO, /dev/null, or /dev/stdout
    // leading to a pipe) is written in place.
    struct stat final_target {};
    if (::stat(file.target.c_str(), &final_target) == 0 && !S_ISREG(final_target.st_mode) &&
        !S_ISDIR(final_target.st_mode)) {
        open_in_place(file);
        return;
    }
    // Follow the chain of links to the file that is to be replaced; the chain
    // may end at a name that does not exist yet.
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(file.target.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                fail_create(file, errno);
            }
            break;  // a new file
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops == max_link_hops) {
                fail_create(file, ELOOP);
            }
            std::string link;
            if (!read_link(file.target, link)) {
                fail_create(file, errno);
            }
            if (link.empty() || link.front() != '/') {
                link.insert(0, directory_prefix(file.target));
            }
            file.target = std::move(link);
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
        file.keep_owner = true;
        file.owner = st.st_uid;
        file.group = st.st_gid;
        file.mode = st.st_mode & 07777;
        break;
    }
    if (base_name(file.target).empty()) {
        fail_create(file, EISDIR);  // "dir/" names a directory
    }
    open_temporary(file);
}

void write_safe_file(safe_file& file, const char* data, std::size_t size) {
    file.written += size;
    while (size > 0) {
        const ssize_t n = ::write(file.fd, data, size);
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
    if (file.temporary.empty()) {
        const int fd = file.fd;
        file.fd = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            fail_write(file, errno);
        }
        return;
    }
    if (file.keep_owner) {
        struct stat st {};
        if (::fstat(file.fd, &st) != 0) {
            fail_write(file, errno);
        }
        // Only a privileged user may give the file away; others keep the new
        // owner and group.
        if ((st.st_uid != file.owner || st.st_gid != file.group) &&
            ::fchown(file.fd, file.owner, file.group) != 0 && errno != EPERM && errno != EINVAL) {
            fail_write(file, errno);
        }
        if (::fchmod(file.fd, static_cast<mode_t>(file.mode)) != 0) {
            fail_write(file, errno);
        }
    }
    if (::fsync(file.fd) != 0) {
        fail_write(file, errno);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail_write(file, errno);
    }
    if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        fail(file, end_kind::output_not_creatable, "cannot replace output file", errno);
    }
    file.temporary.clear();
    forget_temporary();
    // Make the new name durable too; a file system that cannot sync a
    // directory has nothing to report here.
    std::string directory(directory_prefix(file.target));
    if (directory.empty()) {
        directory = ".";
    }
    const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

}  // namespace quavlet
