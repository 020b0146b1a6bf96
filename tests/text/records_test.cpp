/*
 * Compares whole output texts, so padding, empty records and line ends all count. Fields take the
 * values in order, and a break or the end of the layout finishes a record.
 */
#include "text/records.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::crlf;

TEST(FormatRecords, LayoutsOfFieldsLiteralsAndBreaks) {
    using namespace layout;
    {
        // The break finishes a record that is still empty, so a blank line precedes the text.
        const layout_item items[] = {record_break(), literal("text")};
        EXPECT_EQ(format_records(items, {}), crlf("\ntext\n"));
    }
    {
        const layout_item items[] = {literal("text"), record_break()};
        EXPECT_EQ(format_records(items, {}), crlf("text\n\n"));
    }
    {
        // a field with no value left ends the layout: here an empty line
        const layout_item items[] = {integer(4)};
        EXPECT_EQ(format_records(items, {}), crlf("\n"));
    }
    {
        // The 23 characters of text are padded on the left to 30, giving seven blanks, and the 2
        // is right-aligned in five columns.
        const layout_item items[] = {text_field(30), integer(5)};
        const field_value values[] = {std::string_view("# of current locations:"), std::int64_t{2}};
        EXPECT_EQ(format_records(items, values), crlf("       # of current locations:    2\n"));
    }
    {
        // The third real finds no value left, so the layout stops there and the literal after it
        // is not written.
        const layout_item items[] = {real(15, 7),         real(14, 5),     record_break(),
                                     literal(" ERROR: "), text_in_full(),  record_break(),
                                     real(15, 7),         literal("never")};
        const field_value values[] = {12.5, -0.00123, std::string_view("x")};
        // the record after the last break is written, though empty
        EXPECT_EQ(format_records(items, values),
                  crlf("  1.2500000E+01  -1.23000E-03\n ERROR: x\n\n"));
    }
}

TEST(FreeFormLine, OneBlankThenTheText) {
    EXPECT_EQ(free_form_line("Error: can't read floor."), " Error: can't read floor.\r\n");
}

}  // namespace
}  // namespace quavlet
