// The observation file opened and read through the door: a file from where
// it stands, standard input, and what is not a file to read.
#include "system/input_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/fault_door.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::temp_dir;

// Everything left to read from fd.
std::string rest_of(const door& system, int fd) {
    std::string text;
    char buffer[3];
    for (ssize_t n; (n = read_input(system, fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(InputFile, ReadsAFileFromWhereItStands) {
    temp_dir dir;
    testing::write_file(dir / "f", "line 1\nline 2");
    const door& system = running_system();
    input_file file;
    ASSERT_EQ(open_input(system, (dir / "f").string(), file), 0);
    EXPECT_EQ(file.size_hint, 13U);
    EXPECT_EQ(rest_of(system, file.fd), "line 1\nline 2");
    system.close(file.fd);

    // Standard input, already read in part: the rest, and the rest's size.
    const int saved = ::dup(STDIN_FILENO);
    const int in = ::open((dir / "f").c_str(), O_RDONLY);
    ASSERT_EQ(::lseek(in, 7, SEEK_SET), 7);
    ASSERT_EQ(::dup2(in, STDIN_FILENO), STDIN_FILENO);
    ::close(in);
    input_file standard;
    const int opened = open_input(system, "-", standard);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(standard.size_hint, 6U);
    EXPECT_EQ(rest_of(system, standard.fd), "line 2");
    system.close(standard.fd);
}

TEST(InputFile, RefusesWhatCannotBeRead) {
    temp_dir dir;
    input_file file;
    EXPECT_EQ(open_input(running_system(), (dir / "missing").string(), file), ENOENT);
    EXPECT_EQ(open_input(running_system(), dir.path().string(), file), EISDIR);
    EXPECT_EQ(file.fd, -1);
}

// A read that a signal interrupts is made again; one that fails gives its
// errno.
TEST(InputFile, ReadsAgainAfterAnInterruption) {
    testing::plan = testing::door_plan{};
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    ::close(ends[1]);
    testing::plan.roles[ends[0]] = "input";
    testing::plan.fail_once["read input"] = EINTR;
    char buffer[8];
    EXPECT_EQ(read_input(testing::fault_door(), ends[0], buffer, sizeof buffer), 3);
    EXPECT_EQ(testing::calls("read input"), 2);
    testing::plan.fail_once["read input"] = EIO;
    errno = 0;
    EXPECT_EQ(read_input(testing::fault_door(), ends[0], buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EIO);
    ::close(ends[0]);
    testing::plan = testing::door_plan{};
}

}  // namespace
}  // namespace quavlet
