// The reader frame: the layout test, the summary in the run log, the index of
// the first datum of each source, and the frame's own endings.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reader_test_support.hpp"
#include "text_sources.hpp"

namespace quavlet {
namespace {

using testing::read_outcome;

// NAME stays in the text as a placeholder: testing::expected later puts the file name there and
// turns each line end into CR LF.
std::string summary(const std::string& counts) {
    return "data were read from: NAME\n" + counts;
}
// Both counts come as text already padded to five characters, such as "    2", so the tests state
// the field width themselves instead of repeating the reader's formatting.
std::string counts(const char* ncur, const char* ndat) {
    return std::string("       # of current locations:") + ncur +
           "\n                    # of data:" + ndat + "\n";
}

TEST(ReaderFrame, WritesTheSummaryToTheRunLogOnly) {
    // The first two lines share the current electrodes 0 and 0, the third has -10 and 0: three
    // data, but only two current locations.
    const read_outcome r = testing::read_text("t\n0 0 10 20 5\n0 0 20 30 6\n-10 0 10 20 7\n");
    ASSERT_EQ(r.end, std::nullopt);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.log, testing::expected(summary(counts("    2", "    3"))));
}

TEST(ReaderFrame, CountsTooWideForTheirFieldAreAsterisks) {
    std::string content = "t\n";
    // 100000 has six digits and the field holds five, so the count of data becomes asterisks.
    // Every line repeats the same A and B, which keeps the other count at 1.
    for (int i = 0; i < 100000; ++i) {
        content += "0 1 2 3 4\n";
    }
    const read_outcome r = testing::read_text(content);
    ASSERT_EQ(r.end, std::nullopt);
    EXPECT_EQ(r.log, testing::expected(summary(counts("    1", "*****"))));
}

// Blanks and the CR of a CR LF line end may follow the keyword. The cases of ReaderFrameEndings
// show the opposite side: a tab, further text, a leading blank or lower case makes the line a
// title.
TEST(ReaderFrame, LayoutKeywordMayBeFollowedByBlanksOnly) {
    const read_outcome r =
        testing::read_text("COMMON_CURRENT      \r\n1\n0 0 1 0 1\n2 0 3 0 4 0.5\n", true);
    ASSERT_EQ(r.end, std::nullopt) << r.out;
    EXPECT_TRUE(r.data.common_current());
    EXPECT_TRUE(r.data.loc_xz);
    // The source and its one datum name four different places, x = 0, 1, 2 and 3, each with z = 0,
    // so four electrodes are stored.
    EXPECT_EQ(r.data.positions.z, (reals{0, 0, 0, 0}));
    EXPECT_EQ(r.log, testing::expected(summary(counts("    1", "    1"))));
}

struct frame_case {
    // Also becomes the test's name through testing::case_name, which turns every character that is
    // not a letter or digit into an underscore. Two texts that differ only in such characters
    // would therefore collide.
    const char* what;
    std::optional<std::string> file;  // nullopt: no file; "/": a directory
    bool loc_xz;
    end_kind end;
    std::string out;  // "\n" line ends; NAME stands for the file name
    // Holds whatever was logged before the ending, such as the summary, followed by the same text
    // as out, because read_with joins to_log and to_output.
    std::string log;
    std::string err;
};

// GoogleTest finds this function by argument-dependent lookup and shows the case by its text;
// otherwise it would print the bytes of the struct.
void PrintTo(const frame_case& c, std::ostream* os) {
    *os << c.what;
}

class ReaderFrameEndings : public ::testing::TestWithParam<frame_case> {};

// Read from a file, as the program does, so that a missing file and a
// directory can be among the cases.
TEST_P(ReaderFrameEndings, WritesExactLines) {
    const frame_case& c = GetParam();
    testing::temp_dir dir;
    const std::string path = dir / "obs.dat";
    // An empty optional is unequal to any string, so the missing-file case takes neither branch
    // and nothing is created at path. An empty string does create a file, one without any line.
    if (c.file == "/") {
        std::filesystem::create_directory(path);
    } else if (c.file) {
        testing::write_file(path, *c.file);
    }
    const read_outcome r = testing::read_path(path, c.loc_xz);
    // r.end is optional: a read that returns normally holds nothing and so fails here too.
    EXPECT_EQ(r.end, c.end);
    // The temporary path replaces NAME in the expected text, as the messages quote the path that
    // was read.
    EXPECT_EQ(r.out, testing::expected(c.out, path));
    EXPECT_EQ(r.log, testing::expected(c.log, path));
    EXPECT_EQ(r.err, testing::expected(c.err, path));
}

const std::string not_found = "\n ERROR: data location file not found: NAME\n";
const std::string z_locations =
    "\nThe Z locations in the data file can only be used with the\ncommon current format.\nNAME\n";
const std::string no_data = "\nError: there is no data.\nNAME\n";
const std::string index_error = "idat_idx(ncur+1)-1 /= ndat\n";
const std::string z_said_first =
    "quavlet: NAME:1: LOC_XZ: the file is in the general layout (its first line is not "
    "\"COMMON_CURRENT\"), which has x positions only";
// The other location mode is the fix only when the first line is a title.
const std::string z_said = z_said_first + ": read it with LOC_X";
// What an ending in a file whose first line looks like the layout keyword adds.
std::string keyword_said(const std::string& title) {
    return "; line 1 holds \"" + title +
           "\", not the layout keyword \"COMMON_CURRENT\" alone in upper case, so the file is "
           "read in the general layout\n";
}

INSTANTIATE_TEST_SUITE_P(
    table, ReaderFrameEndings,
    ::testing::Values(
        frame_case{"missing file", std::nullopt, false, end_kind::input_not_found, not_found,
                   not_found, "quavlet: cannot open input file: NAME: No such file or directory\n"},
        frame_case{"directory", "/", true, end_kind::input_not_found, not_found, not_found,
                   "quavlet: cannot open input file: NAME: Is a directory\n"},
        frame_case{
            "file without any line", "", false, end_kind::io_failure, "", "",
            "quavlet: cannot read the first line of input file: NAME: the file has no line\n"},
        frame_case{"z locations with the general layout", "t\n0 0 1 2 5\n", true,
                   end_kind::malformed_data, z_locations, z_locations, z_said + "\n"},
        frame_case{"keyword in lower case is a title", "common_current\n1\n0 0 1 0 1\n", true,
                   end_kind::malformed_data, z_locations, z_locations,
                   z_said_first + keyword_said("common_current")},
        frame_case{"keyword followed by text is a title", "COMMON_CURRENT x\n", true,
                   end_kind::malformed_data, z_locations, z_locations,
                   z_said_first + keyword_said("COMMON_CURRENT x")},
        frame_case{"keyword followed by a tab is a title", "COMMON_CURRENT\t\n", true,
                   end_kind::malformed_data, z_locations, z_locations,
                   z_said_first + keyword_said("COMMON_CURRENT\\t")},
        frame_case{"keyword after a blank is a title", " COMMON_CURRENT\n1\n0 10 1\n", false,
                   end_kind::malformed_data, "\n1\nError reading data file.\nNAME\n",
                   "\n1\nError reading data file.\nNAME\n",
                   "quavlet: NAME:2: position of B: missing: the line holds 1 value, 5 expected" +
                       keyword_said(" COMMON_CURRENT")},
        frame_case{"title only", "t", false, end_kind::malformed_data, no_data,
                   summary(counts("    0", "    0")) + no_data,
                   "quavlet: NAME:1: no data line follows the first line\n"},
        frame_case{"comments and blank lines only", "t\n% c\n\n  \n!\n", false,
                   end_kind::malformed_data, no_data, summary(counts("    0", "    0")) + no_data,
                   "quavlet: NAME:5: no data line follows the first line\n"},
        frame_case{"no sources", "COMMON_CURRENT\n0\n", false, end_kind::malformed_data, no_data,
                   summary(counts("    0", "    0")) + no_data,
                   "quavlet: NAME:2: count of sources: 0, expected 1 or more\n"},
        frame_case{"negative number of sources", "COMMON_CURRENT\n-5\n", true,
                   end_kind::malformed_data, no_data, summary(counts("   -5", "    0")) + no_data,
                   "quavlet: NAME:2: count of sources: -5, expected 1 or more\n"},
        frame_case{"sources without data", "COMMON_CURRENT\n2\n0 1 0\n1 2 0\n", false,
                   end_kind::malformed_data, no_data, summary(counts("    2", "    0")) + no_data,
                   "quavlet: NAME:3: no source announces a datum: every count of receivers is 0 or "
                   "less\n"},
        frame_case{"negative number of data", "COMMON_CURRENT\n2\n0 1 -1\n1 2 1\n3 4 5\n", false,
                   end_kind::malformed_data, "", summary(counts("    2", "    1")),
                   index_error +
                       "quavlet: NAME:3: count of receivers: source 1 announces -1 data; the "
                       "sources announce 0 data in all, and the file holds 1\n"},
        // In 32-bit arithmetic the two counts would add up to a multiple of 2^32
        // and cancel out.
        frame_case{"negative counts cancelling out in 32 bits",
                   "COMMON_CURRENT\n3\n0 1 -2147483648\n1 2 -2147483648\n2 3 1\n3 4 5\n", false,
                   end_kind::malformed_data, "", summary(counts("    3", "    1")),
                   index_error +
                       "quavlet: NAME:3: count of receivers: source 1 announces -2147483648 data; "
                       "the sources announce -4294967295 data in all, and the file holds 1\n"}),
    testing::case_name<frame_case>);

// A read that fails part-way (a disk that breaks, a network file system that
// goes away) ends the run with the fatal report in either layout; it is never
// taken for the end of the file, nor does a failure held for later win.
TEST(ReaderFrame, AFailedReadIsNeverTheEndOfTheFile) {
    struct failure_case {
        const char* what;
        std::string file;
        bool loc_xz;
        std::size_t lines;  // handed out before the failure, counted over every pass
    };
    // Five lines each. In the general file the second is a comment, so 1 + 2 lines end after the
    // first datum, and 5 lines put the failure exactly where the end of the file would be.
    const std::string general = "t\n% c\n0 0 1 2 5\n0 0 2 3 6\n0 0 3 4 7\n";
    const std::string common = "COMMON_CURRENT\n1\n0 1 2\n5 6 7 0.5\n6 7 8 0.5\n";
    const failure_case cases[] = {
        // The frame reads the first line; the layout reader goes on from there.
        {"general, part-way", general, false, 1 + 2},
        {"general, where the file would end", general, false, 5},
        {"general, after a value that does not read", "t\n0 0 1 2 x\n0 0 2 3 6\n0 0 3 4 7\n", false,
         3},
        {"common-current, at a header", common, false, 2},
        {"common-current, at the last datum", common, false, 4},
        {"common-current x and z, at the first datum",
         "COMMON_CURRENT\n1\n0 0 1 0 2\n5 0 6 0 7\n6 0 7 0 8\n", true, 3},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        line_input input(testing::failing_source(c.file, c.lines, EIO));
        const read_outcome r = testing::read_input(input, c.loc_xz);
        EXPECT_EQ(r.end, end_kind::io_failure);
        // The wording for EIO is taken from strerror, so the check follows the platform's own
        // text.
        EXPECT_EQ(r.err, testing::expected("quavlet: cannot read input file: NAME: " +
                                           std::string(std::strerror(EIO)) + "\n"));
        // Not even the summary may appear, since counts from a partly read file would look like a
        // finished read.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.log, "");
        // With every line there, the same file reads, or meets its own error.
        line_input whole(testing::failing_source(c.file, 100, EIO));
        // 100 lines are far more than any of these files holds, so the failure is not reached. The
        // check is only for a different ending, as the file with the x still has an error of its
        // own.
        EXPECT_NE(testing::read_input(whole, c.loc_xz).end, end_kind::io_failure);
    }
}

}  // namespace
}  // namespace quavlet
