// The lines of an observation file as both layout readers take them: the
// open file, its content lines (comment and blank lines passed over), each
// cut at line_length characters, and the IP-type step.
#pragma once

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
    std::string_view name;   // as shown in messages
    std::uint64_t seed = 0;  // differs from run to run: for the electrode index
};

// The last line read, where the line input holds it: valid until the next
// line is read. A read that finds the end of the input reads no line, and the
// line input leaves its storage as it was, so that messages can still echo
// the last line read. Starts empty (no line read yet).
struct data_line {
    std::string_view text;  // what the free-form reading is given

    // The line as echoed in messages: without its trailing blanks.
    std::string_view shown() const { return trimmed(text); }

    // The first seven characters are exactly "IPTYPE=".
    bool is_ip_type() const;

    // Characters 8 to 500 of an IP-type line.
    std::string_view ip_type_value() const;
};

// Reads lines until one is neither a comment line ("%" or "!" in column 1) nor
// blank (spaces only) and returns true. Skipped lines are read too: at the
// end of the input returns false, line holding the last line read. A read that fails ends the run
// with the fatal report "cannot read input file" (out of memory when the system said so, else an
// input/output failure).
bool next_data_line(const observation_file& file, data_line& line);

// The IP-type step. When the current line is an IP-type line, reads its value
// into ip_type and moves on to the next content line, which is taken as the
// data or header line whatever it holds (at the end of the input the last
// line read stands in for it). Returns false, the IP-type line still current,
// when its value does not read as an integer.
bool take_ip_type(const observation_file& file, data_line& line, std::int32_t& ip_type);

}  // namespace quavlet
