/*
 * Checks that blanks at the end of a text are trimmed and ignored in comparisons, while leading
 * blanks, tabs and letter case count.
 */
#include "text/fixed_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quavlet {
namespace {

TEST(FixedBuffers, TrimAndCompare) {
    EXPECT_EQ(trimmed_length("        "), 0u);
    EXPECT_EQ(trimmed_length("a\t  "), 2u);  // a tab is not trimmed
    EXPECT_EQ(trimmed(" x  "), " x");

    struct comparison {
        const char* a;
        const char* b;
        bool equal;
    };
    // Either side may carry the padding. In "COMMON_CURRENT\t  " the trimming stops at the tab,
    // which stays and makes the texts differ.
    const comparison comparisons[] = {
        {"LOC_X     ", "LOC_X", true},
        {"LOC_XZ    ", "LOC_X", false},
        {"loc_x     ", "LOC_X", false},
        {" LOC_X    ", "LOC_X", false},
        {"LOC_X", "LOC_X   ", true},
        {"COMMON_CURRENT\t  ", "COMMON_CURRENT", false},
        {"", "", true},
        {"   ", "", true},
    };
    for (const comparison& c : comparisons) {
        EXPECT_EQ(blank_padded_equal(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
}

}  // namespace
}  // namespace quavlet
