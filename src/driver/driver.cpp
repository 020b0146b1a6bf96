// The order of a run: the command line, the run log, the reading, the noise,
// the writing; and the one place where every ending of a run is written, each
// text to its channel, and becomes its exit status.
#include "driver/driver.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/command_line.hpp"
#include "noise/generator.hpp"
#include "noise/noise.hpp"
#include "noise/seeding.hpp"
#include "output/writer.hpp"
#include "survey/reader.hpp"
#include "survey/standard_deviation.hpp"
#include "survey/survey_data.hpp"
#include "system/anonymous_file.hpp"

namespace quavlet {

namespace {

int write_text(const door& system, int fd, std::string_view text) {
    return write_all(system, fd, text.data(), text.size());
}

// Writes text to standard output; a failure ends the run.
void show(const door& system, std::string_view text) {
    if (const int error = write_text(system, STDOUT_FILENO, text); error != 0) {
        stop_run_with_report(end_kind::io_failure, "cannot write", "standard output",
                             std::strerror(error));
    }
}

}  // namespace

// Gathered first and written at once, so that the reports of runs sharing a
// standard error never interleave within a line (as long as a record is not
// longer than a pipe writes at once); a report that cannot be written has
// nowhere else to go.
void report(const door& system, std::initializer_list<std::string_view> pieces) {
    std::array<char, 4096> record;
    std::size_t used = 0;
    const auto add = [&](std::string_view piece) {
        while (!piece.empty()) {
            if (used == record.size()) {
                write_all(system, STDERR_FILENO, record.data(), used);
                used = 0;
            }
            const std::size_t take = std::min(piece.size(), record.size() - used);
            std::memcpy(record.data() + used, piece.data(), take);
            used += take;
            piece.remove_prefix(take);
        }
    };
    for (const std::string_view piece : pieces) {
        add(piece);
    }
    add("\r\n");
    write_all(system, STDERR_FILENO, record.data(), used);
}

namespace {

// The anonymous run log: it receives the reader's summary and a copy of every
// reader message, and is removed by the system however the process ends.
// Closed until the run opens it, once the command line has been taken.
class run_log {
  public:
    explicit run_log(const door& system) : system_(system) {}
    ~run_log() {
        if (fd_ >= 0) {
            system_.close(fd_);
        }
    }
    run_log(const run_log&) = delete;
    run_log& operator=(const run_log&) = delete;

    void open() {
        fd_ = create_anonymous_file(system_);
        if (fd_ < 0) {
            const int error = errno;
            stop_run_with_report(error == ENOMEM ? end_kind::out_of_memory : end_kind::io_failure,
                                 "cannot create the run log", "temporary file",
                                 std::strerror(error));
        }
    }
    // Writes text while the log is open: 0, or the errno of the failure.
    int write(std::string_view text) const { return fd_ < 0 ? 0 : write_text(system_, fd_, text); }

  private:
    const door& system_;
    int fd_ = -1;
};

std::string version_text() {
    return std::string("quavlet ") + QUAVLET_VERSION + "\r\n";
}

int run(int argc, const char* const* argv, const door& system,
        std::chrono::steady_clock::time_point process_start, run_log& log) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const command c = read_command_line(args);
    if (c.what == command::kind::help) {
        show(system, help_text());
        return 0;
    }
    if (c.what == command::kind::version) {
        show(system, version_text());
        return 0;
    }
    const run_settings& r = c.settings;

    log.open();
    survey_data survey;
    read_report reading = read_observations(system, survey, r.infile, r.loc_xz);
    if (const int error = log.write(reading.summary); error != 0) {
        stop_run_with_report(end_kind::io_failure, "cannot write", "run log", std::strerror(error));
    }
    const sd_rule rule{r.pcnt, r.floor};
    // What the run likely did not mean, said once it has done its work.
    std::vector<std::string> notes;
    if (std::string note = percent_note(r.pcnt); !note.empty()) {
        notes.push_back(std::move(note));
    }
    for (std::string& note : reading.notes) {
        notes.push_back(std::move(note));
    }
    if (every_sd_zero(survey.dobs, rule)) {
        notes.emplace_back(
            "quavlet: note: every standard deviation is 0: the output cannot be read back");
    }
    if (r.add_noise) {
        generator g;
        if (r.seed) {
            seed_from_time(g, *r.seed);
        } else {
            seed_from_clock(system, g, process_start);
        }
        const reals noisy = add_gaussian_noise(survey, rule, g);
        write_observations(system, survey, r.outfile, noisy, rule);
    } else {
        write_observations(system, survey, r.outfile, survey.dobs, rule);
    }
    for (const std::string& note : notes) {
        report(system, {note});
    }
    return 0;
}

// Writes what an ending shows, logs and reports; returns its exit status. A
// text that cannot be shown or logged is reported after the ending's own
// report; the status stays that of the ending, which is never a success.
int write_ending(const run_end& end, const door& system, const run_log& log) {
    const int shown = write_text(system, STDOUT_FILENO, end.to_output);
    int logged = log.write(end.to_log);
    if (logged == 0) {
        logged = log.write(end.to_output);
    }
    if (!end.to_error.empty()) {
        report(system, {end.to_error});
    }
    if (shown != 0) {
        report(system, {"quavlet: cannot write: standard output: ", std::strerror(shown)});
    }
    if (logged != 0) {
        report(system, {"quavlet: cannot write: run log: ", std::strerror(logged)});
    }
    return exit_status_of(end.kind);
}

}  // namespace

int run_quavlet(int argc, const char* const* argv, const door& system,
                std::chrono::steady_clock::time_point process_start) {
    run_log log(system);
    try {
        return run(argc, argv, system, process_start, log);
    } catch (const run_end& end) {
        return write_ending(end, system, log);
    } catch (const std::bad_alloc&) {
        // Storage that could not be obtained, wherever it was asked for.
        report(system, {"quavlet: out of memory"});
        return exit_status_of(end_kind::out_of_memory);
    } catch (const std::exception& fault) {
        // A broken invariant inside the program: reported, never a crash.
        report(system, {"quavlet: internal error: ", fault.what()});
        return exit_status_of(end_kind::internal_fault);
    }
}

}  // namespace quavlet
