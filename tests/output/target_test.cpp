// Where the output goes, as the one open of the system decides: descriptors
// the caller gave are written through whatever path names them, links are
// followed by the system and kept, targets that are not regular files are
// written directly, what the system refuses is refused with its reason, and
// a file the run made and could not complete is not left behind.
#include "output/target.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<linux/seccomp.h>) && __has_include(<linux/filter.h>) && \
    __has_include(<sys/prctl.h>)
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#define QUAVLET_TEST_SECCOMP 1
#endif

#if defined(__linux__) && __has_include(<linux/loop.h>)
#include <linux/loop.h>
#include <sys/ioctl.h>
#define QUAVLET_TEST_LOOP_DEVICE 1
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "system/fault_door.hpp"
#include "text/run_end.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::calls;
using testing::child_ending;
using testing::child_status;
using testing::inode_of;
using testing::new_content;
using testing::nobody;
using testing::old_content;
using testing::plan;
using testing::put;
using testing::read_file;
using testing::report_of;
using testing::write_file;
using Target = testing::writer_fixture;

std::string refusal(const std::string& name, std::string_view reason) {
    return "quavlet: cannot create output file: " + name + ": " + std::string(reason);
}

// A path that names a descriptor the process holds, directly or through
// links, is written through it: appended where it appends, nothing created,
// truncated or renamed, whatever file it is open on, a deleted one included,
// whatever digits its number has. (What a shell gives, its offsets and
// appending, is seen by the tests of the built program.)
TEST_F(Target, DescriptorsAreWrittenThrough) {
    const fs::path log = dir / "log.dat";
    write_file(log, "PREVIOUS\r\n");
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    const std::string number = std::to_string(appending);
    fs::create_symlink("/dev/fd/" + number, dir / "to_dev_fd");
    fs::create_symlink("/proc/self/fd/" + number, dir / "to_proc");
    fs::create_symlink("to_proc", dir / "to_link");
    std::vector<std::string> names = {"/dev/fd/" + number, (dir / "to_dev_fd").string(),
                                      "/dev//fd/" + number};
#if defined(__linux__)
    names.insert(names.end(), {"/proc/self/fd/" + number,
                               "/proc/" + std::to_string(::getpid()) + "/fd/" + number,
                               (dir / "to_proc").string(), (dir / "to_link").string()});
#endif
    // Numbers with a 9 among their digits, where they are free here.
    std::vector<int> nines;
    for (const int n : {9, 19, 90, 99, 109}) {
        if (::fcntl(n, F_GETFD) == -1 && ::dup2(appending, n) == n) {
            nines.push_back(n);
            names.push_back("/dev/fd/" + std::to_string(n));
            names.push_back("/proc/self/fd/" + std::to_string(n));
        }
    }
    EXPECT_FALSE(nines.empty());
    std::string expected = "PREVIOUS\r\n";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(report_of(put(name)), "");
        expected += new_content;
        EXPECT_EQ(read_file(log), expected);
        EXPECT_EQ(entries(), (std::set<std::string>{"log.dat", "to_dev_fd", "to_proc", "to_link"}));
    }
    for (const int n : nines) {
        ::close(n);
    }
    ::close(appending);

    // A file deleted while open: written, and nothing appears in its place.
    const int deleted = ::open((dir / "gone.dat").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(deleted, 0);
    fs::remove(dir / "gone.dat");
    EXPECT_EQ(report_of(put("/dev/fd/" + std::to_string(deleted))), "");
    std::string got(new_content.size() + 1, '\0');
    EXPECT_EQ(::pread(deleted, got.data(), got.size(), 0),
              static_cast<ssize_t>(new_content.size()));
    got.pop_back();
    EXPECT_EQ(got, new_content);
    ::close(deleted);
    EXPECT_EQ(entries(), (std::set<std::string>{"log.dat", "to_dev_fd", "to_proc", "to_link"}));
}

