// The built program when the machine says no: places that cannot be written,
// a full device. Every run ends with the fatal report and a non-zero status,
// never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using testing::program_result;
using testing::run_program;
using testing::temp_dir;

TEST(Robustness, PlacesThatCannotBeWritten) {
    temp_dir dir;
    const std::string input = (testing::data_dir / "common_x.dat").string();
    struct place {
        std::string path;
        int status;
    };
    const std::vector<place> places = {
        {(dir / "missing" / "out.dat").string(), 73},  // a directory that does not exist
        {"/proc/quavlet-test-out.dat", 73},            // a directory nobody may write in
        {dir.path().string(), 73},                     // a directory itself
        {"/dev/full", 74},                             // a device that is always full
    };
    for (const place& p : places) {
        SCOPED_TRACE(p.path);
        const program_result got = run_program({input, p.path, "0.1", "0", "LOC_X", "ADD_SD"});
        EXPECT_EQ(got.status, p.status);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.rfind("quavlet: ", 0), 0u) << got.err;
        EXPECT_NE(got.err.find(p.path), std::string::npos) << got.err;
        EXPECT_EQ(got.err.substr(got.err.size() - 2), "\r\n");
    }
}

}  // namespace
}  // namespace quavlet
