// The run log's file without a name: in memory where the system can, else in
// $TMPDIR (or /tmp), made unnamed or named and removed at once; nothing is
// ever left behind.
#include "system/anonymous_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "system/fault_door.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::plan;

class AnonymousFile : public ::testing::Test {
  protected:
    void SetUp() override { plan = testing::door_plan{}; }
    void TearDown() override { plan = testing::door_plan{}; }
    testing::temp_dir dir;
};

// Each way the system allows, taken in turn as the one before is refused:
// the file is read and written, close-on-exec, and never seen in its
// directory.
TEST_F(AnonymousFile, MadeWhereTheSystemAllows) {
    const std::string here = dir.path().string();
    struct way {
        const char* what;
        std::map<std::string, int> refused;
        std::optional<std::string> tmpdir;  // TMPDIR, or unset
        const char* made_by;                // the call that makes it
        std::string directory;              // where, or "" in memory
    };
    const way ways[] = {
        {"in memory", {}, here, "memory file", ""},
        {"unnamed in $TMPDIR", {{"memory file", ENOSYS}}, here, "unnamed file", here},
        {"named in $TMPDIR, the name removed",
         {{"memory file", ENOSYS}, {"unnamed file", EOPNOTSUPP}},
         here,
         "unique file",
         here},
        // A kernel older than the flag takes it for a directory to open.
        {"named, O_TMPFILE taken for a directory",
         {{"memory file", ENOSYS}, {"unnamed file", EISDIR}},
         here,
         "unique file",
         here},
        {"named, O_TMPFILE refused as an invalid flag",
         {{"memory file", ENOSYS}, {"unnamed file", EINVAL}},
         here,
         "unique file",
         here},
        {"$TMPDIR empty", {{"memory file", ENOSYS}}, "", "unnamed file", "/tmp"},
        {"$TMPDIR unset", {{"memory file", ENOSYS}}, std::nullopt, "unnamed file", "/tmp"},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        plan = testing::door_plan{};
        plan.fail_always = w.refused;
        plan.environment["TMPDIR"] = w.tmpdir;
        std::string asked_in;
        plan.before = [&](const std::string& call, const std::string& path) {
            if (call == w.made_by) {
                asked_in = path;
            }
        };
        const int fd = create_anonymous_file(testing::fault_door());
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(testing::calls(w.made_by), 1);
        EXPECT_EQ(asked_in.substr(0, w.directory.size()), w.directory);
        EXPECT_TRUE(testing::entries(dir.path()).empty());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ASSERT_EQ(::pwrite(fd, "summary\r\n", 9, 0), 9);
        char back[16] = {};
        EXPECT_EQ(::pread(fd, back, sizeof back, 0), 9);
        EXPECT_STREQ(back, "summary\r\n");
        ::close(fd);
        EXPECT_TRUE(testing::entries(dir.path()).empty());
    }
}

// Only a system that cannot make a file without a name falls back to a
// named one; any other failure is the directory's, and reported.
TEST_F(AnonymousFile, RefusedEverywhere) {
    struct refusal {
        std::map<std::string, int> refused;
        std::string tmpdir;
        int error;
        bool named_tried;
    };
    const refusal refusals[] = {
        {{{"memory file", ENOSYS}, {"unnamed file", EACCES}}, dir.path().string(), EACCES, false},
        {{{"memory file", ENOSYS}}, (dir / "missing").string(), ENOENT, false},
        {{{"memory file", ENOSYS}, {"unnamed file", EOPNOTSUPP}},
         (dir / "missing").string(),
         ENOENT,
         true},
    };
    for (const refusal& r : refusals) {
        plan = testing::door_plan{};
        plan.fail_always = r.refused;
        plan.environment["TMPDIR"] = r.tmpdir;
        errno = 0;
        EXPECT_EQ(create_anonymous_file(testing::fault_door()), -1);
        EXPECT_EQ(errno, r.error);
        EXPECT_EQ(testing::calls("unique file"), r.named_tried ? 1 : 0);
    }
    EXPECT_TRUE(testing::entries(dir.path()).empty());
}

}  // namespace
}  // namespace quavlet
