// The common-current layout reader: what it stores in both location modes,
// sources with no data, and every ending with its exact lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reader_test_support.hpp"
#include "survey/survey_check.hpp"

namespace quavlet {
namespace {

using testing::positions;
using testing::read_ok;
using testing::read_outcome;
using testing::source_fields_of;
using testing::sources_of;
using testing::values_of;
using testing::x_of;
using testing::z_of;
using counts = std::vector<std::int32_t>;

using CommonCurrentReader = ::testing::Test;

// With the location flag false, a header line holds A, B and a datum count, and a datum line holds
// M, N, a value and a standard deviation. Here "0 10 2" claims the next two lines, and "10 20 1"
// after the IP-type line claims one.
TEST_F(CommonCurrentReader, ReadsTheNineLineExampleWithXOnly) {
    const survey_data s = read_ok(
        "COMMON_CURRENT\n% a comment\n2\n0 10 2\n20 30 1.5 0.1\n30 40 2.5 0.2\n"
        "IPTYPE=0\n10 20 1\n40 50 3.5 0.3\n",
        false);
    EXPECT_TRUE(s.common_current());
    EXPECT_EQ(s.title, "COMMON_CURRENT");
    EXPECT_EQ(s.ncur, 2);
    EXPECT_EQ(s.ndat(), 3);
    const auto sources = source_fields_of(s);
    // One count per source, in file order; they add up to the three data.
    EXPECT_EQ(sources.ndat, (counts{2, 1}));
    EXPECT_EQ(sources.xa, (positions{0, 10}));
    EXPECT_EQ(sources.xb, (positions{10, 20}));
    // m and n hold electrode numbers, so x_of looks the positions up before comparing.
    EXPECT_EQ(x_of(s, sources_of(s).m), (positions{20, 30, 40}));
    EXPECT_EQ(x_of(s, sources_of(s).n), (positions{30, 40, 50}));
    EXPECT_EQ(values_of(s), (positions{1.5, 2.5, 3.5}));
    // One electrode per distinct position, A and B among them; no z.
    EXPECT_EQ(s.positions.x, (reals{0, 10, 20, 30, 40, 50}));
    EXPECT_TRUE(s.positions.z.empty());
}

// The keyword has 14 characters and 86 blanks fill the line to 100, so the extra words start at
// character 101. The title also comes back without its trailing blanks.
TEST_F(CommonCurrentReader, KnowsItsKeywordInTheFirst100CharactersOfTheFirstLine) {
    // What lies beyond the title's 100 characters is not part of the title.
    const survey_data s = read_ok(
        "COMMON_CURRENT" + std::string(86, ' ') + "not the title\n1\n0 10 1\n20 30 1.5\n", false);
    EXPECT_TRUE(s.common_current());
    EXPECT_EQ(s.title, "COMMON_CURRENT");
}

// With the location flag true, each position is an x and a z. The header "0 -1 10 -2 2" is A at
// (0, -1), B at (10, -2) and two data. All ten z values differ, so a mixed-up column would show in
// one of the checks.
TEST_F(CommonCurrentReader, ReadsTheNineLineExampleWithXAndZ) {
    const survey_data s = read_ok(
        "COMMON_CURRENT\n% a comment\n2\n0 -1 10 -2 2\n20 -3 30 -4 1.5 0.1\n30 -5 40 -6 2.5 0.2\n"
        "IPTYPE=0\n10 -7 20 -8 1\n40 -9 50 -10 3.5 0.3\n",
        true);
    const auto sources = source_fields_of(s);
    EXPECT_EQ(sources.ndat, (counts{2, 1}));
    EXPECT_EQ(sources.xa, (positions{0, 10}));
    EXPECT_EQ(sources.za, (positions{-1, -7}));
    EXPECT_EQ(sources.xb, (positions{10, 20}));
    EXPECT_EQ(sources.zb, (positions{-2, -8}));
    EXPECT_EQ(x_of(s, sources_of(s).m), (positions{20, 30, 40}));
    EXPECT_EQ(z_of(s, sources_of(s).m), (positions{-3, -5, -9}));
    EXPECT_EQ(x_of(s, sources_of(s).n), (positions{30, 40, 50}));
    EXPECT_EQ(z_of(s, sources_of(s).n), (positions{-4, -6, -10}));
    EXPECT_EQ(values_of(s), (positions{1.5, 2.5, 3.5}));
}

TEST_F(CommonCurrentReader, AnElectrodeIsItsXAndZTogether) {
    // (10, 0) as B, then M; (10, 1) is another electrode; -0 is not 0.
    const survey_data s =
        read_ok("COMMON_CURRENT\n1\n0 0 10 0 2\n10 0 10 1 1.5\n10 -0 0 0 2.5\n", true);
    EXPECT_EQ(s.positions.x, (reals{0, 10, 10, 10}));
    EXPECT_EQ(s.positions.z, (reals{0, 0, 1, -0.0}));
    // -0.0 compares equal to 0, so the comparison above would also pass for a plain zero; the sign
    // bit tells them apart.
    EXPECT_TRUE(std::signbit(s.positions.z[3]));
    // Numbers follow first appearance: A (0, 0) is 0, B (10, 0) is 1 and is met again as the first
    // M, N (10, 1) is 2, and (10, -0) is 3. The last N, (0, 0), gets number 0 back.
    EXPECT_EQ(sources_of(s).m, (electrode_ids{1, 3}));
    EXPECT_EQ(sources_of(s).n, (electrode_ids{2, 0}));
}

// Fields after the expected ones are ignored on the count, header and datum lines. Reading stops
// once the third source has its one datum, so neither the free text nor IPTYPE=9 at the end causes
// an error.
TEST_F(CommonCurrentReader, SourcesWithoutDataAndIgnoredLines) {
    const survey_data s = read_ok(
        "COMMON_CURRENT\n"
        "3 surplus\n"
        "0 1 0\n"  // a source without data
        "IPTYPE=0\n"
        "1 2 2 9\n"
        "20 30 1.5 junk\n"  // the first datum has no standard deviation...
        "30 40 2.5 0\n"     // ...so a later one is neither read nor checked
        "2 3 1\n"
        "40 50 3.5\n"
        "anything at all\n"
        "IPTYPE=9\n",
        false);
    EXPECT_EQ(s.ncur, 3);
    EXPECT_EQ(s.ndat(), 3);
    const auto sources = source_fields_of(s);
    // A source without data keeps its place with a count of 0, and its electrodes are still
    // stored.
    EXPECT_EQ(sources.ndat, (counts{0, 2, 1}));
    EXPECT_EQ(sources.xa, (positions{0, 1, 2}));
    EXPECT_EQ(values_of(s), (positions{1.5, 2.5, 3.5}));
}

struct error_case {
    const char* what;
    std::string file;  // after the line "COMMON_CURRENT"
    // True reads every position as an x and z pair, false as x alone.
    bool loc_xz;
    std::string out;  // "\n" line ends; NAME stands for the file name
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description instead
// of the bytes of the struct.
void PrintTo(const error_case& c, std::ostream* os) {
    *os << c.what;
}

// Reader errors: their lines on standard output, the same lines in the run
// log, and exit status 65.
class CommonCurrentReaderErrors : public ::testing::TestWithParam<error_case> {};

// The keyword line is put in front of each case's text, both for the reader and for the check of
// the error stream, so both work on the same file contents.
TEST_P(CommonCurrentReaderErrors, WritesExactLines) {
    const error_case& c = GetParam();
    const read_outcome r = testing::read_text("COMMON_CURRENT\n" + c.file, c.loc_xz);
    EXPECT_EQ(r.end, end_kind::malformed_data);
    EXPECT_EQ(r.out, testing::expected(c.out));
    EXPECT_EQ(r.log, r.out);
    EXPECT_TRUE(testing::says_where(r.err, "COMMON_CURRENT\n" + c.file));
}

// Follows the echoed line in the expected text. The echo is the last line reached, which can be a
// comment, and is empty when nothing follows the keyword.
const std::string read_error = "Error reading data file: NAME\n";

// Counts, headers and positions fail in a first pass, values and deviations in a second, so a bad
// position on a late line is reported before a bad value on an early one. An announced 2147483647,
// the largest signed 32-bit integer, ends as a plain read error when the lines run out. One
// IP-type line may stand directly before a header; elsewhere it is read as an ordinary line and
// fails. In the x-z file read with x only, "0 0 10 0 1" announces ten data, so the file ends too
// early.
INSTANTIATE_TEST_SUITE_P(
    table, CommonCurrentReaderErrors,
    ::testing::Values(
        error_case{"no line after the keyword", "", false, "\n\n" + read_error},
        error_case{"only comments after the keyword", "% one\n\n", false, "\n\n" + read_error},
        error_case{"count not an integer", "2.0\n", false, "\n2.0\n" + read_error},
        error_case{"count null", ",2\n", false, "\n,2\n" + read_error},
        error_case{"header missing", "1\n% c\n", false, "\n% c\n" + read_error},
        error_case{"header too short", "1\n0 10\n", false, "\n0 10\n" + read_error},
        error_case{"header count not an integer", "1\n0 10 1.5\n", false,
                   "\n0 10 1.5\n" + read_error},
        error_case{"header too short with z", "1\n0 0 10 1\n20 0 30 0 1\n", true,
                   "\n0 0 10 1\n" + read_error},
        error_case{"datum position missing", "1\n0 10 2\n20 30 1 1\n30\n", false,
                   "\n30\n" + read_error},
        error_case{"file ends before the last datum", "1\n0 10 3\n20 30 1 1\n30 40 1 1\n% tail\n",
                   false, "\n% tail\n" + read_error},
        error_case{"two billion data announced", "1\n0 10 2147483647\n20 30 1 1\n", false,
                   "\n20 30 1 1\n" + read_error},
        error_case{"two billion sources announced", "2147483647\n0 10 1\n20 30 1 1\n", false,
                   "\n20 30 1 1\n" + read_error},
        error_case{"ip type 1", "1\nIPTYPE=1\n0 10 1\n20 30 1 1\n", false,
                   "\nError: for DC data, IPTYPE should be 0.\nNAME\n"},
        error_case{"ip type -1 before a later source", "2\nIPTYPE=0\n0 1 0\nIPTYPE=-1\n0 2 0\n",
                   false, "\nError: for DC data, IPTYPE should be 0.\nNAME\n"},
        error_case{"ip type without a number", "1\nIPTYPE=x\n0 10 1\n", false,
                   "\nIPTYPE=x\n" + read_error},
        error_case{"ip type twice", "1\nIPTYPE=0\nIPTYPE=0\n0 10 1\n", false,
                   "\nIPTYPE=0\n" + read_error},
        error_case{"ip type between data", "1\n0 10 2\n20 30 1 1\nIPTYPE=0\n30 40 1 1\n", false,
                   "\nIPTYPE=0\n" + read_error},
        error_case{"ip type last", "1\nIPTYPE=0\n", false, "\nIPTYPE=0\n" + read_error},
        error_case{"ip type last, then a comment", "1\nIPTYPE=0\n% c\n", false,
                   "\n% c\n" + read_error},
        error_case{"ip type in lower case", "1\niptype=0\n0 10 1\n", false,
                   "\niptype=0\n" + read_error},
        error_case{"ip type after blanks", "1\n IPTYPE=0\n0 10 1\n", false,
                   "\n IPTYPE=0\n" + read_error},
        error_case{"standard deviation 0", "1\n0 10 2\n20 30 1 1\n30 40 1 0\n", false,
                   "\n30 40 1 0\nStandard deviation must be greater than zero.\nNAME\n"},
        error_case{"standard deviation negative with z", "1\n0 0 10 0 1\n20 0 30 0 1 -2\n", true,
                   "\n20 0 30 0 1 -2\nStandard deviation must be greater than zero.\nNAME\n"},
        error_case{"standard deviation missing later", "1\n0 10 2\n20 30 1 1\n30 40 1\n", false,
                   "\n30 40 1\n" + read_error},
        error_case{"value missing", "1\n0 10 1\n20 30\n", false, "\n20 30\n" + read_error},
        error_case{"value malformed with z", "1\n0 0 10 0 1\n20 0 30 0 1..5\n", true,
                   "\n20 0 30 0 1..5\n" + read_error},
        error_case{"x-z file read with x only", "1\n0 0 10 0 1\n20 0 30 0 1 1\n", false,
                   "\n20 0 30 0 1 1\n" + read_error},
        error_case{"first-pass error reported before an earlier second-pass one",
                   "2\n0 10 1\n20 30 x 1\n10 20 1\n30 y 1 1\n", false, "\n30 y 1 1\n" + read_error},
        error_case{"first-pass error reported before an earlier bad deviation",
                   "2\n0 10 1\n20 30 1 0\n10 20 1\n", false, "\n10 20 1\n" + read_error}),
    testing::case_name<error_case>);

}  // namespace
}  // namespace quavlet