// A descriptor that the program opened for itself (as every descriptor it
// opens, close-on-exec) is not one the caller gave: naming it is refused,
// even where the system would open its file again. A number that is not open
// names nothing, as the system says. No file of that name is made.
TEST_F(Target, DescriptorsNotGivenAreRefused) {
    const fs::path own_file = dir / "own.dat";
    write_file(own_file, old_content);
    const int own = ::open(own_file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    const int closed = ::dup(own);
    ASSERT_GE(closed, 0);
    ::close(closed);
    for (const auto& [number, reason] :
         {std::pair{own, "Bad file descriptor"}, std::pair{closed, "No such file or directory"}}) {
        const std::string name = "/dev/fd/" + std::to_string(number);
        SCOPED_TRACE(name);
        EXPECT_EQ(report_of(put(name)), refusal(name, reason));
    }
    ::close(own);
    EXPECT_EQ(read_file(own_file), old_content);
    EXPECT_EQ(entries(), std::set<std::string>{"own.dat"});
}

#if defined(__linux__)
// Only this process's own descriptor directory names its descriptors: a
// process directory such as /proc/1 is a directory, and another process's
// /proc/PID/fd/N is the file that process has open, even where this process
// has a descriptor N of its own.
TEST_F(Target, OtherProcessesDescriptorsAreNotOurs) {
    EXPECT_EQ(report_of(put("/proc/1")), refusal("/proc/1", "Is a directory"));
    EXPECT_EQ(calls("duplicate"), 0);

    write_file(dir / "ours.dat", old_content);
    write_file(dir / "theirs.dat", old_content);
    const int ours = ::open((dir / "ours.dat").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(ours, 0);
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The same number, on another file.
        const int theirs = ::open((dir / "theirs.dat").c_str(), O_WRONLY);
        ::dup2(theirs, ours);
        ::close(hold[1]);
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1) {
            ::_exit(1);
        }
        const ssize_t done = ::read(hold[0], &c, 1);  // until the test is done
        ::_exit(done == 0 ? 0 : 1);
    }
    ::close(hold[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::string name = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(ours);
    EXPECT_EQ(report_of(put(name)), "");
    ::close(hold[1]);
    ::close(ready[0]);
    ::close(ready[1]);
    ::waitpid(child, nullptr, 0);
    ::close(ours);
    EXPECT_EQ(read_file(dir / "ours.dat"), old_content);
    EXPECT_EQ(read_file(dir / "theirs.dat"), new_content);
    EXPECT_EQ(entries(), (std::set<std::string>{"ours.dat", "theirs.dat"}));
}
#endif

// A link is followed to the file it names, which is replaced or made, and
// the link stays; however long its text, and through as many links as the
// system follows (40).
TEST_F(Target, LinksAreFollowedAndKept) {
    fs::create_directory(dir / "data");
    write_file(dir / "data" / "survey.dat", old_content);
    fs::create_symlink("data/survey.dat", dir / "link1");
    fs::create_symlink("link1", dir / "link2");
    fs::create_symlink("data/new.dat", dir / "dangling");
    std::string long_text;
    while (long_text.size() < 300) {
        long_text += "./";
    }
    long_text += "data/long.dat";
    fs::create_symlink(long_text, dir / "long");
    write_file(dir / "data" / "long.dat", old_content);
    fs::create_directory(dir / "chain");
    fs::create_symlink("../data/chained.dat", dir / "chain" / "1");
    for (int k = 2; k <= 40; ++k) {
        fs::create_symlink(std::to_string(k - 1), dir / "chain" / std::to_string(k));
    }
    write_file(dir / "data" / "chained.dat", old_content);

    for (const char* name : {"link2", "dangling", "long", "chain/40"}) {
        SCOPED_TRACE(name);
        const fs::path followed = fs::weakly_canonical(dir / name);
        const ino_t was = inode_of(followed);
        EXPECT_EQ(report_of(put((dir / name).string())), "");
        EXPECT_EQ(read_file(followed), new_content);
        if (was != 0) {
            EXPECT_NE(inode_of(followed), was) << "written in place, not replaced";
        }
    }
    EXPECT_EQ(fs::read_symlink(dir / "link2"), "link1");
    EXPECT_EQ(fs::read_symlink(dir / "link1"), "data/survey.dat");
    EXPECT_EQ(fs::read_symlink(dir / "dangling"), "data/new.dat");
    EXPECT_EQ(fs::read_symlink(dir / "long"), long_text);
    EXPECT_EQ(fs::read_symlink(dir / "chain" / "40"), "39");
    EXPECT_EQ(entries(),
              (std::set<std::string>{"data", "link1", "link2", "dangling", "long", "chain"}));
    EXPECT_EQ(testing::entries(dir / "data"),
              (std::set<std::string>{"survey.dat", "new.dat", "long.dat", "chained.dat"}));
}

// A name as long as a file system allows (255 bytes), made and replaced:
// the temporary file's name beside it keeps within the limit.
TEST_F(Target, LongestLastName) {
    const fs::path out = dir / std::string(255, 'n');
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "replaced" : "made");
        const ino_t was = inode_of(out);
        EXPECT_EQ(report_of(put(out.string())), "");
        EXPECT_EQ(read_file(out), new_content);
        if (exists) {
            EXPECT_NE(inode_of(out), was) << "written in place, not replaced";
        }
        EXPECT_EQ(entries(), std::set<std::string>{out.filename().string()});
        write_file(out, old_content);
    }
}

