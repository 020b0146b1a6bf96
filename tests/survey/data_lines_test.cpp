#include "survey/data_lines.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_support.hpp"
#include "text/line_input.hpp"
#include "text_sources.hpp"

namespace quavlet {
namespace {

struct open_text {
    line_input input;
    observation_file file{input, "obs.dat"};
    explicit open_text(std::string bytes) : input(memory_source(std::move(bytes))) {}
    explicit open_text(std::unique_ptr<byte_source> source) : input(std::move(source)) {}
};

TEST(NextDataLine, SkipsCommentsAndBlankLinesAndKeepsTheLastLineAtTheEnd) {
    // The line is a view of the line input's storage: the last line read must
    // still be there once the end has been found, whether the input came in
    // one read or in pieces, the last line with a line end or without.
    for (const std::string last : {"% last\n", "% last", "% last\r\n"}) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE("last line \"" + last + "\", pieces of " + std::to_string(piece));
            const std::string bytes = "% c\n\nvalues 1\n   \n!x\nvalues 2\n" + last;
            open_text f(piece == 0 ? memory_source(bytes)
                                   : testing::piecewise_source(bytes, piece));
            data_line line;
            EXPECT_EQ(line.shown(), "");
            ASSERT_TRUE(next_data_line(f.file, line));
            EXPECT_EQ(line.shown(), "values 1");
            ASSERT_TRUE(next_data_line(f.file, line));
            EXPECT_EQ(line.shown(), "values 2");
            EXPECT_FALSE(next_data_line(f.file, line));
            EXPECT_EQ(line.shown(), "% last");
            EXPECT_FALSE(next_data_line(f.file, line));
            EXPECT_EQ(line.shown(), "% last");
        }
    }
}

TEST(NextDataLine, EachLineAloneCutAt500Characters) {
    // Nothing of a longer line before may show after a shorter one.
    open_text f("a long line\r\nab\r\n" + std::string(600, 'y') + "\nx\r\nlonger again\nz\r\n");
    data_line line;
    for (const std::string& expected :
         {std::string("a long line"), std::string("ab"), std::string(500, 'y'), std::string("x"),
          std::string("longer again"), std::string("z")}) {
        ASSERT_TRUE(next_data_line(f.file, line));
        EXPECT_EQ(line.text, expected);
    }
}

TEST(IpTypeStep, TakesTheValueAndMovesToTheNextContentLine) {
    using step = ip_type_step::kind;
    open_text f("IPTYPE=0\n% c\n1 2 3 4\nIPTYPE=x\nIPTYPE= 7\n");
    data_line line;
    std::int32_t ip_type = -1;
    ASSERT_TRUE(next_data_line(f.file, line));
    EXPECT_EQ(take_ip_type(f.file, line, ip_type), (ip_type_step{step::taken, 1}));
    EXPECT_EQ(ip_type, 0);
    EXPECT_EQ(line.shown(), "1 2 3 4");
    EXPECT_EQ(line.number, 3);
    // not an IP-type line: nothing to do
    EXPECT_EQ(take_ip_type(f.file, line, ip_type).what, step::none);
    EXPECT_EQ(line.shown(), "1 2 3 4");
    ASSERT_TRUE(next_data_line(f.file, line));
    EXPECT_EQ(take_ip_type(f.file, line, ip_type), (ip_type_step{step::unreadable, 4}));
    EXPECT_EQ(line.shown(), "IPTYPE=x");
    ASSERT_TRUE(next_data_line(f.file, line));
    // the last line stands for the next
    EXPECT_EQ(take_ip_type(f.file, line, ip_type), (ip_type_step{step::file_ended, 5}));
    EXPECT_EQ(ip_type, 7);
    EXPECT_EQ(line.shown(), "IPTYPE= 7");
    EXPECT_EQ(line.number, 5);
}

}  // namespace
}  // namespace quavlet
