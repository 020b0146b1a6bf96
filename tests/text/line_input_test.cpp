#include "text/line_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "text_sources.hpp"

namespace quavlet {
namespace {

using testing::temp_dir;
using testing::write_file;
using records = std::vector<std::string>;

// Every record of the bytes as read into a padded buffer of the given size,
// the source handing out at most piece bytes per read.
records records_of(const std::string& bytes, std::size_t size, std::size_t piece = SIZE_MAX) {
    line_input input(testing::piecewise_source(bytes, piece));
    records got;
    std::vector<char> buffer(size);
    input_outcome outcome;
    while ((outcome = input.read_line(buffer)).is_done()) {
        got.emplace_back(buffer.data(), buffer.size());
    }
    EXPECT_TRUE(outcome.is_end());
    return got;
}

TEST(LineInput, LineEndsPaddingAndCutting) {
    struct read_case {
        std::string bytes;
        std::size_t size;
        records expected;
    };
    const read_case cases[] = {
        {"ab\r\ncd\n", 4, {"ab  ", "cd  "}},
        {"ab\ncd", 4, {"ab  ", "cd  "}},  // last line without LF
        {"", 4, {}},
        {"\n\r\n", 2, {"  ", "  "}},
        {"a\rb\r\r\n", 5, {"a\rb\r "}},  // only the CR before LF goes
        {"ab\r", 4, {"ab\r "}},          // no LF: the CR stays
        {"abcdef\nxy\n", 4, {"abcd", "xy  "}},
        {"abcd\r\n", 4, {"abcd"}},
        {"abcd\r\n", 3, {"abc"}},
        {std::string("a\0b\tc\n", 6), 6, {std::string("a\0b\tc ", 6)}},
    };
    // Whole, and a byte or three at a time: a record may span any number of
    // reads of the source, a CR LF included.
    for (const std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{3}}) {
        for (const read_case& c : cases) {
            EXPECT_EQ(records_of(c.bytes, c.size, piece), c.expected)
                << '"' << c.bytes << "\" into " << c.size << ", pieces of " << piece;
        }
    }
}

TEST(LineInput, LongLinesAcrossTheChunk) {
    const std::string long_line(200000, 'x');
    const records got = records_of(long_line + "\r\n" + "next\r\n" + long_line, 500);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::string(500, 'x'));
    EXPECT_EQ(got[1], "next" + std::string(496, ' '));
    EXPECT_EQ(got[2], std::string(500, 'x'));

    // A CR LF split across two chunks is still one line end.
    std::string bytes(65535, 'y');
    bytes += "\r\nz";
    EXPECT_EQ(records_of(bytes, 4), (records{"yyyy", "z   "}));
}

TEST(LineInput, StoredCountLeavesTheRestOfTheBuffer) {
    line_input input(memory_source("first\r\nsecond line\n"));
    std::array<char, 8> buffer{};
    buffer.fill('#');
    std::size_t stored = 99;
    ASSERT_EQ(input.read_line(buffer, stored), input_outcome::done());
    EXPECT_EQ(stored, 5u);
    // the dropped CR may stand just after the line; the rest is untouched
    EXPECT_EQ(std::string(buffer.data(), 5) + std::string(buffer.data() + 6, 2), "first##");
    ASSERT_EQ(input.read_line(buffer, stored), input_outcome::done());
    EXPECT_EQ(stored, 8u);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "second l");
    EXPECT_EQ(input.read_line(buffer), input_outcome::end());
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "second l");
}

TEST(LineInput, AFailedReadGivesItsErrno) {
    line_input input(testing::failing_source("one\ntwo\nthree\n", 2, EIO));
    std::array<char, 8> buffer{};
    EXPECT_EQ(input.read_line(buffer), input_outcome::done());
    EXPECT_EQ(input.read_line(buffer), input_outcome::done());
    EXPECT_EQ(input.read_line(buffer), input_outcome::failed(EIO));
}

TEST(OpenInputSource, ReadsAFileAndRefusesWhatIsNotOne) {
    temp_dir dir;
    write_file(dir / "f", "line 1\nline 2");
    std::unique_ptr<byte_source> source;
    ASSERT_EQ(open_input_source((dir / "f").string(), source), input_outcome::done());
    line_input input(std::move(source));
    std::array<char, 6> buffer{};
    for (const char* expected : {"line 1", "line 2"}) {
        ASSERT_EQ(input.read_line(buffer), input_outcome::done());
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);
    }
    EXPECT_EQ(input.read_line(buffer), input_outcome::end());
    EXPECT_EQ(open_input_source((dir / "missing").string(), source), input_outcome::failed(ENOENT));
    EXPECT_EQ(open_input_source(dir.path().string(), source), input_outcome::failed(EISDIR));
}

}  // namespace
}  // namespace quavlet