TEST_F(Target, OutputThatCannotBeCreated) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    struct refused {
        std::string name;
        const char* reason;
    };
    const refused names[] = {
        {(dir / "missing/out.dat").string(), "No such file or directory"},
        {(dir / "sub").string(), "Is a directory"},
        {(dir / "sub/").string(), "Is a directory"},
        {(dir / "nothing/").string(), "Is a directory"},
        {(dir / "loop_a").string(), "Too many levels of symbolic links"},
        {"", "No such file or directory"},
#if defined(__linux__)
        // A directory in which the system makes no file: its own reason.
        {"/proc/sys/kernel/quavlet-no-such-setting", "No such file or directory"},
#endif
    };
    for (const refused& r : names) {
        SCOPED_TRACE(r.name);
        const auto end = put(r.name);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, end_kind::output_not_creatable);
        EXPECT_EQ(end->to_error, refusal(r.name, r.reason));
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"sub", "loop_a", "loop_b"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

// Whether a file may be written is asked of the system by opening it, as the
// shell's ">" does, and what it refuses is refused with its reason: a link it
// will not follow or a file this user may not write (EACCES), an immutable
// file (EPERM), a read-only mount (EROFS), a running program (ETXTBSY); a new
// file where none may be made. A path that names a descriptor is refused as
// well when the system refuses the path, even where the descriptor is open.
// Nothing is made, nothing written, no descriptor left open.
TEST_F(Target, WhatTheSystemRefusesIsRefused) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);
    fs::create_symlink("/dev/fd/" + std::to_string(pipe_ends[1]), dir / "to_pipe");
    struct refusal_case {
        const char* name;
        std::vector<const char*> refusing;  // the opens refused, every time
        int error;
        bool exists;
    };
    const refusal_case cases[] = {
        {"out.dat", {"open target"}, EACCES, true},
        {"out.dat", {"open new target", "open target"}, EACCES, false},
        {"out.dat", {"open target"}, EPERM, true},
        {"out.dat", {"open target"}, EROFS, true},
        {"out.dat", {"open target"}, ETXTBSY, true},
        {"to_pipe", {"open target", "open target path"}, EACCES, true},
        {"to_pipe", {"open target"}, ENOENT, true},
    };
    for (const refusal_case& c : cases) {
        const fs::path out = dir / c.name;
        SCOPED_TRACE(std::string(c.name) + ": " + std::strerror(c.error));
        const bool file = c.exists && c.name == std::string_view("out.dat");
        fs::remove(dir / "out.dat");
        if (file) {
            write_file(out, old_content);
        }
        plan = testing::door_plan{};
        for (const char* call : c.refusing) {
            plan.fail_always[call] = c.error;
        }
        EXPECT_EQ(report_of(put(out.string())), refusal(out.string(), std::strerror(c.error)));
        EXPECT_EQ(calls("open temporary"), 0);
        if (file) {
            EXPECT_EQ(read_file(out), old_content);
        }
        EXPECT_EQ(entries(), file ? (std::set<std::string>{"out.dat", "to_pipe"})
                                  : (std::set<std::string>{"to_pipe"}));
        EXPECT_EQ(plan.roles.size(), 3U) << "a descriptor left open";
    }
    char got = 0;
    EXPECT_EQ(::read(pipe_ends[0], &got, 1), -1) << "written through a refused path";
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// A file the run made and could not complete is removed only by its name in
// the directory where the run found it: where it was not found there (moved
// away meanwhile), nothing is removed by the path, whose directories another
// may swap between a check and the removal.
TEST_F(Target, AFileMadeIsRemovedOnlyWhereItWasFound) {
    fs::create_directory(dir / "work");
    fs::create_directory(dir / "elsewhere");
    write_file(dir / "elsewhere" / "out.dat", old_content);
    const fs::path out = dir / "work" / "out.dat";
    plan.before = [&, moved = false](const std::string& call, const std::string& path) mutable {
        if (call == "stat name" && path == "out.dat" && !moved) {
            moved = true;  // looked for by the run: gone
            fs::rename(out, dir / "work" / "away.dat");
        } else if (call == "stat name" && path == out.string()) {
            fs::rename(dir / "work" / "away.dat", out);  // checked by its path: back
        } else if (call == "unlink" && path == out.string()) {
            fs::rename(dir / "work", dir / "moved");  // removed by its path: elsewhere
            fs::create_directory_symlink("elsewhere", dir / "work");
        }
    };
    plan.fail_once["write new target"] = ENOSPC;
    EXPECT_EQ(report_of(put(out.string())),
              "quavlet: cannot write output file: " + out.string() + ": No space left on device");
    EXPECT_EQ(read_file(dir / "elsewhere" / "out.dat"), old_content);
    EXPECT_EQ(calls("unlink"), 0);
}

