#include "output/writer.hpp"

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

#include "test_support.hpp"
#include "text/fixed_text.hpp"
#include "text/run_end.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;

// The expected file, one string per record; each record gets its CR LF here.
std::string records(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> split_records(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

using testing::read_file;
using testing::write_file;

survey_data with_title(std::string_view title) {
    survey_data s;
    copy_fixed(s.title, title);
    return s;
}

// A general-layout file of three lines, not sorted by current source:
//   line 1: A 10, B 0  -> datum 2
//   line 2: A -0, B 10 -> datum 1 (first source after sorting)
//   line 3: A 10, B 0  -> datum 3
struct general_case {
    survey_data s = with_title("Dipole-dipole line 1, a = 10 m");
    std::vector<double> values{-0.00123, 12.5, 3.0};
    std::vector<double> sd{0.0, 0.001, 1.5e-4};

    general_case() {
        s.ndat = 3;
        s.ncur = 2;
        s.general.xa_line = {10.0, -0.0, 10.0};
        s.general.xb_line = {0.0, 10.0, 0.0};
        s.general.xm_line = {20.0, 20.0, 30.0};
        s.general.xn_line = {30.0, 30.0, 40.0};
        s.general.idat_of_line = {2, 1, 3};
        // What the reader keeps besides; the writer takes the values it is given.
        s.xa = {0.0, 10.0};
        s.xb = {10.0, 0.0};
        s.ndat_cur = {1, 2};
        s.idat_idx = {1, 2, 4};
        s.dobs = {99.0, 99.0, 99.0};
        s.dsd = {99.0, 99.0, 99.0};
    }
};

// Two current sources with 3 and 1 data, x and z given.
survey_data two_sources(bool loc_xz) {
    survey_data s = with_title("COMMON_CURRENT");
    s.common_current = true;
    s.loc_xz = loc_xz;
    s.ndat = 4;
    s.ncur = 2;
    s.xa = {0.0, -5.0};
    s.xb = {5.0, -0.0};
    s.ndat_cur = {3, 1};
    s.idat_idx = {1, 4, 5};
    s.common.xm = {10.0, 15.0, 20.0, 10.0};
    s.common.xn = {15.0, 20.0, 25.0, 15.0};
    if (loc_xz) {
        s.z.za = {0.0, 0.1};
        s.z.zb = {0.5, 0.2};
        s.z.zm = {-1.0, -1.5, -2.0, 0.0};
        s.z.zn = {-1.25, -1.75, -2.25, -0.0};
    }
    s.dobs = {0.25, -1.5e-2, 1234.5678, 100.0};
    s.dsd = {0.0125, 7.5e-4, 61.72839, 5.0};
    return s;
}

// One source with n data.
survey_data one_source(std::int32_t n) {
    survey_data s = with_title("COMMON_CURRENT");
    s.common_current = true;
    s.ndat = n;
    s.ncur = 1;
    s.xa = {1.0};
    s.xb = {2.0};
    s.ndat_cur = {n};
    s.idat_idx = {1, n + 1};
    s.common.xm.assign(static_cast<std::size_t>(n), 3.0);
    s.common.xn.assign(static_cast<std::size_t>(n), 4.0);
    s.dobs.assign(static_cast<std::size_t>(n), 5.0);
    s.dsd.assign(static_cast<std::size_t>(n), 0.25);
    return s;
}

class Writer : public ::testing::Test {
  protected:
    void write(const survey_data& s, const fs::path& path) {
        write_observations(s, path.string(), s.dobs, s.dsd);
    }

    // How a run that writes s to path ends: status -1 when it does not.
    testing::ending ended(const survey_data& s, const std::string& path) {
        return testing::ending_of([&] { write_observations(s, path, s.dobs, s.dsd); });
    }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    testing::temp_dir dir;
};

const std::string general_expected = records({
    "Dipole-dipole line 1, a = 10 m",
    "  1.0000000E+01  0.0000000E+00  2.0000000E+01  3.0000000E+01   1.25000E+01   1.00000E-03",
    "  0.0000000E+00  1.0000000E+01  2.0000000E+01  3.0000000E+01  -1.23000E-03   0.00000E+00",
    "  1.0000000E+01  0.0000000E+00  3.0000000E+01  4.0000000E+01   3.00000E+00   1.50000E-04",
});

TEST_F(Writer, GeneralLayoutComesBackInFileLineOrder) {
    const general_case g;
    const fs::path out = dir / "out.dat";
    // The name may come blank-padded, as it is held in its buffer.
    write_observations(g.s, out.string() + "     ", g.values, g.sd);
    EXPECT_EQ(read_file(out), general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

TEST_F(Writer, GeneralLayoutWithBlankTitleAndOneLine) {
    survey_data s = with_title("");
    s.ndat = 1;
    s.ncur = 1;
    s.general.xa_line = {-2.5e-150};
    s.general.xb_line = {1e100};
    s.general.xm_line = {0.0};
    s.general.xn_line = {9.99999999};
    s.general.idat_of_line = {1};
    s.dobs = {-7.0};
    s.dsd = {0.35};
    write(s, dir / "one.dat");
    EXPECT_EQ(read_file(dir / "one.dat"),
              records({"",
                       " -2.5000000-150  1.0000000+100  0.0000000E+00  1.0000000E+01"
                       "  -7.00000E+00   3.50000E-01"}));
}

TEST_F(Writer, CommonCurrentXOnly) {
    write(two_sources(false), dir / "cc.dat");
    EXPECT_EQ(read_file(dir / "cc.dat"),
              records({
                  "COMMON_CURRENT",
                  "   2",
                  "",
                  "  0.0000000E+00  5.0000000E+00    3",
                  "  1.0000000E+01  1.5000000E+01   2.50000E-01   1.25000E-02",
                  "  1.5000000E+01  2.0000000E+01  -1.50000E-02   7.50000E-04",
                  "  2.0000000E+01  2.5000000E+01   1.23457E+03   6.17284E+01",
                  "",
                  " -5.0000000E+00  0.0000000E+00    1",
                  "  1.0000000E+01  1.5000000E+01   1.00000E+02   5.00000E+00",
                  "",
              }));
}

TEST_F(Writer, CommonCurrentXAndZ) {
    write(two_sources(true), dir / "cc.dat");
    EXPECT_EQ(read_file(dir / "cc.dat"),
              records({
                  "COMMON_CURRENT",
                  "   2",
                  "",
                  "  0.0000000E+00  0.0000000E+00  5.0000000E+00  5.0000000E-01    3",
                  "  1.0000000E+01 -1.0000000E+00  1.5000000E+01 -1.2500000E+00   2.50000E-01   "
                  "1.25000E-02",
                  "  1.5000000E+01 -1.5000000E+00  2.0000000E+01 -1.7500000E+00  -1.50000E-02   "
                  "7.50000E-04",
                  "  2.0000000E+01 -2.0000000E+00  2.5000000E+01 -2.2500000E+00   1.23457E+03   "
                  "6.17284E+01",
                  "",
                  " -5.0000000E+00  1.0000000E-01  0.0000000E+00  2.0000000E-01    1",
                  "  1.0000000E+01  0.0000000E+00  1.5000000E+01  0.0000000E+00   1.00000E+02   "
                  "5.00000E+00",
                  "",
              }));
    for (const std::string& line : split_records(read_file(dir / "cc.dat"))) {
        EXPECT_TRUE(line.size() == 65 || line.size() == 88 || line.size() <= 14) << line;
    }
}

// The count closing a source record keeps at least one blank before it and
// is never cut; the count of sources is written in full on its own record.
TEST_F(Writer, CountsAreWrittenInFull) {
    struct count_case {
        std::int32_t ndat_cur;
        std::string_view source_record;
    };
    const count_case cases[] = {
        {0, "  1.0000000E+00  2.0000000E+00    0"},
        {9999, "  1.0000000E+00  2.0000000E+00 9999"},
        {12345, "  1.0000000E+00  2.0000000E+00 12345"},
        {100000, "  1.0000000E+00  2.0000000E+00 100000"},
    };
    const std::string datum = "  3.0000000E+00  4.0000000E+00   5.00000E+00   2.50000E-01";
    for (const auto& c : cases) {
        write(one_source(c.ndat_cur), dir / "counts.dat");
        const auto lines = split_records(read_file(dir / "counts.dat"));
        const auto n = static_cast<std::size_t>(c.ndat_cur);
        ASSERT_EQ(lines.size(), 5 + n) << c.ndat_cur;
        EXPECT_EQ(lines[1], "   1");
        EXPECT_EQ(lines[3], c.source_record);
        if (n > 0) {
            EXPECT_EQ(lines[4], datum);
            EXPECT_EQ(lines[3 + n], datum);
        }
        EXPECT_EQ(lines[4 + n], "") << c.ndat_cur;
    }

    for (const std::int32_t ncur : {9999, 10000}) {
        survey_data s = with_title("COMMON_CURRENT");
        s.common_current = true;
        s.ncur = ncur;
        s.xa.assign(static_cast<std::size_t>(ncur), 1.0);
        s.xb.assign(static_cast<std::size_t>(ncur), 2.0);
        s.ndat_cur.assign(static_cast<std::size_t>(ncur), 0);
        write(s, dir / "sources.dat");
        const auto lines = split_records(read_file(dir / "sources.dat"));
        ASSERT_EQ(lines.size(), 3 + 2 * static_cast<std::size_t>(ncur));
        EXPECT_EQ(lines[1], std::to_string(ncur));
        EXPECT_EQ(lines.back(), "");
    }
}

TEST_F(Writer, ShorterOutputReplacesLongerFile) {
    const fs::path out = dir / "out.dat";
    write_file(out, std::string(100000, 'x') + "\r\n");
    const general_case g;
    write_observations(g.s, out.string(), g.values, g.sd);
    EXPECT_EQ(read_file(out), general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

TEST_F(Writer, SymbolicLinksAreFollowedAndKept) {
    fs::create_directory(dir / "data");
    write_file(dir / "data" / "survey.dat", "old\r\n");
    fs::create_symlink("data/survey.dat", dir / "link1");
    fs::create_symlink("link1", dir / "link2");
    fs::create_symlink("data/new.dat", dir / "dangling");
    const general_case g;

    write_observations(g.s, (dir / "link2").string(), g.values, g.sd);
    EXPECT_EQ(read_file(dir / "data" / "survey.dat"), general_expected);
    EXPECT_TRUE(fs::is_symlink(dir / "link1"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_EQ(fs::read_symlink(dir / "link2"), "link1");

    write_observations(g.s, (dir / "dangling").string(), g.values, g.sd);
    EXPECT_EQ(fs::read_symlink(dir / "dangling"), "data/new.dat");
    EXPECT_EQ(read_file(dir / "data" / "new.dat"), general_expected);

    EXPECT_EQ(entries(), (std::set<std::string>{"data", "link1", "link2", "dangling"}));
    std::set<std::string> in_data;
    for (const auto& e : fs::directory_iterator(dir / "data")) {
        in_data.insert(e.path().filename().string());
    }
    EXPECT_EQ(in_data, (std::set<std::string>{"survey.dat", "new.dat"}));
}

TEST_F(Writer, ModeOfReplacedFileIsKeptNewFileFollowsUmask) {
    const general_case g;
    const fs::path old_file = dir / "old.dat";
    write_file(old_file, "old\r\n");
    ASSERT_EQ(::chmod(old_file.c_str(), 0640), 0);

    const mode_t saved = ::umask(077);
    write_observations(g.s, old_file.string(), g.values, g.sd);
    ::umask(022);
    write_observations(g.s, (dir / "new.dat").string(), g.values, g.sd);
    ::umask(saved);

    struct stat st {};
    ASSERT_EQ(::stat(old_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640U);
    ASSERT_EQ(::stat((dir / "new.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644U);
}

TEST_F(Writer, OwnerAndGroupOfReplacedFileAreKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a privileged user can give a file to another owner";
    }
    const fs::path out = dir / "out.dat";
    write_file(out, "old\r\n");
    ASSERT_EQ(::chown(out.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    const general_case g;
    write_observations(g.s, out.string(), g.values, g.sd);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242U);
    EXPECT_EQ(st.st_gid, 4343U);
    EXPECT_EQ(st.st_mode & 07777, 0604U);
    EXPECT_EQ(read_file(out), general_expected);
}

TEST_F(Writer, OutputThatCannotBeCreated) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    const survey_data s = two_sources(false);
    for (const std::string name : {"missing/out.dat", "sub", "sub/", "nothing/", "loop_a"}) {
        const std::string path = (dir / name).string();
        const testing::ending end = ended(s, path);
        EXPECT_EQ(end.status, exit_status::cant_create) << name;
        EXPECT_NE(end.report.find(path), std::string::npos) << end.report;
    }
    EXPECT_EQ(ended(s, "").status, exit_status::cant_create);
    EXPECT_EQ(entries(), (std::set<std::string>{"sub", "loop_a", "loop_b"}));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

TEST_F(Writer, ReadOnlyDirectoryLeavesFileAsItWas) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop a privileged user";
    }
    const fs::path out = dir / "out.dat";
    write_file(out, "keep me\r\n");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(ended(two_sources(false), out.string()).status, exit_status::cant_create);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(read_file(out), "keep me\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

// A write that fails part-way (here the file-size limit, with SIGXFSZ
// ignored so that write returns EFBIG) leaves the existing file untouched
// and no temporary file behind. The limit is set in a child process.
TEST_F(Writer, FailedWriteLeavesExistingFileByteIdentical) {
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
        const testing::ending end = ended(big, out.string());
        write_file(reports / "report", end.report);
        ::_exit(end.status < 0 ? 99 : end.status);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), exit_status::io_error);
    EXPECT_EQ(read_file(out), old_content);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
    const std::string report = read_file(reports / "report");
    EXPECT_NE(report.find("cannot write output file: " + out.string()), std::string::npos)
        << report;
}

// A privileged user gets device nodes of its own in the test directory, so
// that a faulty writer could only ever replace those, never the system's;
// anyone else uses the system's, which they cannot replace.
TEST_F(Writer, DevicesAreWrittenDirectly) {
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
    EXPECT_EQ(ended(s, (dir / "link_to_full").string()).status, exit_status::io_error);
    ASSERT_EQ(::stat(full_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(dir / "link_to_full"));
    EXPECT_EQ(entries(), expected_entries);
}

TEST_F(Writer, FifoIsWrittenDirectly) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const general_case g;
    write_observations(g.s, fifo.string(), g.values, g.sd);  // fits in the pipe
    std::string got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, general_expected);
    EXPECT_EQ(entries(), std::set<std::string>{"pipe"});
}

TEST_F(Writer, InconsistentDataIsRefusedBeforeAnyFileIsTouched) {
    general_case g;
    g.s.general.idat_of_line[1] = 4;
    EXPECT_THROW(write_observations(g.s, (dir / "out.dat").string(), g.values, g.sd),
                 std::invalid_argument);
    survey_data s = two_sources(false);
    s.ndat_cur[1] = 2;
    EXPECT_THROW(write(s, dir / "out.dat"), std::invalid_argument);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace quavlet
