// The lines of an observation file as both layout readers take them: the
// open file, its content lines (comment and blank lines passed over) and the
// IP-type step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/fixed_text.hpp"
#include "text/line_input.hpp"

namespace quavlet {

inline constexpr std::size_t line_length = 500;

// An observation file while a layout reader reads it.
struct observation_file {
    line_input& input;
    std::string_view name;  // as shown in messages
};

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
// buffer. At the end of the input returns false and leaves the buffer holding
// the last line read. A read that fails ends the run with the fatal report
// "cannot read input file" (out of memory when the system said so, else an
// input/output failure).
bool next_data_line(const observation_file& file, data_line& line);

// The IP-type step. When the current line is an IP-type line, reads its value
// into ip_type and moves on to the next content line, which is taken as the
// data or header line whatever it holds (at the end of the input the last
// line read stands in for it). Returns false, the IP-type line still current,
// when its value does not read as an integer.
bool take_ip_type(const observation_file& file, data_line& line, std::int32_t& ip_type);

}  // namespace quavlet
