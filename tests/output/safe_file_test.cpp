// The safe replacement of the output file, as the writer uses it: a file is
// replaced only once the new one is complete, links are followed and kept,
// permission bits and owners are kept, and targets that are not regular files
// are written directly.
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

TEST_F(SafeFile, ReadOnlyDirectoryLeavesFileAsItWas) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop a privileged user";
    }
    const fs::path out = dir / "out.dat";
    write_file(out, "keep me\r\n");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(ended(two_sources(false), out.string())->kind, end_kind::output_not_creatable);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(read_file(out), "keep me\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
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
