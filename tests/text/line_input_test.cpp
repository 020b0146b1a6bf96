#include "text/line_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"
#include "text_sources.hpp"

namespace quavlet {
namespace {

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

// Every record as next_line gives it with that limit.
records viewed_records(const std::string& bytes, std::size_t limit, std::size_t piece) {
    line_input input(testing::piecewise_source(bytes, piece));
    records got;
    std::string_view line;
    input_outcome outcome;
    while ((outcome = input.next_line(limit, line)).is_done()) {
        got.emplace_back(line);
        if (input.line_number() != static_cast<std::int64_t>(got.size())) {
            ADD_FAILURE() << "record " << got.size() << " numbered " << input.line_number();
        }
    }
    EXPECT_TRUE(outcome.is_end());
    // The end reads no record: the last one keeps its number and its text.
    EXPECT_EQ(input.line_number(), static_cast<std::int64_t>(got.size()));
    if (!got.empty()) {
        EXPECT_EQ(line, got.back());
    }
    return got;
}

// Many short lines of every length up to 130, some ending in CR LF, some
// empty, and CRs inside: about 190 KB.
std::string many_short_lines() {
    std::string text;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t length = (state >> 8) % 131;
        for (std::size_t k = 0; k < length; ++k) {
            text += (k * 7 + state) % 23 == 0 ? '\r' : static_cast<char>('a' + (k + i) % 26u);
        }
        text += (state >> 20) % 3 == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST(LineInput, NextLineGivesTheRecords) {
    const std::string long_line(200000, 'x');
    std::string split_crlf(65535, 'y');  // a CR LF across the first read of a chunk
    split_crlf += "\r\nz\r\n";
    const std::string texts[] = {
        "ab\r\ncd\n",
        "ab\ncd",
        "",
        "\n\r\n",
        "a\rb\r\r\n",
        "ab\r",
        "abcdef\nxy\n",
        "abcd\r\n\r\n\r",
        std::string("a\0b\tc\n", 6),
        long_line + "\r\nnext\r\n" + long_line,
        long_line + "\r",
        split_crlf,
        std::string(65536, 'w') + "\n" + std::string(65535, 'v') + "\r\n\n",
        many_short_lines(),
        many_short_lines() + "no line feed at the end",
    };
    for (const std::string& text : texts) {
        for (const std::size_t limit :
             {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{500},
              std::size_t{70000}, SIZE_MAX}) {
            for (const std::size_t piece :
                 {SIZE_MAX, std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
                if (text.size() > 1000 && piece < 4096) {
                    continue;  // a byte at a time is slow, and adds nothing there
                }
                ASSERT_EQ(viewed_records(text, limit, piece),
                          testing::reference_records(text, limit))
                    << text.size() << " bytes \"" << text.substr(0, 12) << "\", limit " << limit
                    << ", pieces of " << piece;
            }
        }
    }
}

TEST(LineInput, NextLineAndReadLineTakeTurns) {
    const std::string long_line(100000, 'q');
    line_input input(memory_source("one\r\n" + long_line + "\ntwo\n" + long_line + "\r\nthree"));
    std::array<char, 8> buffer{};
    std::size_t stored = 0;
    std::string_view line;
    ASSERT_EQ(input.next_line(500, line), input_outcome::done());
    EXPECT_EQ(line, "one");
    ASSERT_EQ(input.read_line(buffer, stored), input_outcome::done());
    EXPECT_EQ(std::string_view(buffer.data(), stored), "qqqqqqqq");
    ASSERT_EQ(input.next_line(500, line), input_outcome::done());
    EXPECT_EQ(line, "two");
    ASSERT_EQ(input.next_line(SIZE_MAX, line), input_outcome::done());
    EXPECT_EQ(line, long_line);
    ASSERT_EQ(input.read_line(buffer, stored), input_outcome::done());
    EXPECT_EQ(std::string_view(buffer.data(), stored), "three");
    EXPECT_EQ(input.next_line(500, line), input_outcome::end());
    EXPECT_EQ(input.read_line(buffer, stored), input_outcome::end());

    // many short lines, taken in turns of one to three by each
    const std::string text = many_short_lines();
    const records expected = testing::reference_records(text, 500);
    line_input mixed(memory_source(text));
    std::array<char, 500> longer{};
    records got;
    for (std::size_t turn = 0; got.size() < expected.size(); ++turn) {
        for (std::size_t k = 0; k <= turn % 3 && got.size() < expected.size(); ++k) {
            if (turn % 2 == 0) {
                ASSERT_EQ(mixed.next_line(500, line), input_outcome::done());
                got.emplace_back(line);
            } else {
                ASSERT_EQ(mixed.read_line(longer, stored), input_outcome::done());
                got.emplace_back(longer.data(), stored);
            }
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(mixed.next_line(500, line), input_outcome::end());
}

TEST(LineInput, AFailedReadGivesItsErrno) {
    line_input input(testing::failing_source("one\ntwo\nthree\n", 2, EIO));
    std::array<char, 8> buffer{};
    EXPECT_EQ(input.read_line(buffer), input_outcome::done());
    EXPECT_EQ(input.read_line(buffer), input_outcome::done());
    EXPECT_EQ(input.read_line(buffer), input_outcome::failed(EIO));

    line_input viewed(testing::failing_source("one\ntwo\nthree\n", 2, EIO));
    std::string_view line;
    EXPECT_EQ(viewed.next_line(8, line), input_outcome::done());
    EXPECT_EQ(line, "one");
    EXPECT_EQ(viewed.next_line(8, line), input_outcome::done());
    EXPECT_EQ(line, "two");
    EXPECT_EQ(viewed.next_line(8, line), input_outcome::failed(EIO));
    EXPECT_EQ(viewed.line_number(), 2);  // a failed read reads no record
}

}  // namespace
}  // namespace quavlet
