#include "text/run_end.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::ending;
using testing::ending_of;

TEST(Endings, EachEndsTheRunWithItsStatusAndReport) {
    EXPECT_EQ(ending_of([] { stop_run(0); }), (ending{0, ""}));
    EXPECT_EQ(ending_of([] { stop_run(exit_status::data_error); }), (ending{65, ""}));
    EXPECT_EQ(ending_of([] { stop_run_with_message("idat_idx(ncur+1)-1 /= ndat", 65); }),
              (ending{65, "idat_idx(ncur+1)-1 /= ndat"}));
    EXPECT_EQ(
        ending_of([] {
            stop_fatal("cannot create output file", "out.dat", "No such file or directory", 73);
        }),
        (ending{73, "quavlet: cannot create output file: out.dat: No such file or directory"}));
    EXPECT_EQ(
        ending_of([] { stop_fatal("not enough memory for dobs while reading", "f", "", 71); }),
        (ending{71, "quavlet: not enough memory for dobs while reading: f"}));
    EXPECT_EQ(ending_of([] {}), ending{});
}

}  // namespace
}  // namespace quavlet
