// The general layout: a title line, then one datum per line with the x
// positions of A, B, M and N, the value and an optional standard deviation.
// Also the skipping of comment and blank lines that both layouts share.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "driver/text.hpp"
#include "survey/survey_data.hpp"

namespace quavlet {

// The 500-character line buffer of the layout readers. It keeps two buffers
// so that a read that fails leaves the last line read untouched: a line is
// read into the spare one, which becomes the current one only when the read
// succeeds. Starts all blank (no line read yet).
struct data_line {
    std::array<std::array<char, line_length>, 2> buffers;
    std::array<std::size_t, 2> lengths{};  // characters stored before the padding
    std::size_t current = 0;

    data_line();

    // The characters of the current line, without the blank padding; what the
    // free-form reading is given (the padding would only add separators).
    std::string_view text() const { return {buffers[current].data(), lengths[current]}; }

    // The line as echoed in messages: the buffer without its trailing blanks.
    std::string_view shown() const { return trimmed(text()); }

    // The first seven characters are exactly "IPTYPE=".
    bool is_ip_type() const;

    // Characters 8 to 500 of an IP-type line.
    std::string_view ip_type_value() const;
};

// Reads lines until one is neither a comment line ("%" or "!" in column 1) nor
// blank (spaces only) and returns true. Skipped lines do pass through the
// buffer. At the end of the file, or when a line cannot be read, returns false
// and leaves the buffer holding the last line read.
bool next_data_line(input_file& file, data_line& line);

// The standard-deviation error of both layouts: the line, the message and the
// file name; ends the run.
[[noreturn]] void stop_sd_error(const data_line& line, std::string_view name);

// Reads a general-layout file, open and positioned at its first line, into s
// (ndat is 0 on entry). name is used in messages only.
void read_general_layout(survey_data& s, input_file& file, std::string_view name);

}  // namespace quavlet
