// Signals sent to the built program while it writes its output: each that
// ends a process and can be caught removes the temporary file and still ends
// the process by that signal; one the caller ignores stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;

const std::string old_output = "the output as it was\n";

// A survey whose output takes a few hundredths of a second to write.
void write_big_survey(const fs::path& path) {
    std::string text = "Large survey\n";
    for (int i = 0; i < 60000; ++i) {
        const int a = i % 97;
        text += std::to_string(a) + " " + std::to_string(a + 1) + " " +
                std::to_string(i % 89 + 100) + " " + std::to_string(i % 89 + 101) + " " +
                std::to_string(i) + ".125 0.5\n";
    }
    testing::write_file(path, text);
}

// Starts the program writing dir/out.dat from dir/in.dat, with the signal
// ignored ignored (as a caller can pass it on; 0 for none), and the signal
// held blocked and already pending (both survive exec; 0 for none), its
// channels thrown away.
pid_t start_writing(const temp_dir& dir, int ignored, int held = 0) {
    const std::string in = (dir / "in.dat").string();
    const std::string out = (dir / "out.dat").string();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // Every signal as a fresh session gives it (a test run in the
        // background has SIGINT and SIGQUIT ignored), but the one to ignore.
        for (int n = 1; n < NSIG; ++n) {
            if (n != SIGKILL && n != SIGSTOP) {
                ::signal(n, n == ignored ? SIG_IGN : SIG_DFL);
            }
        }
        sigset_t blocked;
        sigemptyset(&blocked);
        if (held != 0) {
            sigaddset(&blocked, held);
        }
        ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (held != 0) {
            ::raise(held);
        }
        ::execl(QUAVLET_BINARY, QUAVLET_BINARY, in.c_str(), out.c_str(), "0.05", "0", "LOC_X",
                "ADD_SD", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The name of the temporary file beside out.dat, if there is one.
std::optional<fs::path> temporary_file(const temp_dir& dir) {
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename().string().starts_with(".out.dat.")) {
            return e.path();
        }
    }
    return std::nullopt;
}

// Sends signal_number to a run while its temporary file exists, replacing
// out.dat or making it: the run is stopped once the file is seen, the signal
// sent, the run continued. The wait status of the run, or nothing when it
// finished before it could be stopped with the file in place (then try
// again).
std::optional<int> signal_while_writing(const temp_dir& dir, int signal_number, int ignored,
                                        bool existing = true) {
    fs::remove(dir / "out.dat");
    if (existing) {
        testing::write_file(dir / "out.dat", old_output);
    }
    const pid_t pid = start_writing(dir, ignored);
    int status = 0;
    bool sent = false;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (!temporary_file(dir)) {
            continue;
        }
        ::kill(pid, SIGSTOP);
        if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
            break;  // it ended meanwhile
        }
        sent = temporary_file(dir).has_value();
        if (sent) {
            ::kill(pid, signal_number);
        }
        ::kill(pid, SIGCONT);
        ::waitpid(pid, &status, 0);
        break;
    }
    if (!sent) {
        return std::nullopt;
    }
    return status;
}

constexpr int attempts = 20;

// Each ending signal leaves the old file as it was, or no file where the run
// was making it, and no temporary file.
TEST(Signals, EachEndsTheRunAndLeavesNoTemporaryFile) {
    temp_dir dir;
    write_big_survey(dir / "in.dat");
    for (const bool existing : {true, false}) {
        for (const int signal_number : testing::ending_signals()) {
            SCOPED_TRACE(std::string(::strsignal(signal_number)) +
                         (existing ? ", replacing" : ", making"));
            std::optional<int> status;
            for (int attempt = 0; attempt < attempts && !status; ++attempt) {
                status = signal_while_writing(dir, signal_number, 0, existing);
            }

            ASSERT_TRUE(status) << "the run never stopped while writing";
            ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
            EXPECT_EQ(WTERMSIG(*status), signal_number);
            if (existing) {
                EXPECT_EQ(read_file(dir / "out.dat"), old_output);
                EXPECT_EQ(testing::entries(dir.path()),
                          (std::set<std::string>{"in.dat", "out.dat"}));
            } else {
                EXPECT_EQ(testing::entries(dir.path()), std::set<std::string>{"in.dat"});
            }
        }
    }
    // SIGKILL cannot be caught: its temporary file stays (the target is
    // still intact).
    std::optional<int> killed;
    for (int attempt = 0; attempt < attempts && !killed; ++attempt) {
        killed = signal_while_writing(dir, SIGKILL, 0);
    }
    ASSERT_TRUE(killed);
    EXPECT_TRUE(WIFSIGNALED(*killed) && WTERMSIG(*killed) == SIGKILL);
    EXPECT_EQ(read_file(dir / "out.dat"), old_output);
}

// A signal the caller ignores stays ignored: the run ends as if it had not
// been sent.
TEST(Signals, IgnoredSignalsStayIgnored) {
    temp_dir dir;
    write_big_survey(dir / "in.dat");
    for (const int signal_number : {SIGHUP, SIGTERM, SIGUSR1, SIGPIPE}) {
        SCOPED_TRACE(::strsignal(signal_number));
        std::optional<int> status;
        for (int attempt = 0; attempt < attempts && !status; ++attempt) {
            status = signal_while_writing(dir, signal_number, signal_number);
        }
        ASSERT_TRUE(status) << "the run never stopped while writing";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_NE(read_file(dir / "out.dat"), old_output);
        EXPECT_EQ(testing::entries(dir.path()), (std::set<std::string>{"in.dat", "out.dat"}));
    }
}

// A signal the caller holds blocked stays blocked for the whole run, even one
// already pending when the program starts: the program holds signals back
// while it makes and renames its temporary file and then gives the caller's
// mask back, so the run ends as if the signal had not been sent.
TEST(Signals, BlockedSignalsStayBlocked) {
    temp_dir dir;
    fs::copy_file(testing::data_dir / "common_x.dat", dir / "in.dat");
    int status = 0;
    const pid_t plain = start_writing(dir, 0);
    ASSERT_EQ(::waitpid(plain, &status, 0), plain);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string whole_output = read_file(dir / "out.dat");
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal_number));
        testing::write_file(dir / "out.dat", old_output);
        const pid_t pid = start_writing(dir, 0, signal_number);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(read_file(dir / "out.dat"), whole_output);
        EXPECT_EQ(testing::entries(dir.path()), (std::set<std::string>{"in.dat", "out.dat"}));
    }
}

}  // namespace
}  // namespace quavlet
