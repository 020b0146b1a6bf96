// The output is opened as the shell's ">" opens it: where the system
// protects a FIFO, a file or a link, the program is refused as ">" is, with
// the same reason and with nothing changed; where ">" writes, so does the
// program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::program_result;
using testing::read_file;
using testing::run_command;
using testing::run_options;

const fs::path input = testing::data_dir / "common_x.dat";
const fs::path expected = testing::expected_dir / "common_x.sd.out";

// Another user and group than the one a run is made by.
constexpr uid_t other_user = 4242;
constexpr gid_t other_group = 4343;

std::string in_quotes(const fs::path& path) {
    return "'" + path.string() + "'";
}

void check(bool done, const std::string& what) {
    if (!done) {
        ADD_FAILURE() << what << ": " << std::strerror(errno);
    }
}

void make_directory(const fs::path& path, mode_t mode, uid_t owner = 0, gid_t group = 0) {
    check(::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, group) == 0 &&
              ::chmod(path.c_str(), mode) == 0,
          "making " + path.string());
}

void make_file(const fs::path& path, mode_t mode, uid_t owner, gid_t group) {
    testing::write_file(path, "the file as it was\n");
    check(::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0,
          "making " + path.string());
}

// Another user's FIFO that every user may write.
void make_fifo(const fs::path& path) {
    check(::mkfifo(path.c_str(), 0600) == 0 &&
              ::chown(path.c_str(), other_user, other_group) == 0 &&
              ::chmod(path.c_str(), 0666) == 0,
          "making " + path.string());
}

void make_link(const fs::path& path, const std::string& text, uid_t owner) {
    check(::symlink(text.c_str(), path.c_str()) == 0 &&
              ::lchown(path.c_str(), owner, other_group) == 0,
          "making " + path.string());
}

// Everything under root, by path: kind, mode, owner and group, and the
// content of a file or the text of a link.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) {
            continue;
        }
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                           std::to_string(st.st_gid);
        if (S_ISREG(st.st_mode)) {
            what += " " + read_file(entry.path());
        } else if (S_ISLNK(st.st_mode)) {
            what += " -> " + fs::read_symlink(entry.path()).string();
        }
        tree[entry.path().lexically_relative(root).string()] = what;
    }
    return tree;
}

// A situation set up for one run: the output path, and what another process
// saw of the run, asked once it has ended ("" when nothing watched).
struct situation {
    fs::path path;
    std::function<std::string()> seen = [] { return std::string(); };
    std::string not_here;  // why the situation cannot be set up here
    // Where not empty, the run sees mounted_from mounted again on mounted_on,
    // with links followed or not.
    fs::path mounted_from;
    fs::path mounted_on;
    bool links_followed = true;
};

// A reader of the FIFO at path, opened before the run: it sees what the run
// writes into the FIFO, and a writer never waits for it.
void read_by_the_test(situation& s) {
    const int reader = ::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    check(reader >= 0, "opening the FIFO for reading");
    s.seen = [reader] {
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(reader);
        return "the reader got \"" + got + "\"";
    };
}

// The lease holder's file and the pipe it reports on.
int leased = -1;
int lease_news = -1;

void release_lease(int) {
    ::fcntl(leased, F_SETLEASE, F_UNLCK);
    const ssize_t told = ::write(lease_news, "b", 1);
    (void)told;
}

// A process that holds a read lease on the file at path and gives it up when
// the system tells it that a writer is waiting: "held", then "broken".
void leased_by_another_process(situation& s) {
    int news[2];
    check(::pipe2(news, O_CLOEXEC) == 0, "making a pipe");
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(news[0]);
        lease_news = news[1];
        struct sigaction on_break {};
        on_break.sa_handler = release_lease;
        ::sigaction(SIGIO, &on_break, nullptr);
        leased = ::open(s.path.c_str(), O_RDONLY);
        if (leased < 0 || ::fcntl(leased, F_SETLEASE, F_RDLCK) != 0) {
            ::_exit(1);
        }
        if (::write(lease_news, "h", 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(news[1]);
    char held = 0;
    if (holder < 0 || ::read(news[0], &held, 1) != 1 || held != 'h') {
        s.not_here = "no read lease can be taken here";
    }
    s.seen = [holder, news] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        char told = 0;
        const bool broken = ::read(news[0], &told, 1) == 1 && told == 'b';
        ::close(news[0]);
        return broken ? std::string("the lease was broken") : std::string("the lease was held");
    };
}

// Runs argv with options inside a mount namespace of its own, in which the
// mount of situation s is made; nothing where it cannot be made.
std::optional<program_result> run_mounted(const situation& s, std::vector<std::string> argv,
                                          const run_options& options) {
#if defined(__linux__) && defined(MS_NOSYMFOLLOW)
    const auto ran = testing::in_child([&](std::string& text) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(s.mounted_from.c_str(), s.mounted_on.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            (!s.links_followed && ::mount(nullptr, s.mounted_on.c_str(), nullptr,
                                          MS_REMOUNT | MS_BIND | MS_NOSYMFOLLOW, nullptr) != 0)) {
            return 125;
        }
        // The status, the size of the standard output, then both streams.
        const program_result got = run_command(std::move(argv), options);
        text = std::to_string(got.status) + "\n" + std::to_string(got.out.size()) + "\n" + got.out +
               got.err;
        return 0;
    });
    if (!ran || ran->status != 0) {
        return std::nullopt;
    }
    const std::string& text = ran->text;
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t out_size = std::stoul(text.substr(first + 1, second - first - 1));
    program_result got;
    got.status = std::stoi(text.substr(0, first));
    got.out = text.substr(second + 1, out_size);
    got.err = text.substr(second + 1 + out_size);
    return got;
#else
    (void)s;
    (void)argv;
    (void)options;
    return std::nullopt;
#endif
}

