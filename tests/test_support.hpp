// Helpers shared by every test, fuzz target and benchmark: temporary
// directories, whole-file access, and observing how a procedure ended the
// run.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/run_end.hpp"

namespace quavlet::testing {

// Built with AddressSanitizer, which reserves more address space than any
// address-space limit leaves.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

// A size of a test given by the environment variable name: its value when it
// is a whole number of at least 1, else fallback.
inline long size_setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return fallback;
    }
    long value = fallback;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    return error == std::errc{} && value >= 1 ? value : fallback;
}

// How many times larger the cross-checks of the fast paths against the exact
// ones run: QUAVLET_CROSS_CHECK_SCALE, 1 when unset (a long run:
// QUAVLET_CROSS_CHECK_SCALE=100).
inline long cross_check_scale() {
    return size_setting("QUAVLET_CROSS_CHECK_SCALE", 1);
}

// Whether this process runs under valgrind's memory checker, which preloads
// its own libraries into the processes it checks.
inline bool under_memory_checker() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr &&
           std::string_view(preload).find("vgpreload") != std::string_view::npos;
}

// The signals whose default action ends a process and that a process can
// catch, after each of which a run removes its temporary file. Not SIGXFSZ,
// which the program ignores, so that a file-size limit ends the run as a
// failed write with its message.
inline std::vector<int> ending_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGABRT};
#if defined(SIGPOLL)
    signals.push_back(SIGPOLL);
#endif
#if defined(SIGPWR)
    signals.push_back(SIGPWR);
#endif
#if defined(SIGSTKFLT)
    // (A process under the memory checker is not ended by this one's default
    // action: there it cannot be seen to end the run.)
    if (!under_memory_checker()) {
        signals.push_back(SIGSTKFLT);
    }
#endif
    return signals;
}

// The address space this process uses, in bytes: a test that runs out of
// storage on purpose limits a child process to this plus a margin.
inline std::size_t address_space_in_use() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
        std::abort();
    }
    std::fclose(statm);
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A copy of the text in a heap block of exactly its size, so that the
// sanitizers see any reading past its end.
inline std::unique_ptr<char[]> exact_copy(std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size());
    text.copy(copy.get(), text.size());
    return copy;
}

// The user a privileged test runs a program as, to see what an ordinary
// user meets.
inline constexpr uid_t nobody = 65534;

// Takes the user nobody in place of a privileged one; false if that fails.
inline bool drop_privileges() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 &&
                                ::setuid(nobody) == 0 && ::geteuid() != 0);
}

// Text written with "\n" line ends, as the program writes it: CR LF.
inline std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The usage text, as the program shows it for a wrong command line.
inline const std::string usage_text = crlf(
    "\n"
    "Usage: quavlet  infile outfile  pcnt floor [LOC_X|LOC_XZ] [ADD_NOISE|ADD_SD]\n"
    "For 5%, enter 0.05.\n");

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory, removed with everything in it at the end of its scope.
class temp_dir {
  public:
    temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quavlet-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~temp_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The names in a directory: what a run left there.
inline std::set<std::string> entries(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

}  // namespace quavlet::testing

namespace quavlet {

// How gtest shows an ending.
inline void PrintTo(const run_end& e, std::ostream* os) {
    *os << "{kind " << static_cast<int>(e.kind) << ", to_output \"" << e.to_output
        << "\", to_log \"" << e.to_log << "\", to_error \"" << e.to_error << "\"}";
}

}  // namespace quavlet

namespace quavlet::testing {

// What a procedure run in a child process gives: its exit status and the
// text it sends back; nothing when the child could not be set up (the
// procedure returns 125 for that).
struct child_result {
    int status;
    std::string text;
};

template <typename Procedure>
std::optional<child_result> in_child(Procedure procedure) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    // (Not passed on to what the child runs.)
    ::fcntl(channel[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(channel[1], F_SETFD, FD_CLOEXEC);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string text;
        const int status = procedure(text);
        const ssize_t written = ::write(channel[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? status : 124);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int wait_status = 0;
    if (child < 0 || ::waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status) ||
        WEXITSTATUS(wait_status) == 125) {
        return std::nullopt;
    }
    return child_result{WEXITSTATUS(wait_status), text};
}

// How a procedure ended the run: nothing when it returned.
template <typename Procedure>
std::optional<run_end> ending_of(Procedure&& procedure) {
    try {
        procedure();
    } catch (const run_end& end) {
        return end;
    }
    return std::nullopt;
}

}  // namespace quavlet::testing
