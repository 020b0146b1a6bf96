// Where a path leads when its links are read one by one: a descriptor of this
// process, or a name in a directory, shown as a user would name it.
#include "output/path_walk.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "system/door.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;

// Each case walks one path on the real system and compares the end reached; a directory, a loop
// and a missing file all end as unknown.
TEST(PathWalk, DescriptorsNamesAndWhatIsShown) {
    testing::temp_dir dir;
    fs::create_directories(dir / "real");
    testing::write_file(dir / "real" / "target.dat", "x");
    fs::create_directory(dir / "sub");
    // A relative target counts from the directory holding the link, so it is shown joined to it as
    // sub/../real/target.dat, with the ".." kept.
    fs::create_symlink("../real/target.dat", dir / "sub" / "link");
    // Two links in a row: again leads to link, which leads to ../real/target.dat.
    fs::create_symlink("link", dir / "sub" / "again");
    // A link in the middle of a path stays as the user wrote it: as_directory is still in the name
    // shown.
    fs::create_symlink(dir / "real", dir / "as_directory");
    fs::create_symlink("/dev/fd/7", dir / "to_fd");
    // The link names itself, so the walk has to give up instead of following it forever.
    fs::create_symlink("loop", dir / "loop");
    struct walk_case {
        std::string path;  // from dir
        path_end::kind what;
        int number;        // kind::descriptor
        std::string base;  // kind::name
        std::string shown;
    };
    const std::string d = dir.path().string();
    const walk_case cases[] = {
        {d + "/real/target.dat", path_end::kind::name, -1, "target.dat", d + "/real/target.dat"},
        {d + "/sub/again", path_end::kind::name, -1, "target.dat", d + "/sub/../real/target.dat"},
        {d + "/as_directory/target.dat", path_end::kind::name, -1, "target.dat",
         d + "/as_directory/target.dat"},
        {"/dev/stdout", path_end::kind::descriptor, 1, "", ""},
        {"/proc/self/fd/5", path_end::kind::descriptor, 5, "", ""},
        {d + "/to_fd", path_end::kind::descriptor, 7, "", ""},
        {d + "/sub/", path_end::kind::unknown, -1, "", ""},
        {d + "/loop", path_end::kind::unknown, -1, "", ""},
        {d + "/real/missing.dat", path_end::kind::unknown, -1, "", ""},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.path);
        path_end end;
        walk_path(running_system(), c.path, end);
        EXPECT_EQ(end.what, c.what);
        // Number, base and shown are compared just for the kind they belong to; the -1 and empty
        // strings elsewhere are fillers.
        if (c.what == path_end::kind::descriptor) {
            EXPECT_EQ(end.number, c.number);
        }
        if (c.what == path_end::kind::name) {
            EXPECT_EQ(end.base, c.base);
            EXPECT_EQ(end.shown, c.shown);
            EXPECT_EQ(shown_directory(end.shown), fs::path(c.shown).parent_path().string());
        }
    }
}

TEST(PathWalk, ShownDirectory) {
    // No slash gives ".", the root keeps its slash, and a doubled slash is dropped whole.
    for (const auto& [path, shown] : {std::pair{"x", "."}, std::pair{"/x", "/"},
                                      std::pair{"a//x", "a"}, std::pair{"../sub/x", "../sub"}}) {
        EXPECT_EQ(shown_directory(path), shown) << path;
    }
}

}  // namespace
}  // namespace quavlet
