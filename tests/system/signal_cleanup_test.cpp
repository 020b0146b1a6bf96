// The removal of a run's unfinished files when a signal ends it: a file the
// run created goes by its name only while that name still holds the file
// the run opened, never another that took the name meanwhile.
#include "system/signal_cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "test_support.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

TEST(SignalCleanup, ACreatedFileGoesOnlyWhileItsNameHoldsIt) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "another file took the name" : "the name holds the file");
        temp_dir dir;
        const fs::path out = dir / "out.dat";
        const int pinned = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(pinned, 0);
        remember_unfinished(running_system(), unfinished::created, AT_FDCWD, out.string(), pinned);
        if (taken) {  // on the same file system, in the same directory
            fs::rename(out, dir / "moved.dat");
            write_file(out, "theirs");
        }
        remove_unfinished_output();
        ::close(pinned);
        if (taken) {
            EXPECT_EQ(read_file(out), "theirs");
            EXPECT_EQ(testing::entries(dir.path()),
                      (std::set<std::string>{"moved.dat", "out.dat"}));
        } else {
            EXPECT_TRUE(testing::entries(dir.path()).empty());
        }
    }
}

}  // namespace
}  // namespace quavlet
