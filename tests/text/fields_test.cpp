/*
 * Checks that integers and texts are set right-aligned in a field of fixed width, and what becomes
 * of those too long for it.
 */
#include "text/fields.hpp"

#include <gtest/gtest.h>

namespace quavlet {
namespace {

TEST(RenderInt, RightAlignedOrAsterisks) {
    EXPECT_EQ(render_int(0, 5), "    0");
    EXPECT_EQ(render_int(-12, 5), "  -12");
    EXPECT_EQ(render_int(123456, 5), "*****");
    EXPECT_EQ(render_int(99999, 5), "99999");
    EXPECT_EQ(render_int(9999, 4), "9999");
    EXPECT_EQ(render_int(10000, 4), "****");
    EXPECT_EQ(render_int(-999, 4), "-999");
    // The minus sign takes a column too: -999 fills four, -1000 needs five.
    EXPECT_EQ(render_int(-1000, 4), "****");
}

TEST(RenderText, RightAlignedOrCut) {
    EXPECT_EQ(render_text("# of current locations:", 30), "       # of current locations:");
    EXPECT_EQ(render_text("abcdef", 4), "abcd");
    EXPECT_EQ(render_text("", 3), "   ");
}

}  // namespace
}  // namespace quavlet
