/*
 * Checks how a line of free-form values that fails to fill its targets is explained to the user.
 * Each case builds a fresh header, passes its targets with the line to the code under test, and
 * compares the reason and the field's index. The failure found is then turned into a message from
 * the same line and the table of names. Targets, names and expected indexes share one zero-based
 * order, so a change to one has to be made in the others.
 */
#include "text/field_failure.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quavlet {
namespace {

// A header of two reals and an integer, as the reader of the common-current
// layout asks it.
struct header_fields {
    double a = 0, b = 0;
    std::int32_t count = 0;
    // Made from the addresses of this object's own members, so each test builds its header in
    // place: a copy would carry targets that lead back to the original. The pointer's type decides
    // what a field accepts: "2.5" is refused only where the integer is asked.
    std::array<free_form_target, 3> targets{&a, &b, &count};
};

constexpr std::array<std::string_view, 3> names{"position of A", "position of B",
                                                "count of receivers"};

TEST(FieldFailure, NamesTheFieldWhatItHoldsAndWhatWasExpected) {
    struct failure_case {
        const char* text;
        field_failure::reason why;
        std::size_t field;
        const char* said;
    };
    using r = field_failure::reason;
    // The first field without a value is the one reported. "3*" leaves all three empty and gives
    // field 0; "0,,/" gives the comma at field 1, not the slash after it. In "0 5 / 3" the 3
    // stands behind the slash and does not count, so field 2 is missing. 2147483648 is one more
    // than a 32-bit integer holds.
    const failure_case cases[] = {
        {"0 5 3", r::none, 0, "position of A: reads"},
        {"0 5 3 extra", r::none, 0, "position of A: reads"},
        {"0 5", r::missing, 2, "count of receivers: missing: the line holds 2 values, 3 expected"},
        {"0", r::missing, 1, "position of B: missing: the line holds 1 value, 3 expected"},
        {"", r::missing, 0, "position of A: missing: the line holds no value, 3 expected"},
        {"   ", r::missing, 0, "position of A: missing: the line holds no value, 3 expected"},
        {"\t\t", r::missing, 0,
         R"(position of A: missing: the line holds no value, only "\t\t", 3 expected)"},
        {"0 1.2.3 3", r::malformed, 1, R"(position of B: "1.2.3" is not a number)"},
        {"0 5 2.5", r::malformed, 2, R"(count of receivers: "2.5" is not an integer)"},
        {"0 5 x,7", r::malformed, 2, R"(count of receivers: "x" is not an integer)"},
        {"0 2*y", r::malformed, 1, R"(position of B: "2*y" is not a number)"},
        {"0 5 2147483648", r::out_of_range, 2,
         R"(count of receivers: "2147483648" is out of range: an integer from -2147483648 to )"
         "2147483647 was expected"},
        {"0 1e999 3", r::out_of_range, 1,
         R"(position of B: "1e999" is too large for a 64-bit real)"},
        {"0 -1.5D+400 3", r::out_of_range, 1,
         R"(position of B: "-1.5D+400" is too large for a 64-bit real)"},
        {"0 1e99x 3", r::malformed, 1, R"(position of B: "1e99x" is not a number)"},
        {"0 1.2.3/ 3", r::malformed, 1, R"(position of B: "1.2.3" is not a number)"},
        {"0 - 3", r::malformed, 1, R"(position of B: "-" is not a number)"},
        {"0 . 3", r::malformed, 1, R"(position of B: "." is not a number)"},
        {"0 +. 3", r::malformed, 1, R"(position of B: "+." is not a number)"},
        {"0 2*", r::repeated_null, 1,
         R"(position of B: left empty by "2*", a repetition of no value)"},
        {"3*", r::repeated_null, 0,
         R"(position of A: left empty by "3*", a repetition of no value)"},
        {"0,,3", r::null_value, 1, "position of B: left empty by a comma"},
        {",5,3", r::null_value, 0, "position of A: left empty by a comma"},
        {"0,,/", r::null_value, 1, "position of B: left empty by a comma"},
        {"0 5 / 3", r::slash, 2, "count of receivers: missing: a slash ends the line before it"},
        {"/", r::slash, 0, "position of A: missing: a slash ends the line before it"},
    };
    for (const failure_case& c : cases) {
        // All rows share the same checks, so a failed one is told apart by its line of text.
        SCOPED_TRACE(c.text);
        header_fields h;
        const field_failure f = find_field_failure(c.text, h.targets);
        EXPECT_EQ(f.why, c.why);
        // A line that reads has no failing field, so only its reason is compared.
        if (c.why != r::none) {
            EXPECT_EQ(f.field, c.field);
            EXPECT_EQ(describe(f, c.text, names), c.said);
        }
    }
}

// The text that gives a field its value, as the line holds it.
TEST(FieldFailure, FieldTextAsWritten) {
    struct text_case {
        const char* text;
        std::size_t field;
        const char* written;
    };
    // The blanks around a comma belong to no value, and 1e-999 comes back as written although it
    // is too small for a 64-bit real.
    const text_case cases[] = {
        {"0 5 3", 2, "3"},     {"0 5 -0.000", 1, "5"}, {"0 , 1e-999 ,3", 1, "1e-999"},
        {"0\t\t7\t3", 1, "7"}, {"0 5", 2, ""},  // no value
        {"0 2*5", 2, ""},                       // part of a repetition that began before it
        {"0,,3", 1, ""},                        // left empty
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        header_fields h;
        EXPECT_EQ(field_text(c.text, h.targets, c.field), c.written);
    }
}

// A field after a null value or a repetition is found where the reading
// stands, not by counting values.
TEST(FieldFailure, CountsTargetsNotValues) {
    header_fields h;
    // "2*7" fills both reals, so "q", the second item on the line, meets the integer at index 2;
    // counting items would give 1.
    const field_failure f = find_field_failure("2*7 q", h.targets);
    EXPECT_EQ(f.why, field_failure::reason::malformed);
    EXPECT_EQ(f.field, 2u);
    EXPECT_EQ(f.value, "q");
    EXPECT_TRUE(f.integer);
}

}  // namespace
}  // namespace quavlet