// A descriptor the caller gave, on a file this user could not open itself
// (the system refuses to open the path for writing but resolves it): written
// through, as it is.
TEST_F(Target, AGivenDescriptorOfAFileNotOpenable) {
    const fs::path log = dir / "log.dat";
    write_file(log, "PREVIOUS\r\n");
    const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    plan.fail_always["open target"] = EACCES;
    const std::string name = "/dev/fd/" + std::to_string(appending);
    EXPECT_EQ(report_of(put(name)), "");
    ::close(appending);
    EXPECT_EQ(read_file(log), "PREVIOUS\r\n" + new_content);
    EXPECT_EQ(entries(), std::set<std::string>{"log.dat"});
}

// The file of a program that is running may not be opened for writing: it
// is not replaced either.
TEST_F(Target, ARunningProgramIsNotReplaced) {
    if (testing::under_memory_checker()) {
        GTEST_SKIP() << "a memory checker runs every program as its own";
    }
    const fs::path program = dir / "program";
    fs::copy_file("/bin/sleep", program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string before = read_file(program);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), "program", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the child runs the program (a memory checker runs its own).
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    bool running = false;
    for (int poll = 0; poll < 5000 && !running; ++poll) {
        std::error_code error;
        running = fs::read_symlink(exe, error) == program;
        if (!running) {
            ::usleep(1000);
        }
    }
    const std::optional<run_end> end = running ? put(program.string()) : std::nullopt;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!running) {
        GTEST_SKIP() << "the program was never seen running";
    }
    EXPECT_EQ(report_of(end), refusal(program.string(), "Text file busy"));
    EXPECT_TRUE(read_file(program) == before);
    EXPECT_EQ(entries(), std::set<std::string>{"program"});
}

// A file that a plain open could not write is not replaced either, however
// it is reached; a privileged user may. The report names the file.
TEST_F(Target, WriteProtectedFileIsNotReplaced) {
    const fs::path out = dir / "out.dat";
    const fs::path link = dir / "link";
    fs::create_symlink("out.dat", link);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    }
    for (const fs::path& name : {out, link}) {
        SCOPED_TRACE(name.filename());
        write_file(out, "protected\r\n");
        ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(out.c_str(), nobody, nobody), 0);
        }
        const auto refused = testing::as_ordinary_user(
            [&](std::string& report) { return child_ending(put(name.string()), report); });
        if (!refused) {
            GTEST_SKIP() << "cannot run as an ordinary user here";
        }
        EXPECT_EQ(refused->status, child_status(end_kind::output_not_creatable));
        EXPECT_EQ(refused->text, refusal(name.string(), "Permission denied"));
        EXPECT_EQ(read_file(out), "protected\r\n");
        EXPECT_EQ(entries(), (std::set<std::string>{"out.dat", "link"}));
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(report_of(put(link.string())), "");
        EXPECT_EQ(read_file(out), new_content);
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444U);
    }
}

