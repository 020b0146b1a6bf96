// The running system's calls where the door does more than pass a call on:
// a new name that never takes one in use, and a write made whole.
#include "system/door.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "system/fault_door.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::read_file;
using testing::write_file;

// A new name is given only where no file has it: the file then has that name
// alone; else EEXIST, and both files are as they were.
TEST(Door, RenameNewNeverTakesANameInUse) {
    testing::temp_dir dir;
    const door& system = running_system();
    const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    write_file(dir / "a", "a\n");
    write_file(dir / "b", "b\n");
    EXPECT_EQ(system.rename_new_at(directory, "a", "b"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(dir / "a"), "a\n");
    EXPECT_EQ(read_file(dir / "b"), "b\n");
    EXPECT_EQ(system.rename_new_at(directory, "a", "c"), 0);
    EXPECT_EQ(testing::entries(dir.path()), (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(read_file(dir / "c"), "a\n");
    ::close(directory);
}

// A write that is interrupted, or writes only part, goes on with the rest; a
// failure gives its errno, a write of nothing EIO.
TEST(Door, WriteAllWritesEverything) {
    testing::plan = testing::door_plan{};
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // What was written is read without waiting: a write left unfinished
    // fails the test at once.
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    testing::plan.roles[ends[1]] = "pipe";
    testing::plan.fail_once["write pipe"] = EINTR;
    door partial = testing::fault_door();
    partial.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        return testing::fault_door().write(fd, data, size < 2 ? size : 2);  // two bytes at most
    };
    EXPECT_EQ(write_all(partial, ends[1], "abcde", 5), 0);
    EXPECT_EQ(testing::calls("write pipe"), 4);
    char got[8] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "abcde");
    testing::plan.fail_once["write pipe"] = ENOSPC;
    EXPECT_EQ(write_all(partial, ends[1], "abc", 3), ENOSPC);
    partial.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    EXPECT_EQ(write_all(partial, ends[1], "abc", 3), EIO);
    ::close(ends[0]);
    ::close(ends[1]);
    testing::plan = testing::door_plan{};
}

}  // namespace
}  // namespace quavlet
