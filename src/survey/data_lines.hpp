// What the two layout readers share: the open observation file, its content
// lines (comment and blank lines passed over), the IP-type step, the choice of
// the standard-deviation column and the standard-deviation error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "survey/reader_endings.hpp"
#include "text/fixed_text.hpp"
#include "text/free_form.hpp"
#include "text/line_input.hpp"
#include "text/records.hpp"

namespace quavlet {

inline constexpr std::size_t line_length = 500;

// The most data a file may hold: one less than the 32-bit limit, so that the
// index one past the last datum still fits a 32-bit integer.
inline constexpr std::int64_t max_data = INT32_MAX - 1;

// An observation file while a layout reader reads it.
struct observation_file {
    line_input& input;
    std::string_view name;  // as shown in messages
    const run_channels& channels;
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
// the last line read. A read that fails ends the run with the fatal report.
bool next_data_line(const observation_file& file, data_line& line);

// The fatal report of a read that fails with the system error `error`:
// "cannot read input file", the name and the reason.
[[noreturn]] void stop_read_failed(const observation_file& file, int error);

// The IP-type step. When the current line is an IP-type line,
// reads its value into ip_type and moves on to the next content line, which is
// taken as the data or header line whatever it holds (at the end of the input
// the last line read stands in for it). Returns false, the IP-type line still
// current, when its value does not read as an integer.
bool take_ip_type(const observation_file& file, data_line& line, std::int32_t& ip_type);

enum class datum_status { ok, unreadable, sd_not_positive };

// Reads the values of a datum line into targets, the standard deviation last.
// The first datum of the file (first true) decides whether the file has the
// standard-deviation column: no_sd becomes true when the line does not read
// with it. Without the column the last target is not read; with it, it must
// read and be greater than zero.
datum_status read_datum_values(std::string_view text, std::span<const free_form_target> targets,
                               bool first, bool& no_sd);

// The first failure of a datum's value or standard deviation, held back
// while the rest of the file is read: every failure of the file's structure
// and positions, anywhere in it, is reported before any of these.
struct held_failure {
    datum_status status = datum_status::ok;
    std::string shown;  // the line, as echoed

    void hold(datum_status s, std::string_view line) {
        if (status == datum_status::ok) {
            status = s;
            shown = line;
        }
    }
};

// Once the whole file has been read: ends the run with what was held back,
// in the order of the passes that would meet it, after a pass that checks the
// structure and counts: more data than the arrays can number (the
// out-of-memory message), storage that could not be obtained, a value that
// does not read (stop_unreadable, the layout's read error), a standard
// deviation that is not above zero.
void stop_if_anything_held(const observation_file& file, std::int64_t count,
                           const held_storage_failure& storage, const held_failure& values,
                           void (*stop_unreadable)(const observation_file&, std::string_view));

// Ends the run with a reader message whose two fields are the line, as
// echoed, and the file name, in the order the layout of the message puts
// them.
[[noreturn]] void stop_line_error(const observation_file& file, std::span<const layout_item> items,
                                  std::string_view shown);

// The standard-deviation error of both layouts: the line, the message and the
// file name; ends the run.
[[noreturn]] void stop_sd_error(const observation_file& file, std::string_view shown);

}  // namespace quavlet
