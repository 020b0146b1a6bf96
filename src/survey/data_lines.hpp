// The lines of an observation file as both layout readers take them: the
// open file, its content lines (comment and blank lines passed over), each
// cut at line_length characters, and the IP-type step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What a layout reader tells the frame, which checks the counts once the file
// is read: the number of data its sources announce, and what standard error
// is told (located, reader_endings.hpp) should the file hold no data, or
// should the sources announce fewer data than it holds; and the notes for a
// file that reads (located_note).
struct file_counts {
    std::int64_t announced = 0;
    std::string no_data;
    std::string miscounted;
    std::vector<std::string> notes;
};

// The last line read, where the line input holds it: valid until the next
// line is read. A read that finds the end of the input reads no line, and the
// line input leaves its storage as it was, so that messages can still echo
// the last line read. Starts empty (no line read yet).
struct data_line {
    std::string_view text;    // what the free-form reading is given
    std::int64_t number = 0;  // in the file, counted from 1

    // The line as echoed in messages: without its trailing blanks.
    std::string_view shown() const { return trimmed(text); }

    // The first seven characters are exactly "IPTYPE=".
    bool is_ip_type() const;

    // Characters 8 to 500 of an IP-type line.
    std::string_view ip_type_value() const;

    // The line may go on beyond what is read of it.
    bool cut() const { return text.size() >= line_length; }
};

// Said of a line that may have been cut.
inline constexpr std::string_view cut_note = "; only the first 500 characters of a line are read";

// Reads lines until one is neither a comment line ("%" or "!" in column 1) nor
// blank (spaces only) and returns true. Skipped lines are read too: at the
// end of the input returns false, line holding the last line read. A read that fails ends the run
// with the fatal report "cannot read input file" (out of memory when the system said so, else an
// input/output failure).
bool next_data_line(const observation_file& file, data_line& line);

// What the IP-type step met.
struct ip_type_step {
    enum class kind : std::uint8_t {
        none,        // the line is not an IP-type line
        taken,       // its value read, the next content line current
        unreadable,  // its value does not read as an integer
        file_ended,  // its value read, and the input ended after it
    };
    kind what = kind::none;
    std::int64_t line = 0;  // the IP-type line's number

    friend bool operator==(const ip_type_step&, const ip_type_step&) = default;
};

// The IP-type step. When the current line is an IP-type line, reads its value
// into ip_type and moves on to the next content line, which is taken as the
// data or header line whatever it holds (at the end of the input the last
// line read stands in for it). When its value does not read as an integer,
// the IP-type line stays current.
ip_type_step take_ip_type(const observation_file& file, data_line& line, std::int32_t& ip_type);

// Why an IP-type line's value does not read, said for standard error.
std::string why_ip_type_unread(const data_line& line);

// What an IP type that is not 0 is told, said for standard error.
std::string why_ip_type_refused(std::int32_t ip_type);

}  // namespace quavlet