// A directory that may be searched and written but not read, as an ordinary
// user: a file is made and replaced in it all the same.
TEST_F(Target, DirectoryThatCannotBeRead) {
    const fs::path hidden = dir / "hidden";
    const fs::path out = hidden / "out.dat";
    fs::create_directory(hidden);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(hidden.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    ASSERT_EQ(::chmod(hidden.c_str(), 0300), 0);
    ino_t made = 0;
    for (const char* round : {"made", "replaced"}) {
        SCOPED_TRACE(round);
        const auto written = testing::as_ordinary_user(
            [&](std::string& report) { return child_ending(put(out.string()), report); });
        if (!written) {
            ::chmod(hidden.c_str(), 0755);
            GTEST_SKIP() << "cannot run as an ordinary user here";
        }
        EXPECT_EQ(written->status, 0) << written->text;
        if (made == 0) {
            made = inode_of(out);
        } else {
            EXPECT_NE(inode_of(out), made) << "written in place, not replaced";
        }
    }
    ::chmod(hidden.c_str(), 0755);
    EXPECT_EQ(read_file(out), new_content);
    EXPECT_EQ(testing::entries(hidden), std::set<std::string>{"out.dat"});
}

#if defined(QUAVLET_TEST_LOOP_DEVICE)
// A block device of the test's own, where a privileged user can bind a loop
// device: its node in the test directory, its blocks a file beside it.
class loop_device {
  public:
    loop_device(const fs::path& node, const fs::path& backing) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        write_file(backing, std::string(4096, '\0'));
        const int file = ::open(backing.c_str(), O_RDWR | O_CLOEXEC);
        constexpr unsigned loop_major = 7;
        for (int attempt = 0; attempt < 8 && control >= 0 && file >= 0 && fd_ < 0; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0 || ::mknod(node.c_str(), S_IFBLK | 0600,
                                      makedev(loop_major, static_cast<unsigned>(number))) != 0) {
                break;
            }
            fd_ = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
            if (fd_ >= 0 && ::ioctl(fd_, LOOP_SET_FD, file) != 0) {  // bound by another meanwhile
                ::close(fd_);
                fd_ = -1;
            }
            // Let go of by the system once nothing has it open, however the
            // test ends.
            loop_info64 info{};
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (fd_ >= 0 && ::ioctl(fd_, LOOP_SET_STATUS64, &info) != 0) {
                ::ioctl(fd_, LOOP_CLR_FD, 0);
                ::close(fd_);
                fd_ = -1;
            }
            if (fd_ < 0) {
                ::unlink(node.c_str());
            }
        }
        if (file >= 0) {
            ::close(file);
        }
        if (control >= 0) {
            ::close(control);
        }
    }
    ~loop_device() {
        if (fd_ >= 0) {
            ::ioctl(fd_, LOOP_CLR_FD, 0);
            ::close(fd_);
        }
    }
    loop_device(const loop_device&) = delete;
    loop_device& operator=(const loop_device&) = delete;

    bool bound() const { return fd_ >= 0; }
    // The first size bytes of the device.
    std::string start(std::size_t size) const {
        std::string got(size, '\0');
        const ssize_t n = ::pread(fd_, got.data(), size, 0);
        got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return got;
    }

  private:
    int fd_ = -1;
};
#endif

