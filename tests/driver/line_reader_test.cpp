/*
 * Checks that read_line turns each line into a record that fills the caller's buffer exactly,
 * padded with blanks or cut. It returns 0 for a record and -1 at the end of the file; open_input
 * returns 0 or an errno value. The rest of a line that was cut is dropped and never starts the
 * next record.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "driver/text.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::temp_dir;
using testing::write_file;

// Every record of a file as read into a buffer of the given size.
std::vector<std::string> records_of(const std::string& bytes, std::size_t size) {
    temp_dir dir;
    write_file(dir / "f", bytes);
    input_file file;
    EXPECT_EQ(open_input(file, (dir / "f").string()), 0);
    std::vector<std::string> records;
    std::vector<char> buffer(size);
    int status = 0;
    // The buffer is reused without being cleared, so remains of a longer line would show up in the
    // next record if padding were missed.
    while ((status = read_line(file, buffer)) == 0) {
        records.emplace_back(buffer.data(), buffer.size());
    }
    EXPECT_EQ(status, -1);
    return records;
}

TEST(ReadLine, LineEndsPaddingAndCutting) {
    using records = std::vector<std::string>;
    EXPECT_EQ(records_of("ab\r\ncd\n", 4), (records{"ab  ", "cd  "}));
    EXPECT_EQ(records_of("ab\ncd", 4), (records{"ab  ", "cd  "}));  // last line without LF
    EXPECT_EQ(records_of("", 4), records{});
    // An empty line is a record of blanks, whereas the empty file above has no record.
    EXPECT_EQ(records_of("\n\r\n", 2), (records{"  ", "  "}));
    EXPECT_EQ(records_of("a\rb\r\r\n", 5), (records{"a\rb\r "}));  // only the CR before LF goes
    EXPECT_EQ(records_of("ab\r", 4), (records{"ab\r "}));          // no LF: the CR stays
    EXPECT_EQ(records_of("abcdef\nxy\n", 4), (records{"abcd", "xy  "}));
    EXPECT_EQ(records_of("abcd\r\n", 4), (records{"abcd"}));
    EXPECT_EQ(records_of("abcd\r\n", 3), (records{"abc"}));
    // The lengths are spelled out because a plain literal would end at the NUL byte. The line's
    // five bytes, NUL and tab among them, are kept and one blank fills the sixth place.
    EXPECT_EQ(records_of(std::string("a\0b\tc\n", 6), 6), (records{std::string("a\0b\tc ", 6)}));
}

TEST(ReadLine, LongLinesAcrossTheReadBuffer) {
    const std::string long_line(200000, 'x');
    const auto got = records_of(long_line + "\r\n" + "next\r\n" + long_line, 500);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::string(500, 'x'));
    EXPECT_EQ(got[1], "next" + std::string(496, ' '));
    EXPECT_EQ(got[2], std::string(500, 'x'));

    // A CR LF split across two reads of the underlying file is still one line end.
    std::string bytes(65535, 'y');
    // After 65535 bytes the CR is the last byte of a 65536-byte block and the LF the first of the
    // next.
    bytes += "\r\nz";
    const auto split = records_of(bytes, 4);
    EXPECT_EQ(split, (std::vector<std::string>{"yyyy", "z   "}));
}

TEST(ReadLine, StoredCountAndRewind) {
    temp_dir dir;
    write_file(dir / "f", "first\r\nsecond line\n");
    input_file file;
    ASSERT_EQ(open_input(file, (dir / "f").string()), 0);
    std::array<char, 8> buffer{};
    // A value no read into 8 bytes can store, so a count left unset is noticed.
    std::size_t stored = 99;
    ASSERT_EQ(read_line(file, buffer, &stored), 0);
    EXPECT_EQ(stored, 5u);
    ASSERT_EQ(read_line(file, buffer, &stored), 0);
    // "second line" has 11 characters, but stored counts what went into the buffer.
    EXPECT_EQ(stored, 8u);
    EXPECT_EQ(read_line(file, buffer), -1);
    // Rewinding must also work once the end of the file has been reported.
    ASSERT_EQ(rewind_input(file), 0);
    ASSERT_EQ(read_line(file, buffer), 0);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "first   ");
}

TEST(ReadLine, PaddingOnlyOverThePreviousLine) {
    temp_dir dir;
    write_file(dir / "f", "a long line\nab\n\nxyz\n");
    input_file file;
    ASSERT_EQ(open_input(file, (dir / "f").string()), 0);
    std::array<char, 8> buffer{};
    buffer.fill('#');  // not blank: the first read must pad it all
    std::size_t stored = buffer.size();
    const char* expected[] = {"a long l", "ab      ", "        ", "xyz     "};
    for (const char* line : expected) {
        // Tells read_line how many leading bytes may not be blank, so it need pad only up to
        // there. The counts passed are 8, 8, 2 and 0: after "ab" only two bytes need blanking for
        // the empty line.
        const std::size_t previous = stored;
        ASSERT_EQ(read_line(file, buffer, &stored, previous), 0);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), line);
    }
}

TEST(OpenInput, MissingFilesAndDirectoriesFail) {
    temp_dir dir;
    input_file file;
    EXPECT_EQ(open_input(file, (dir / "missing").string()), ENOENT);
    EXPECT_EQ(open_input(file, dir.path().string()), EISDIR);
}

}  // namespace
}  // namespace quavlet
