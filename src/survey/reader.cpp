/*
 * Reads one observation file from opening to final report. The entry taking a file name opens the
 * file, gives the descriptor to a door_source inside a line_input, and calls the other entry with
 * a seed drawn from the clock. That one stores the first line as the title, picks a layout from
 * it, and lets the layout reader fill the data set and return its counts. The summary is formatted
 * before the counts are checked, so that an ending caused by them can still carry it.
 */
#include "survey/reader.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "survey/common_current_reader.hpp"
#include "survey/data_lines.hpp"
#include "survey/general_reader.hpp"
#include "survey/reader_endings.hpp"
#include "system/input_file.hpp"
#include "text/fixed_text.hpp"
#include "text/in_quotes.hpp"
#include "text/records.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

namespace L = layout;

// The five values fill the text and integer items in order; literals and record breaks take none.
// Both labels are 23 characters long, the second by its leading blanks, so their colons line up
// within the 30-wide fields.
std::string summary(const survey_data& s, std::string_view name) {
    static constexpr std::array items{
        L::literal("data"), L::literal(" were read from: "),
        L::text_in_full(),  L::record_break(),
        L::text_field(30),  L::integer(5),
        L::record_break(),  L::text_field(30),
        L::integer(5),
    };
    const std::array<field_value, 5> values{
        name,
        std::string_view("# of current locations:"),
        std::int64_t{s.ncur},
        std::string_view("             # of data:"),
        std::int64_t{s.ndat()},
    };
    return format_records(items, values);
}

[[noreturn]] void stop_z_locations(std::string_view name, std::string_view title) {
    static constexpr std::array items{
        L::record_break(), L::literal("The Z locations in the data file can only be used with the"),
        L::record_break(), L::literal("common current format."),
        L::record_break(), L::text_in_full(),
    };
    const std::array<field_value, 1> values{name};
    std::string why = "LOC_XZ: the file is in the general layout (its first line is not \"" +
                      std::string(layout_keyword) + "\"), which has x positions only";
    // A first line that looks like the layout keyword is the likely fault,
    // not the location mode.
    const std::string note = keyword_note(title);
    // The note brings its own leading semicolon, so it is appended as it stands. An empty one
    // means the title does not resemble the keyword, and then the advice is to change the location
    // mode.
    why += note.empty() ? ": read it with LOC_X" : note;
    stop_reader_error(items, values, located(name, 1, why));
}

// After the summary: a file without data, or with sources whose numbers of
// data do not add up to the data read (a negative one), ends the run with the
// summary still going to the run log first.
void check_counts(const survey_data& s, std::string_view name, const file_counts& counts,
                  std::string logged) {
    if (s.ndat() < 1 || s.ncur < 1) {
        static constexpr std::array items{
            L::record_break(),
            L::literal("Error: there is no data."),
            L::record_break(),
            L::text_in_full(),
        };
        const std::array<field_value, 1> values{name};
        throw run_end{end_kind::malformed_data, format_records(items, values), std::move(logged),
                      counts.no_data};
    }
    // Summed in 64 bits, a negative count can neither wrap around nor be
    // cancelled by an overflow.
    if (counts.announced != s.ndat()) {
        // Sources announcing 5 and 4 data against 8 read give 9 against 8 and end here. The
        // records are left empty, so this ending carries the summary and the message alone.
        throw run_end{end_kind::malformed_data,
                      {},
                      std::move(logged),
                      "idat_idx(ncur+1)-1 /= ndat\r\n" + counts.miscounted};
    }
}

// The bytes of an input file open through the door.
class door_source final : public byte_source {
  public:
    // Takes over the descriptor: the destructor closes it, and copying is deleted so that it is
    // closed once. The door is held by reference and must outlive the source.
    door_source(const door& system, input_file file) : system_(system), file_(file) {}
    ~door_source() override { system_.close(file_.fd); }
    door_source(const door_source&) = delete;
    door_source& operator=(const door_source&) = delete;

    std::size_t size_hint() const override { return file_.size_hint; }
    // A read shorter than size still counts as done; the end is reported when a read gives 0
    // bytes. On failure got is set to 0 and errno is taken at once, before another call can change
    // it.
    input_outcome read(char* buffer, std::size_t size, std::size_t& got) override {
        const ssize_t n = read_input(system_, file_.fd, buffer, size);
        if (n < 0) {
            got = 0;
            return input_outcome::failed(errno);
        }
        got = static_cast<std::size_t>(n);
        return got == 0 ? input_outcome::end() : input_outcome::done();
    }

  private:
    const door& system_;
    input_file file_;
};

}  // namespace

read_report read_observations(const door& system, survey_data& s, const std::string& file_name,
                              bool loc_xz) {
    input_file file;
    if (const int error = open_input(system, file_name, file); error != 0) {
        constexpr std::string_view failure = "cannot open input file";
        // A shortage of descriptors or storage says nothing of the file.
        if (error == EMFILE || error == ENFILE || error == ENOMEM) {
            // ENOMEM ends as out_of_memory and the two descriptor limits as io_failure. Other
            // errors go to the file-not-found ending below, a refused permission as much as a
            // missing file, with the system's error text telling them apart.
            stop_run_with_report(error == ENOMEM ? end_kind::out_of_memory : end_kind::io_failure,
                                 failure, file_name, std::strerror(error));
        }
        stop_file_not_found("data location", file_name,
                            "quavlet: " + std::string(failure) + ": " +
                                controls_escaped(file_name) + ": " + std::strerror(error));
    }
    // The input owns the source, so the descriptor is closed when this function is left, by return
    // or by a throw from the reading.
    line_input input(std::make_unique<door_source>(system, file));
    const auto now = system.monotonic_now().time_since_epoch().count();
    return read_observations(s, input, file_name, loc_xz, static_cast<std::uint64_t>(now));
}

read_report read_observations(survey_data& s, line_input& input, std::string_view name, bool loc_xz,
                              std::uint64_t seed) {
    // The layout readers receive s but not the flag, so it has to be in s before they run.
    s.loc_xz = loc_xz;
    std::string_view first_line;
    const input_outcome first = input.next_line(title_length, first_line);
    if (!first.is_done()) {
        // An empty file ends here, before the check for missing data. An end of input has no error
        // number, hence its fixed text in place of strerror.
        stop_run_with_report(end_kind::io_failure, "cannot read the first line of input file", name,
                             first.is_end() ? "the file has no line" : std::strerror(first.error));
    }
    s.title = trimmed(first_line);
    const bool common_current = s.title == layout_keyword;
    // The comparison above is exact, case included, so a keyword in lower case selects the general
    // layout. Testing the mode here ends the run before a general reader takes positions without
    // z.
    if (!common_current && s.loc_xz) {
        stop_z_locations(name, s.title);
    }

    const observation_file file{input, name, seed};
    file_counts counts =
        common_current ? read_common_current_layout(s, file) : read_general_layout(s, file);
    read_report report{summary(s, name), {}};
    // The summary is passed as a copy, since the report still needs its own when the check
    // succeeds.
    check_counts(s, name, counts, report.summary);
    if (s.title.starts_with(byte_order_mark)) {
        report.notes.push_back(located_note(name, 1,
                                            "the line begins with a byte-order mark, " +
                                                in_quotes(byte_order_mark) +
                                                ", which the title keeps and the output repeats"));
    }
    for (std::string& note : counts.notes) {
        report.notes.push_back(std::move(note));
    }
    return report;
}

}  // namespace quavlet
