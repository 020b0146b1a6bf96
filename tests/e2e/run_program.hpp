// Runs the built program as a child process and collects what it wrote to
// standard output and standard error, and how it ended.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"

namespace quavlet::testing {

// The observation files the end-to-end tests read, and the outputs expected
// of them (see expected/README.md).
inline const std::filesystem::path data_dir =
    std::filesystem::path(QUAVLET_SOURCE_DIR) / "tests/e2e/data";
inline const std::filesystem::path expected_dir =
    std::filesystem::path(QUAVLET_SOURCE_DIR) / "tests/e2e/expected";

struct program_result {
    std::string out;
    std::string err;
    int status;  // exit status, or 128 + signal number

    friend bool operator==(const program_result&, const program_result&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const program_result& r) {
    return os << "{status " << r.status << ", out \"" << r.out << "\", err \"" << r.err << "\"}";
}

struct run_options {
    std::vector<std::string> prefix;  // e.g. a clock-freezing wrapper
    std::filesystem::path directory;  // working directory, if not empty
    long file_size_limit = -1;        // bytes, RLIMIT_FSIZE, if not negative
    long address_space_limit = -1;    // bytes, RLIMIT_AS, if not negative
    bool ignore_sigxfsz = false;      // start the child with SIGXFSZ ignored
    bool ordinary_user = false;       // a privileged test runs the child as nobody
    // What run_program and run_shell start: the built program, or a copy.
    std::string program = QUAVLET_BINARY;
};

// An expected text with every NAME in it replaced by name.
inline std::string named(std::string_view text, const std::string& name) {
    std::string s(text);
    for (std::size_t at = s.find("NAME"); at != std::string::npos;
         at = s.find("NAME", at + name.size())) {
        s.replace(at, 4, name);
    }
    return s;
}

// Runs argv_text (a program and its arguments, looked up in PATH).
inline program_result run_command(std::vector<std::string> argv_text,
                                  const run_options& options = {}) {
    temp_dir capture;
    const std::string out_path = capture / "out";
    const std::string err_path = capture / "err";
    std::vector<char*> argv;
    for (std::string& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::dup2(in, 0) < 0) {
            ::_exit(120);
        }
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
            ::_exit(121);
        }
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(122);
            }
        }
        if (options.address_space_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                               static_cast<rlim_t>(options.address_space_limit)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(123);
            }
        }
        // As a process starts from a login shell: the size limit's signal
        // at its default action (ending the process), unless asked.
        std::signal(SIGXFSZ, options.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
        if (options.ordinary_user && !drop_privileges()) {
            ::_exit(124);
        }
        ::setenv("TZ", "UTC", 1);
        // A sanitized program started through a preloading wrapper such as
        // the clock-freezing one must not insist on loading its runtime first.
        const char* asan = ::getenv("ASAN_OPTIONS");
        const std::string asan_options =
            std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    program_result result;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

// Runs the built program with args, behind options.prefix.
inline program_result run_program(const std::vector<std::string>& args,
                                  const run_options& options = {}) {
    std::vector<std::string> argv_text = options.prefix;
    argv_text.push_back(options.program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    return run_command(std::move(argv_text), options);
}

// Runs a shell script in which $QUAVLET names the program (options.program):
// pipelines.
inline program_result run_shell(const std::string& script, const run_options& options = {}) {
    return run_command({"sh", "-c", "QUAVLET='" + options.program + "'; " + script}, options);
}

// The clock-freezing wrapper: the seed then depends only on this time.
inline std::vector<std::string> frozen_clock(const std::string& when = "2020-01-01 00:00:00") {
    return {"faketime", "-f", when + " x0"};
}

// For a test that runs the program as an ordinary user: copies of the built
// program and of the files its runs read, in a directory of their own that
// every user may search. The clone, its build and its test data may lie in a
// directory only their owner may enter, as one made by mktemp -d is.
class within_reach {
  public:
    explicit within_reach(const std::vector<std::filesystem::path>& files) {
        std::filesystem::permissions(dir_.path(), std::filesystem::perms{0755});
        program_ = copy(QUAVLET_BINARY, std::filesystem::perms{0755});
        for (const std::filesystem::path& file : files) {
            copies_[file.string()] = copy(file, std::filesystem::perms{0644});
        }
    }

    // Options that run the copy of the program as the ordinary user.
    run_options options() const {
        run_options options;
        options.ordinary_user = true;
        options.program = program_;
        return options;
    }

    // The copy of a file given.
    const std::string& operator[](const std::filesystem::path& original) const {
        return copies_.at(original.string());
    }

    // Why the ordinary user may not run the copy of the program or read the
    // copied files, asked of the system as that user (the temporary directory
    // may itself be out of reach), or nothing when it may.
    std::string unreachable() const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!drop_privileges()) {
                ::_exit(1);
            }
            bool reached = ::access(program_.c_str(), X_OK) == 0;
            for (const auto& [original, copy] : copies_) {
                reached = reached && ::access(copy.c_str(), R_OK) == 0;
            }
            ::_exit(reached ? 0 : 2);
        }
        int wait_status = 0;
        ::waitpid(pid, &wait_status, 0);
        if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) == 1) {
            return "cannot run as an ordinary user here";
        }
        if (WEXITSTATUS(wait_status) != 0) {
            return "the ordinary user cannot reach " + dir_.path().string();
        }
        return "";
    }

  private:
    std::string copy(const std::filesystem::path& original, std::filesystem::perms mode) const {
        const std::filesystem::path copy = dir_ / original.filename().string();
        std::filesystem::copy_file(original, copy);
        std::filesystem::permissions(copy, mode);
        return copy.string();
    }

    temp_dir dir_;
    std::string program_;
    std::map<std::string, std::string> copies_;  // by the original's path
};

}  // namespace quavlet::testing
