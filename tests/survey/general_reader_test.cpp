// The general layout reader: what it stores, how it groups the lines by
// current source, and every ending with its exact lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reader_test_support.hpp"
#include "survey/general_sources.hpp"
#include "survey/survey_check.hpp"

namespace quavlet {
namespace {

using testing::lines_of;
using testing::positions;
using testing::read_ok;
using testing::read_outcome;
using testing::values_of;
using testing::x_of;

class GeneralReader : public ::testing::Test {
  protected:
    // The values in the order of the data grouped by source.
    static positions grouped_values(const survey_data& s) {
        positions values;
        for (const std::int32_t line : grouped_order(lines_of(s))) {
            values.push_back(s.dobs[static_cast<std::size_t>(line)]);
        }
        return values;
    }
};

TEST_F(GeneralReader, KeepsTheFiveLineExampleInFileOrder) {
    const survey_data s = read_ok(
        "a title\n"
        "% comment\n"
        "0 0 10 20 5\n"
        "0 0 20 30 6\n"
        "-10 0 10 20 7\n");
    EXPECT_EQ(s.title, "a title");
    EXPECT_FALSE(s.common_current());
    EXPECT_EQ(s.ndat(), 3);
    EXPECT_EQ(s.ncur, 2);
    EXPECT_EQ(values_of(s), (positions{5, 6, 7}));
    const general_layout& lines = lines_of(s);
    EXPECT_EQ(x_of(s, lines.a), (positions{0, 0, -10}));
    EXPECT_EQ(x_of(s, lines.b), (positions{0, 0, 0}));
    EXPECT_EQ(x_of(s, lines.m), (positions{10, 20, 10}));
    EXPECT_EQ(x_of(s, lines.n), (positions{20, 30, 20}));
    // Each distinct position once, in order of first appearance; no z.
    EXPECT_EQ(s.positions.x, (reals{0, 10, 20, 30, -10}));
    EXPECT_TRUE(s.positions.z.empty());
    EXPECT_EQ(broken_rule(s), "");
    // Grouped by source: (-10, 0) first, then (0, 0) with its two lines,
    // which the exchange passes leave the other way round.
    EXPECT_EQ(grouped_values(s), (positions{7, 6, 5}));
}

// The exchange passes do not keep the file order of equal (A, B) pairs:
// A values 2, 2, 1 end up as L3, L2, L1.
TEST_F(GeneralReader, OrderOfEqualPairsFollowsTheExchangePasses) {
    const survey_data moved = read_ok("t\n2 5 1 0 1\n2 5 2 0 2\n1 5 3 0 3\n");
    EXPECT_EQ(grouped_values(moved), (positions{3, 2, 1}));
    EXPECT_EQ(moved.ncur, 2);

    const survey_data kept = read_ok("t\n2 5 1 0 1\n2 5 2 0 2\n2 5 3 0 3\n");
    EXPECT_EQ(grouped_values(kept), (positions{1, 2, 3}));
    EXPECT_EQ(kept.ncur, 1);

    // B sorted within equal A.
    const survey_data by_b = read_ok("t\n1 9 0 0 1 0.1\n0 3 0 0 2 0.2\n1 4 0 0 3 0.3\n");
    EXPECT_EQ(grouped_values(by_b), (positions{2, 3, 1}));
    EXPECT_EQ(by_b.ncur, 3);
}

TEST_F(GeneralReader, SourcesAreExactPairsOfPositions) {
    // Swapped A and B: two sources. -0 and +0: one source. One bit apart: two.
    EXPECT_EQ(read_ok("t\n0 5 1 2 1\n5 0 1 2 1\n").ncur, 2);
    const survey_data zeros = read_ok("t\n-0 0 1 2 1\n0 -0 1 2 1\n");
    EXPECT_EQ(zeros.ncur, 1);
    // Two electrodes, each kept as read.
    EXPECT_TRUE(std::signbit(x_of(zeros, lines_of(zeros).a)[0]));
    EXPECT_FALSE(std::signbit(x_of(zeros, lines_of(zeros).a)[1]));
    EXPECT_EQ(zeros.positions.x.size(), 4u);
    EXPECT_EQ(read_ok("t\n1 2 1 2 1\n1.0000000000000002 2 1 2 1\n").ncur, 2);
}

TEST_F(GeneralReader, FirstDataLineDecidesTheStandardDeviationColumn) {
    // Five values first: a sixth value later is ignored, even 0 or negative.
    const survey_data five = read_ok("t\n0 1 2 3 4\n0 1 2 3 5 0\n0 1 2 3 6 -1\n");
    EXPECT_EQ(values_of(five), (positions{4, 5, 6}));

    read_ok("t\n0 1 2 3 4 0.5\n0 1 2 3 5 0.25 junk\n");

    // A sixth field that is a word, a null value or cut by a slash leaves the
    // file without the column; the fifth value still has to read.
    for (const char* first : {"0 1 2 3 4 word", "0,1,2,3,4,,", "0 1 2 3 4 / 7"}) {
        const survey_data s = read_ok(std::string("t\n") + first + "\n0 1 2 3 5 0\n");
        EXPECT_EQ(values_of(s), (positions{4, 5})) << first;
    }
}

TEST_F(GeneralReader, SkipsCommentsBlankLinesAndAcceptedIpTypes) {
    const survey_data s = read_ok(
        "title\r\n"
        "! comment\r\n"
        "\r\n"
        "      \n"
        "IPTYPE=0\n"
        "0\t1,2 , 3 4\n"
        "% IPTYPE=1 in a comment\n"
        "IPTYPE= 0\n"
        "2*0 2 3 5 / ignored\n"
        "0 1 2 3 6\n");  // last line without line end
    EXPECT_EQ(s.ndat(), 3);
    EXPECT_EQ(x_of(s, lines_of(s).a), (positions{0, 0, 0}));
    EXPECT_EQ(x_of(s, lines_of(s).b), (positions{1, 0, 1}));
    EXPECT_EQ(x_of(s, lines_of(s).m), (positions{2, 2, 2}));
    EXPECT_EQ(s.ncur, 2);
}

TEST_F(GeneralReader, LongLinesAreCutAt500Characters) {
    // The standard deviation stands beyond column 500 and is never seen: the
    // next line, without one, reads.
    const std::string first = "0 1 2 3 4" + std::string(491, ' ') + "0.5";
    const survey_data s = read_ok("t" + std::string(150, 'x') + "\n" + first + "\n0 1 2 3 5\n");
    EXPECT_EQ(values_of(s), (positions{4, 5}));
    EXPECT_EQ(s.title, "t" + std::string(99, 'x'));
}

struct error_case {
    const char* what;
    std::string file;
    std::string out;  // "\n" line ends; NAME stands for the file name
};

void PrintTo(const error_case& c, std::ostream* os) {
    *os << c.what;
}

// Reader errors: their lines on standard output, the same lines in the run
// log, and exit status 65.
class GeneralReaderErrors : public ::testing::TestWithParam<error_case> {};

TEST_P(GeneralReaderErrors, WritesExactLines) {
    const error_case& c = GetParam();
    const read_outcome r = testing::read_text(c.file);
    EXPECT_EQ(r.end, end_kind::malformed_data);
    EXPECT_EQ(r.out, testing::expected(c.out));
    EXPECT_EQ(r.log, r.out);
    EXPECT_TRUE(testing::says_where(r.err, c.file));
}

INSTANTIATE_TEST_SUITE_P(
    table, GeneralReaderErrors,
    ::testing::Values(
        error_case{"comment sign in column 2", "t\n0 0 1 2 5\n %c\n",
                   "\n %c\nError reading data file.\nNAME\n"},
        error_case{"tabs only", "t\n\t\t\n", "\n\t\t\nError reading data file.\nNAME\n"},
        error_case{"null position", "t\n0,,10,20,5\n",
                   "\n0,,10,20,5\nError reading data file.\nNAME\n"},
        error_case{"slash among positions", "t\n0 1 / 2 3 5\n",
                   "\n0 1 / 2 3 5\nError reading data file.\nNAME\n"},
        error_case{"ip type 1 shows the next data line",
                   "t\n0 0 1 2 5\nIPTYPE=1\n% skipped\n7 8 9 10 11\n",
                   "\nError: for DC data, IPTYPE should be 0.\n7 8 9 10 11\nNAME\n"},
        error_case{"ip type in lower case", "t\niptype=0\n0 0 1 2 5\n",
                   "\niptype=0\nError reading data file.\nNAME\n"},
        error_case{"ip type after blanks", "t\n IPTYPE=0\n",
                   "\n IPTYPE=0\nError reading data file.\nNAME\n"},
        error_case{"ip type without a number", "t\nIPTYPE=\n0 0 1 2 5\n",
                   "\nIPTYPE=\nError reading data file.\nNAME\n"},
        error_case{"ip type not an integer", "t\nIPTYPE=1.5\n0 0 1 2 5\n",
                   "\nIPTYPE=1.5\nError reading data file.\nNAME\n"},
        error_case{"ip type 0 twice in a row", "t\nIPTYPE=0\nIPTYPE=0\n0 0 1 2 5\n",
                   "\nIPTYPE=0\nError reading data file.\nNAME\n"},
        error_case{"ip type 2 then 0 in a row", "t\nIPTYPE=2\nIPTYPE=0\n0 0 1 2 5\n",
                   "\nError: for DC data, IPTYPE should be 0.\nIPTYPE=0\nNAME\n"},
        error_case{"ip type 0 last", "t\n0 0 1 2 5\nIPTYPE=0\n",
                   "\nIPTYPE=0\nError reading data file.\nNAME\n"},
        error_case{"ip type 3 last", "t\n0 0 1 2 5\nIPTYPE=3",
                   "\nError: for DC data, IPTYPE should be 0.\nIPTYPE=3\nNAME\n"},
        error_case{"ip type 0 last, then a comment", "t\nIPTYPE=0\n% end\n",
                   "\n% end\nError reading data file.\nNAME\n"},
        error_case{"ip type 0 last, then a blank line", "t\nIPTYPE=0\n% end\n   \n",
                   "\n\nError reading data file.\nNAME\n"},
        error_case{"ip type 4 last, then a comment", "t\nIPTYPE=4\n! end\n",
                   "\nError: for DC data, IPTYPE should be 0.\n! end\nNAME\n"},
        error_case{"four values: second pass", "t\n0 0 1 2\n",
                   "\n0 0 1 2\nError reading data file.\nNAME\n"},
        error_case{"first-pass error before second-pass ones",
                   "t\n0 0 1 2\n0 0 1 2 5 0\n0 0 x 2 5\n",
                   "\n0 0 x 2 5\nError reading data file.\nNAME\n"},
        error_case{"malformed value", "t\n0 0 1 2 5 1\n0 0 1 2 5e 1\n",
                   "\n0 0 1 2 5e 1\nError reading data file.\nNAME\n"},
        error_case{"six then five values", "t\n0 0 1 2 5 1\n0 0 1 2 6\n",
                   "\n0 0 1 2 6\nError reading data file.\nNAME\n"},
        error_case{"standard deviation 0", "t\n0 0 1 2 5 1\n0 0 1 2 6 0.0   \n",
                   "\n0 0 1 2 6 0.0\nStandard deviation must be greater than zero.\nNAME\n"},
        error_case{"standard deviation -0", "t\n0 0 1 2 5 -0\n",
                   "\n0 0 1 2 5 -0\nStandard deviation must be greater than zero.\nNAME\n"},
        error_case{"standard deviation negative, earlier than a bad value",
                   "t\n0 0 1 2 5 -1e-300\n0 0 1 2 x 1\n",
                   "\n0 0 1 2 5 -1e-300\nStandard deviation must be greater than zero.\nNAME\n"},
        error_case{"line echoed cut at 500 characters",
                   "t\n" + std::string(498, ' ') + "x,yz" + std::string(200, 'w') + "\n",
                   "\n" + std::string(498, ' ') + "x,\nError reading data file.\nNAME\n"}),
    testing::case_name<error_case>);

}  // namespace
}  // namespace quavlet