// The value of the system's protection fs.NAME, -1 where it cannot be read.
int protection(const std::string& name) {
    const std::string text = read_file("/proc/sys/fs/" + name);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// For each situation, `cat E > P` and the program writing P, each as the
// same user on a fresh copy of the situation, end the same way: both write
// P (the same bytes), or both are refused with the same reason and change
// nothing, not even what another process watching the file saw.
TEST(OutputLikeShell, TheOutputOpenBehavesLikeTheShellsRedirection) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged test can give files to other users";
    }
    const testing::within_reach copies({input, expected});
    if (const std::string why = copies.unreachable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    struct row {
        const char* what;
        // The protection the situation is about, fs.NAME, at this level or
        // above (0: the protection off); none for nullptr.
        const char* needs;
        int level;
        bool as_nobody;  // else as root
        int refused;     // the errno ">" is refused with; 0 where it writes
        std::function<void(const fs::path& root, situation& s)> set_up;
    };
    const auto sticky = [](const fs::path& root, mode_t mode) {
        make_directory(root / "pub", mode);
        return root / "pub";
    };
    const auto vault = [](const fs::path& root) {
        make_directory(root / "vault", 0755);
        make_file(root / "vault" / "kept.dat", 0644, 0, 0);
    };
    const row rows[] = {
        {"another user's FIFO in a world-writable sticky directory", "protected_fifos", 1, true,
         EACCES,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01777) / "out.dat";
             make_fifo(s.path);
             read_by_the_test(s);
         }},
        {"another user's FIFO in a group-writable sticky directory", "protected_fifos", 2, true,
         EACCES,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01775) / "out.dat";
             make_fifo(s.path);
             read_by_the_test(s);
         }},
        {"another user's file in a world-writable sticky directory", "protected_regular", 1, true,
         EACCES,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01777) / "out.dat";
             make_file(s.path, 0666, other_user, other_group);
         }},
        {"another user's file in a group-writable sticky directory", "protected_regular", 2, true,
         EACCES,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01775) / "out.dat";
             make_file(s.path, 0666, other_user, other_group);
         }},
        {"another user's link to a file, in a world-writable sticky directory",
         "protected_symlinks", 1, false, EACCES,
         [&](const fs::path& root, situation& s) {
             vault(root);
             s.path = sticky(root, 01777) / "out.dat";
             make_link(s.path, "../vault/kept.dat", other_user);
         }},
        {"another user's link to a missing file, in a world-writable sticky directory",
         "protected_symlinks", 1, false, EACCES,
         [&](const fs::path& root, situation& s) {
             vault(root);
             s.path = sticky(root, 01777) / "out.dat";
             make_link(s.path, "../vault/planted.dat", other_user);
         }},
        {"another user's link to standard error, in a world-writable sticky directory",
         "protected_symlinks", 1, false, EACCES,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01777) / "out.dat";
             make_link(s.path, "/dev/stderr", other_user);
         }},
        {"another user's link to a descriptor's entry in /proc, in a world-writable sticky "
         "directory",
         "protected_symlinks", 1, false, EACCES,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01777) / "out.dat";
             make_link(s.path, "/proc/self/fd/1", other_user);
         }},
        {"another user's link as a directory on the way, in a world-writable sticky directory",
         "protected_symlinks", 1, true, 0,
         [&](const fs::path& root, situation& s) {
             make_directory(root / "shared", 0755, testing::nobody, testing::nobody);
             make_file(root / "shared" / "out.dat", 0644, testing::nobody, testing::nobody);
             make_link(sticky(root, 01777) / "mdir", "../shared", other_user);
             s.path = root / "pub" / "mdir" / "out.dat";
         }},
        {"a link to standard error where links are not followed", nullptr, 0, false, ELOOP,
         [&](const fs::path& root, situation& s) {
             make_directory(root / "real", 0755);
             make_directory(root / "over", 0755);
             make_link(root / "real" / "out.dat", "/dev/stderr", 0);
             s.path = root / "over" / "out.dat";
             s.mounted_from = root / "real";
             s.mounted_on = root / "over";
             s.links_followed = false;
         }},
        {"a link to a file elsewhere where links are not followed", nullptr, 0, false, ELOOP,
         [&](const fs::path& root, situation& s) {
             vault(root);
             make_directory(root / "real", 0755);
             make_directory(root / "over", 0755);
             make_link(root / "real" / "out.dat", "../vault/kept.dat", 0);
             s.path = root / "over" / "out.dat";
             s.mounted_from = root / "real";
             s.mounted_on = root / "over";
             s.links_followed = false;
         }},
        {"a file mounted on another file, as containers are given theirs", nullptr, 0, false, 0,
         [&](const fs::path& root, situation& s) {
             make_file(root / "given.dat", 0644, 0, 0);
             make_file(root / "out.dat", 0644, 0, 0);
             s.path = root / "out.dat";
             s.mounted_from = root / "given.dat";
             s.mounted_on = s.path;
         }},
        {"a file another process holds a read lease on", nullptr, 0, true, 0,
         [&](const fs::path& root, situation& s) {
             make_directory(root / "mine", 0755, testing::nobody, testing::nobody);
             s.path = root / "mine" / "out.dat";
             make_file(s.path, 0644, testing::nobody, testing::nobody);
             leased_by_another_process(s);
         }},
        {"another user's file that every user may write, in a directory this user may not write",
         nullptr, 0, true, 0,
         [&](const fs::path& root, situation& s) {
             make_directory(root / "locked", 0755);
             s.path = root / "locked" / "out.dat";
             make_file(s.path, 0666, other_user, other_group);
         }},
        {"another user's file that every user may write, in root's world-writable sticky "
         "directory",
         "protected_regular", 0, true, 0,
         [&](const fs::path& root, situation& s) {
             s.path = sticky(root, 01777) / "out.dat";
             make_file(s.path, 0666, other_user, other_group);
         }},
    };
    std::vector<std::string> skipped;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.needs != nullptr) {
            const int level = protection(r.needs);
            if (r.level == 0 ? level != 0 : level < r.level) {
                skipped.push_back(std::string(r.what) + " (fs." + r.needs + " is " +
                                  std::to_string(level) + " here)");
                continue;
            }
        }
        run_options options = copies.options();
        options.ordinary_user = r.as_nobody;
        struct outcome {
            std::map<std::string, std::string> before, after;
            program_result run;
            std::string seen;
            fs::path path;
        };
        testing::temp_dir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        std::string not_here;
        // The shell's run or the program's, on a fresh copy of the situation.
        const auto run = [&](bool by_shell) {
            outcome o;
            const fs::path root = dir / (by_shell ? "shell" : "program");
            make_directory(root, 0755);
            situation s;
            r.set_up(root, s);
            o.path = s.path;
            o.before = tree_of(root);
            std::vector<std::string> argv = {
                "sh", "-c", "cat " + in_quotes(copies[expected]) + " > " + in_quotes(s.path)};
            if (!by_shell) {
                argv = {options.program, copies[input], s.path.string(), "0.1",
                        "0.001",         "LOC_X",       "ADD_SD"};
            }
            if (!s.not_here.empty()) {
                not_here = s.not_here;
            } else if (s.mounted_on.empty()) {
                o.run = run_command(argv, options);
            } else if (const auto got = run_mounted(s, argv, options)) {
                o.run = *got;
            } else {
                not_here = "no such mount can be made here";
            }
            o.seen = s.seen();
            o.after = tree_of(root);
            return o;
        };
        const outcome shell = run(true);
        const outcome program = run(false);
        if (program.run.err.starts_with("valgrind:") || shell.run.err.starts_with("valgrind:")) {
            not_here = "under a memory checker the user taken cannot write the checker's log";
        }
        if (!not_here.empty()) {
            skipped.push_back(std::string(r.what) + " (" + not_here + ")");
            continue;
        }
        if (r.refused == 0) {
            EXPECT_EQ(shell.run, (program_result{"", "", 0}));
            EXPECT_EQ(program.run, (program_result{"", "", 0}));
            EXPECT_NE(shell.after, shell.before);
        } else {
            const std::string reason = std::strerror(r.refused);
            EXPECT_NE(shell.run.status, 0);
            EXPECT_TRUE(shell.run.err.ends_with(": " + reason + "\n")) << shell.run.err;
            EXPECT_EQ(program.run,
                      (program_result{"",
                                      testing::crlf("quavlet: cannot create output file: " +
                                                    program.path.string() + ": " + reason + "\n"),
                                      73}));
            EXPECT_EQ(shell.after, shell.before);
            EXPECT_EQ(program.after, program.before);
        }
        EXPECT_EQ(program.after, shell.after);
        EXPECT_EQ(program.seen, shell.seen);
    }
    // Rows that need what this machine does not have are said, not hidden;
    // the test is skipped only where none could run.
    std::string list;
    for (const std::string& s : skipped) {
        list += "\n  " + s;
    }
    if (skipped.size() == std::size(rows)) {
        GTEST_SKIP() << "no situation can be set up here:" << list;
    }
    if (!skipped.empty()) {
        std::cout << skipped.size() << " of " << std::size(rows)
                  << " situations cannot be set up here:" << list << "\n";
    }
}

}  // namespace
}  // namespace quavlet
