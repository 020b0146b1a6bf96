// The collector of a file's data that both layout readers share: the values
// of a datum line read at once; the standard-deviation column decided by the
// first datum of the file; the positions turned into electrode numbers and
// stored with the value; the data counted. A failure of the structure or of
// the positions ends the run where it is met; the others (more data than can
// be numbered, storage that cannot be had, a value or a standard deviation
// that does not read or is not above zero) are held until the whole file has
// been read and reported then, the first of its kind only, so that every
// failure of the structure and the positions anywhere in the file comes
// first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "survey/data_lines.hpp"
#include "survey/electrode_index.hpp"
#include "survey/survey_data.hpp"
#include "text/records.hpp"

namespace quavlet {

// The most data a file may hold: one less than the 32-bit limit, so that the
// number one past the last datum still fits a 32-bit integer.
inline constexpr std::int64_t max_data = INT32_MAX - 1;

// What a layout asks of its datum lines.
struct datum_layout {
    // Where each electrode the line names goes, in the order of its
    // positions: A, B, M, N in the general layout, M, N in the common-current.
    std::span<electrode_ids* const> electrodes;
    std::span<const layout_item> read_error;  // the layout's read-error message
    // The names of a datum line's values, for what standard error is told:
    // the positions, the value and the standard deviation.
    std::span<const std::string_view> field_names;
    // Said where an IP-type line stands in place of a datum line.
    std::string_view ip_type_note;
};

// The failure of a datum's value or standard deviation, held back.
enum class value_failure : std::uint8_t { none, unreadable, sd_not_positive };

// Storage that could not be obtained, held back: for the electrodes and their
// numbers (the main arrays: the out-of-memory message), or for the values
// (the fatal report).
enum class storage_failure : std::uint8_t { none, electrodes, values };

class data_collector {
  public:
    data_collector(survey_data& s, const observation_file& file, datum_layout layout);

    // Takes a datum line. When its positions do not read, ends the run with
    // the layout's read error; a value or standard deviation that does not
    // read, or a standard deviation not above zero, is held: true when the
    // failure held is this line's, held now.
    bool take(const data_line& line);

    // Adds to what standard error is told of the failure held (why_unread).
    void explain_held_failure(std::string_view why) { failed_why_ += why; }

    // The number of the electrode at a position, numbered as the data's are;
    // false (the failure held) when it cannot be stored or an earlier storage
    // failed.
    bool number_electrode(double x, double z, electrode_id& id);

    // Runs put, which asks for storage; when the storage cannot be had, or
    // an earlier request failed, holds the failure (the first one only) and
    // gives false. The one place where a reader meets the end of storage.
    template <typename Put>
    bool stored(storage_failure failure, Put put) {
        if (!storing()) {
            return false;
        }
        try {
            put();
        } catch (const std::bad_alloc&) {
            storage_failure_ = failure;
            return false;
        }
        return true;
    }
    bool storing() const { return storage_failure_ == storage_failure::none; }

    // Once the whole file has been read: ends the run with what was held, in
    // the order of the passes that would meet it: more data than can be
    // numbered, storage, a value that does not read (the layout's read error),
    // a standard deviation not above zero.
    void finish() const;

    // Where in the file an ending was met, and why (reader_endings.hpp), with
    // what was noted of the file after it.
    std::string located(std::int64_t line, std::string_view what) const;

    // The notes of a file that reads (located_note, reader_endings.hpp): a
    // standard deviation ignored because the first datum has none.
    std::vector<std::string> notes() const;

    // Something about the whole file that may explain its endings (how its
    // first line or a header reads in the other layout or location mode):
    // said after every ending located in it, from now on.
    void add_note(std::string_view note) { note_ += note; }

  private:
    void store(std::span<const double> values);
    // Why the first `fields` values of a datum line do not all read.
    std::string why_unread(const data_line& line, std::size_t fields) const;
    // What a standard deviation not above zero is told.
    std::string why_sd_refused(const data_line& line, double sd) const;

    survey_data& s_;
    const observation_file& file_;
    datum_layout layout_;
    electrode_index index_;
    std::size_t position_count_;  // values before the observed value
    bool with_z_;
    bool no_sd_ = false;  // decided by the first datum
    std::int64_t count_ = 0;
    std::int64_t first_line_ = 0;       // where the first datum stands, which decides no_sd_
    std::int64_t ignored_sd_line_ = 0;  // the first later line with an sd not read, or 0
    value_failure value_failure_ = value_failure::none;
    std::string failed_line_;         // the line of value_failure_, as echoed
    std::int64_t failed_number_ = 0;  // and its number
    std::string failed_why_;          // and what is wrong with it
    storage_failure storage_failure_ = storage_failure::none;
    std::string note_;
};

}  // namespace quavlet
