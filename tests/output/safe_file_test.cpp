// The safe replacement of the output file, as the writer uses it: a file is
// replaced only once the new one is complete and only if it may be written,
// links are followed and kept, permission bits and owners are kept, targets
// that are not regular files are written directly, and descriptors named by
// a path are written through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "output/writer.hpp"
#include "text/run_end.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::general_case;
using testing::general_expected;
using testing::one_source;
using testing::read_file;
using testing::records;
using testing::split_records;
using testing::two_sources;
using testing::with_title;
using testing::write_file;
using SafeFile = testing::writer_fixture;

using testing::nobody;

TEST_F(SafeFile, ShorterOutputReplacesLongerFile) {
    const fs::path out = dir / "out.dat";
    write_file(out, std::string(100000, 'x') + "\r\n");
    const general_case g;
    write_observations(g.s, out.string(), g.values, g.rule);
    EXPECT_EQ(read_file(out), general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

TEST_F(SafeFile, SymbolicLinksAreFollowedAndKept) {
    fs::create_directory(dir / "data");
    write_file(dir / "data" / "survey.dat", "old\r\n");
    fs::create_symlink("data/survey.dat", dir / "link1");
    fs::create_symlink("link1", dir / "link2");
    fs::create_symlink("data/new.dat", dir / "dangling");
    const general_case g;

    write_observations(g.s, (dir / "link2").string(), g.values, g.rule);
    EXPECT_EQ(read_file(dir / "data" / "survey.dat"), general_expected);
    EXPECT_TRUE(fs::is_symlink(dir / "link1"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_EQ(fs::read_symlink(dir / "link2"), "link1");

    write_observations(g.s, (dir / "dangling").string(), g.values, g.rule);
    EXPECT_EQ(fs::read_symlink(dir / "dangling"), "data/new.dat");
    EXPECT_EQ(read_file(dir / "data" / "new.dat"), general_expected);

    EXPECT_EQ(entries(), (std::set<std::string>{"data", "link1", "link2", "dangling"}));
    std::set<std::string> in_data;
    for (const auto& e : fs::directory_iterator(dir / "data")) {
        in_data.insert(e.path().filename().string());
    }
    EXPECT_EQ(in_data, (std::set<std::string>{"survey.dat", "new.dat"}));
}

TEST_F(SafeFile, ModeOfReplacedFileIsKeptNewFileFollowsUmask) {
    const general_case g;
    const fs::path old_file = dir / "old.dat";
    write_file(old_file, "old\r\n");
    ASSERT_EQ(::chmod(old_file.c_str(), 0640), 0);

    const mode_t saved = ::umask(077);
    write_observations(g.s, old_file.string(), g.values, g.rule);
    ::umask(022);
    write_observations(g.s, (dir / "new.dat").string(), g.values, g.rule);
    ::umask(saved);

    struct stat st {};
    ASSERT_EQ(::stat(old_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640U);
    ASSERT_EQ(::stat((dir / "new.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644U);
}

TEST_F(SafeFile, OwnerAndGroupOfReplacedFileAreKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged user can give a file to another owner";
    }
    const fs::path out = dir / "out.dat";
    write_file(out, "old\r\n");
    ASSERT_EQ(::chown(out.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    const general_case g;
    write_observations(g.s, out.string(), g.values, g.rule);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242U);
    EXPECT_EQ(st.st_gid, 4343U);
    EXPECT_EQ(st.st_mode & 07777, 0604U);
    EXPECT_EQ(read_file(out), general_expected);
}

TEST_F(SafeFile, OutputThatCannotBeCreated) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    const survey_data s = two_sources(false);
    for (const std::string name : {"missing/out.dat", "sub", "sub/", "nothing/", "loop_a"}) {
        const std::string path = (dir / name).string();
        const auto end = ended(s, path);
        ASSERT_TRUE(end) << name;
        EXPECT_EQ(end->kind, end_kind::output_not_creatable) << name;
        EXPECT_NE(end->report.find(path), std::string::npos) << end->report;
    }
    EXPECT_EQ(ended(s, "")->kind, end_kind::output_not_creatable);
    EXPECT_EQ(entries(), (std::set<std::string>{"sub", "loop_a", "loop_b"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

// What a procedure run by an ordinary user gives: its exit status and the
// text it sends back. A privileged test runs it as nobody, in a child
// process; nothing when that user cannot be taken.
struct user_result {
    int status;
    std::string text;
};

template <typename Procedure>
std::optional<user_result> as_ordinary_user(Procedure procedure) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (!testing::drop_privileges()) {
            ::_exit(125);
        }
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
    return user_result{WEXITSTATUS(wait_status), text};
}

// A file that a plain open could not write is not replaced either, however
// it is reached; a privileged user may. The report names the file.
TEST_F(SafeFile, WriteProtectedFileIsNotReplaced) {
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
        const auto refused = as_ordinary_user([&](std::string& report) {
            const auto end = ended(two_sources(false), name.string());
            report = end ? end->report : "";
            return end ? static_cast<int>(end->kind) : 0;
        });
        if (!refused) {
            GTEST_SKIP() << "cannot run as an ordinary user here";
        }
        EXPECT_EQ(refused->status, static_cast<int>(end_kind::output_not_creatable));
        EXPECT_EQ(refused->text,
                  "quavlet: cannot create output file: " + name.string() + ": Permission denied");
        EXPECT_EQ(read_file(out), "protected\r\n");
        EXPECT_EQ(entries(), (std::set<std::string>{"out.dat", "link"}));
    }
    if (::geteuid() == 0) {
        write(two_sources(false), link);
        EXPECT_NE(read_file(out), "protected\r\n");
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444U);
    }
}

// No temporary file can be made in a directory that cannot be written: the
// report says the directory is the cause, and the file is left as it was.
TEST_F(SafeFile, ReadOnlyDirectoryLeavesFileAsItWas) {
    fs::create_directory(dir / "locked");
    const fs::path out = dir / "locked" / "out.dat";
    write_file(out, "keep me\r\n");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "locked").c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(out.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const auto refused = as_ordinary_user([&](std::string& report) {
        const auto end = ended(two_sources(false), out.string());
        report = end ? end->report : "";
        return end ? static_cast<int>(end->kind) : 0;
    });
    ::chmod((dir / "locked").c_str(), 0755);
    if (!refused) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(refused->status, static_cast<int>(end_kind::output_not_creatable));
    EXPECT_EQ(refused->text, "quavlet: cannot create output file: " + out.string() +
                                 ": directory " + (dir / "locked").string() +
                                 ": Permission denied");
    EXPECT_EQ(read_file(out), "keep me\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"locked"});
    EXPECT_EQ(testing::read_file(out), "keep me\r\n");
}

// A path that names a descriptor the process holds, directly or through
// links, is written through it: appended where it appends, nothing created,
// truncated or renamed, whatever file it is open on, a deleted one included.
TEST_F(SafeFile, DescriptorsAreWrittenThrough) {
    const general_case g;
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
    std::string expected = "PREVIOUS\r\n";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        write_observations(g.s, name, g.values, g.rule);
        expected += general_expected;
        EXPECT_EQ(read_file(log), expected);
        EXPECT_EQ(entries(), (std::set<std::string>{"log.dat", "to_dev_fd", "to_proc", "to_link"}));
    }
    ::close(appending);

    // Written at the descriptor's offset, which moves on: what follows comes
    // after.
    const int at_offset = ::open(log.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(::write(at_offset, "header\n", 7), 7);
    write_observations(g.s, "/dev/fd/" + std::to_string(at_offset), g.values, g.rule);
    ASSERT_EQ(::write(at_offset, "footer\n", 7), 7);
    ::close(at_offset);
    EXPECT_EQ(read_file(log), "header\n" + general_expected + "footer\n");

    // A file deleted while open: written, and nothing appears in its place.
    const int deleted = ::open((dir / "gone.dat").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(deleted, 0);
    fs::remove(dir / "gone.dat");
    write_observations(g.s, "/dev/fd/" + std::to_string(deleted), g.values, g.rule);
    std::string got(general_expected.size() + 1, '\0');
    EXPECT_EQ(::pread(deleted, got.data(), got.size(), 0),
              static_cast<ssize_t>(general_expected.size()));
    got.pop_back();
    EXPECT_EQ(got, general_expected);
    ::close(deleted);
    EXPECT_EQ(entries(), (std::set<std::string>{"log.dat", "to_dev_fd", "to_proc", "to_link"}));
}

// A descriptor that is not open, or that the program opened for itself (as
// every descriptor it opens, close-on-exec), is not one the caller gave: the
// output cannot be created, and no file of that name is made.
TEST_F(SafeFile, DescriptorsNotGivenAreRefused) {
    const int own = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    const int closed = ::dup(own);
    ASSERT_GE(closed, 0);
    ::close(closed);
    for (const int number : {own, closed}) {
        const std::string name = "/dev/fd/" + std::to_string(number);
        SCOPED_TRACE(name);
        const auto end = ended(two_sources(false), name);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, end_kind::output_not_creatable);
        EXPECT_EQ(end->report,
                  "quavlet: cannot create output file: " + name + ": Bad file descriptor");
    }
    ::close(own);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A write that fails part-way (here the file-size limit, with SIGXFSZ
// ignored so that write returns EFBIG) leaves the existing file untouched
// and no temporary file behind. The limit is set in a child process.
TEST_F(SafeFile, FailedWriteLeavesExistingFileByteIdentical) {
    const fs::path out = dir / "out.dat";
    const std::string old_content = "the survey as it was\r\n";
    write_file(out, old_content);
    const survey_data big = one_source(20000);  // about 1.2 MB

    testing::temp_dir reports;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto end = ended(big, out.string());
        write_file(reports / "report", end ? end->report : "");
        ::_exit(!end ? 99 : end->kind == end_kind::io_failure ? 74 : 98);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 74);
    EXPECT_EQ(read_file(out), old_content);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
    const std::string report = read_file(reports / "report");
    EXPECT_NE(report.find("cannot write output file: " + out.string()), std::string::npos)
        << report;
}

// A privileged user gets device nodes of its own in the test directory, so
// that a faulty writer could only ever replace those, never the system's;
// anyone else uses the system's, which they cannot replace.
TEST_F(SafeFile, DevicesAreWrittenDirectly) {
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
    const survey_data s = two_sources(false);

    write(s, null_device);
    struct stat st {};
    ASSERT_EQ(::stat(null_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A full device: the write fails and is reported.
    EXPECT_EQ(ended(s, (dir / "link_to_full").string())->kind, end_kind::io_failure);
    ASSERT_EQ(::stat(full_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(dir / "link_to_full"));
    EXPECT_EQ(entries(), expected_entries);
}

TEST_F(SafeFile, FifoIsWrittenDirectly) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const general_case g;
    write_observations(g.s, fifo.string(), g.values, g.rule);  // fits in the pipe
    std::string got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"pipe"});
}

}  // namespace
}  // namespace quavlet
