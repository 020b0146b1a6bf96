// The order of a run: the command line, the run log, the reading, the standard
// deviations and the noise, the writing; and the one place where every ending
// of a run becomes its exit status and its report on standard error.
#include "driver/driver.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.hpp"
#include "noise/generator.hpp"
#include "noise/noise.hpp"
#include "noise/seeding.hpp"
#include "output/writer.hpp"
#include "survey/reader.hpp"
#include "survey/survey_data.hpp"
#include "text/run_end.hpp"

namespace quavlet {

namespace {

// The anonymous run log: removed by the system however the process ends.
class run_log {
  public:
    run_log() : file_(std::tmpfile()) {
        if (file_ == nullptr) {
            stop_fatal("cannot create the run log", "temporary file", std::strerror(errno),
                       exit_status::io_error);
        }
    }
    ~run_log() { std::fclose(file_); }
    run_log(const run_log&) = delete;
    run_log& operator=(const run_log&) = delete;
    std::FILE* file() const { return file_; }

  private:
    std::FILE* file_;
};

void write_version(std::FILE* out) {
    static constexpr layout_item version[] = {layout::literal("quavlet "), layout::text()};
    const field_value value[] = {std::string_view(QUAVLET_VERSION)};
    write_record(out, version, value);
}

int run(int argc, const char* const* argv, const run_channels& given,
        std::chrono::steady_clock::time_point process_start) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const command c = read_command_line(args, given.out);
    if (c.what == command::kind::help) {
        write_help(given.out);
        return exit_status::ok;
    }
    if (c.what == command::kind::version) {
        write_version(given.out);
        return exit_status::ok;
    }
    const run_settings& r = c.settings;

    const run_log log;
    run_channels channels = given;
    channels.run_log = log.file();
    survey_data survey;
    read_observations(survey, r.infile, r.loc_xz, channels);
    assign_sd(survey, r.pcnt, r.floor);
    if (r.add_noise) {
        generator g;
        if (r.seed) {
            seed_from_time(g, *r.seed);
        } else {
            seed_from_clock(g, process_start);
        }
        const reals dnoisy = add_gaussian_noise(survey, g);
        write_observations(survey, r.outfile, dnoisy, survey.dsd);
    } else {
        write_observations(survey, r.outfile, survey.dobs, survey.dsd);
    }
    return exit_status::ok;
}

}  // namespace

int run_quavlet(int argc, const char* const* argv, const run_channels& channels,
                std::chrono::steady_clock::time_point process_start) {
    int status = exit_status::ok;
    try {
        status = run(argc, argv, channels, process_start);
    } catch (const run_ended& end) {
        status = end.status;
        if (!end.report.empty()) {
            std::fprintf(channels.err, "%s\r\n", end.report.c_str());
        }
    } catch (const std::bad_alloc&) {
        // Storage that no procedure asked for with a check of its own.
        status = exit_status::out_of_memory;
        std::fputs("quavlet: out of memory\r\n", channels.err);
    } catch (const std::exception& fault) {
        // A broken invariant inside the program: reported, never a crash.
        status = exit_status::internal_error;
        std::fprintf(channels.err, "quavlet: internal error: %s\r\n", fault.what());
    }
    if (std::fflush(channels.out) != 0 && status == exit_status::ok) {
        std::fputs("quavlet: cannot write: standard output\r\n", channels.err);
        status = exit_status::io_error;
    }
    std::fflush(channels.err);
    return status;
}

}  // namespace quavlet