// A privileged user gets device nodes of its own in the test directory, so
// that a faulty writer could only ever replace those, never the system's;
// anyone else uses the system's, which they cannot replace. A block device
// is written directly too, where one of the test's own can be made.
TEST_F(Target, DevicesAreWrittenDirectly) {
    fs::path null_device = dir / "null";
    fs::path full_device = dir / "full";
    std::set<std::string> expected_entries{"link_to_full"};
    if (::geteuid() == 0) {
        if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            ::mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
        }
        expected_entries.insert({"null", "full"});
    } else {
        null_device = "/dev/null";
        full_device = "/dev/full";
    }
    fs::create_symlink(full_device, dir / "link_to_full");

    EXPECT_EQ(report_of(put(null_device.string())), "");
    struct stat st {};
    ASSERT_EQ(::stat(null_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A full device: the write fails and is reported.
    const auto full = put((dir / "link_to_full").string());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, end_kind::io_failure);
    EXPECT_EQ(full->to_error, "quavlet: cannot write output file: " +
                                  (dir / "link_to_full").string() + ": No space left on device");
    ASSERT_EQ(::stat(full_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(dir / "link_to_full"));
#if defined(QUAVLET_TEST_LOOP_DEVICE)
    if (::geteuid() == 0) {
        const loop_device block(dir / "block", dir / "blocks");
        expected_entries.insert("blocks");
        if (block.bound()) {
            expected_entries.insert("block");
            EXPECT_EQ(report_of(put((dir / "block").string())), "");
            ASSERT_EQ(::lstat((dir / "block").c_str(), &st), 0);
            EXPECT_TRUE(S_ISBLK(st.st_mode));
            EXPECT_EQ(block.start(new_content.size()), new_content);
        }
    }
#endif
    EXPECT_EQ(entries(), expected_entries);
}

// A FIFO is written directly, once it has a reader, as ">" waits for one;
// and whatever the reader's pace: an output larger than the pipe holds, read
// only after a while, comes whole.
TEST_F(Target, FifoIsWrittenDirectly) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string large;
    while (large.size() < 450000) {
        large += "  1.0000000E+01  2.0000000E+01   3.00000E+00   1.50000E-01\r\n";
    }
    std::fflush(nullptr);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::usleep(200000);  // the writer waits for a reader meanwhile
        const int in = ::open(fifo.c_str(), O_RDONLY);
        ::sleep(1);  // the pipe fills meanwhile
        std::string got;
        char buffer[65536];
        for (ssize_t n; in >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        ::_exit(got == large ? 0 : 1);
    }
    const std::string report = report_of(put(fifo.string(), testing::fault_door(), large));
    EXPECT_EQ(report, "");
    if (!report.empty()) {
        ::kill(reader, SIGKILL);  // it may wait for a writer that never came
    }
    int status = -1;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got other bytes";
    EXPECT_EQ(entries(), std::set<std::string>{"pipe"});
}

// Through descriptors and devices, written directly: each call that fails is
// reported, and nothing is touched.
TEST_F(Target, FailingCallsOnTheWayToTheTarget) {
    write_file(dir / "target.dat", old_content);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const std::string through_pipe = "/dev/fd/" + std::to_string(pipe_ends[1]);
    struct fault {
        std::string name;
        const char* call;
        end_kind kind;
    };
    const fault faults[] = {
        {through_pipe, "descriptor flags", end_kind::output_not_creatable},
        {through_pipe, "duplicate", end_kind::output_not_creatable},
        {through_pipe, "write descriptor", end_kind::io_failure},
        {through_pipe, "close descriptor", end_kind::io_failure},
        {"/dev/null", "open target", end_kind::output_not_creatable},
        {"/dev/null", "stat target", end_kind::output_not_creatable},
        {"/dev/null", "write target", end_kind::io_failure},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name + ": " + f.call);
        plan = testing::door_plan{};
        plan.fail_once[f.call] = EIO;
        const std::optional<run_end> end = put(f.name);
        EXPECT_EQ(calls(f.call), 1);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, f.kind);
        EXPECT_EQ(end->to_error,
                  std::string("quavlet: ") +
                      (f.kind == end_kind::io_failure ? "cannot write output file: "
                                                      : "cannot create output file: ") +
                      f.name + ": Input/output error");
        EXPECT_EQ(read_file(dir / "target.dat"), old_content);
        EXPECT_EQ(entries(), std::set<std::string>{"target.dat"});
        EXPECT_EQ(plan.roles.size(), 3U) << "a descriptor left open";
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

#if defined(QUAVLET_TEST_SECCOMP)
// Makes every separate access check of this process (access, faccessat,
// faccessat2) fail with EPERM, as some container filters do.
bool refuse_access_checks() {
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    const long checks[] = {
#if defined(SYS_access)
        SYS_access,
#endif
#if defined(SYS_faccessat2)
        SYS_faccessat2,
#endif
        SYS_faccessat,
    };
    for (const long check : checks) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(check), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the system refuses every separate access check, an existing file is
// replaced all the same: the open decides, nothing else is asked.
TEST_F(Target, NoSeparateAccessCheck) {
    if (testing::under_memory_checker()) {
        GTEST_SKIP() << "a memory checker makes the process's calls itself, filtered or not";
    }
    const fs::path out = dir / "out.dat";
    write_file(out, old_content);
    const auto replaced = testing::in_child([&](std::string& report) {
        if (!refuse_access_checks()) {
            return 125;
        }
        return child_ending(put(out.string(), running_system()), report);
    });
    if (!replaced) {
        GTEST_SKIP() << "no system-call filter can be set here";
    }
    EXPECT_EQ(replaced->status, 0) << replaced->text;
    EXPECT_EQ(read_file(out), new_content);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}
#endif

}  // namespace
}  // namespace quavlet
