// The order of a run: the command line, the run log, the reading, the noise,
// the writing; and the one place where every ending of a run is written, each
// text to its channel, and becomes its exit status.
#include "driver/driver.hpp"

#include <fcntl.h>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

namespace quavlet {

namespace {

// Writes text to a channel; a failure ends the run.
void write_text(std::FILE* channel, std::string_view text, std::string_view channel_name) {
    if (std::fwrite(text.data(), 1, text.size(), channel) != text.size()) {
        stop_fatal(end_kind::io_failure, "cannot write", channel_name, std::strerror(errno));
    }
}

// A new file without a name in directory: one made unnamed (O_TMPFILE) where
// the system can, else one made with a name that is removed at once.
int unnamed_file_in(const char* directory) {
#if defined(O_TMPFILE)
    const int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
#endif
    std::string path = directory;
    path += "/quavlet-log-XXXXXX";
    const int named = ::mkstemp(path.data());
    if (named < 0) {
        return -1;
    }
    if (::unlink(path.c_str()) != 0 || ::fcntl(named, F_SETFD, FD_CLOEXEC) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        ::close(named);
        errno = error;
        return -1;
    }
    return named;
}

// The anonymous run log: it receives the reader's summary and a copy of every
// reader message, and is removed by the system however the process ends.
// Closed until the run opens it, once the command line has been taken.
class run_log {
  public:
    run_log() = default;
    ~run_log() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    run_log(const run_log&) = delete;
    run_log& operator=(const run_log&) = delete;

    void open() {
        const char* directory = std::getenv("TMPDIR");
        file_ = create_run_log(directory != nullptr && directory[0] != '\0' ? directory : "/tmp");
        if (file_ == nullptr) {
            const int error = errno;
            stop_fatal(error == ENOMEM ? end_kind::out_of_memory : end_kind::io_failure,
                       "cannot create the run log", "temporary file", std::strerror(error));
        }
    }
    void write(std::string_view text) const {
        if (file_ != nullptr) {
            write_text(file_, text, "run log");
        }
    }

  private:
    std::FILE* file_ = nullptr;
};

std::string version_text() {
    return std::string("quavlet ") + QUAVLET_VERSION + "\r\n";
}

int run(int argc, const char* const* argv, const run_channels& channels,
        std::chrono::steady_clock::time_point process_start, run_log& log) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const command c = read_command_line(args);
    if (c.what == command::kind::help) {
        write_text(channels.out, help_text(), "standard output");
        return 0;
    }
    if (c.what == command::kind::version) {
        write_text(channels.out, version_text(), "standard output");
        return 0;
    }
    const run_settings& r = c.settings;

    log.open();
    survey_data survey;
    log.write(read_observations(survey, r.infile, r.loc_xz));
    const sd_rule rule{r.pcnt, r.floor};
    if (r.add_noise) {
        generator g;
        if (r.seed) {
            seed_from_time(g, *r.seed);
        } else {
            seed_from_clock(g, process_start);
        }
        const reals noisy = add_gaussian_noise(survey, rule, g);
        write_observations(survey, r.outfile, noisy, rule);
    } else {
        write_observations(survey, r.outfile, survey.dobs, rule);
    }
    return 0;
}

// Writes what an ending shows, logs and reports; returns its exit status.
// Showing it may itself fail, which then ends the run in its place.
int write_ending(const run_end& end, const run_channels& channels, const run_log& log) {
    try {
        if (!end.shown.empty()) {
            write_text(channels.out, end.shown, "standard output");
            std::fflush(channels.out);
        }
        log.write(end.logged);
        log.write(end.shown);
    } catch (const run_end& failed) {
        return write_ending(failed, channels, run_log{});
    }
    if (!end.report.empty()) {
        std::fprintf(channels.err, "%s\r\n", end.report.c_str());
    }
    return exit_status_of(end.kind);
}

}  // namespace

std::FILE* create_run_log(const char* directory, bool in_memory) {
    int fd = -1;
#if defined(MFD_CLOEXEC)
    if (in_memory) {
        fd = ::memfd_create("quavlet run log", MFD_CLOEXEC);
    }
#else
    (void)in_memory;
#endif
    if (fd < 0) {
        fd = unnamed_file_in(directory);
    }
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "w+");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

int run_quavlet(int argc, const char* const* argv, const run_channels& channels,
                std::chrono::steady_clock::time_point process_start) {
    int status = 0;
    run_log log;
    try {
        status = run(argc, argv, channels, process_start, log);
    } catch (const run_end& end) {
        status = write_ending(end, channels, log);
    } catch (const std::bad_alloc&) {
        // Storage that could not be obtained, wherever it was asked for.
        status = exit_status_of(end_kind::out_of_memory);
        std::fputs("quavlet: out of memory\r\n", channels.err);
    } catch (const std::exception& fault) {
        // A broken invariant inside the program: reported, never a crash.
        status = exit_status_of(end_kind::internal_fault);
        std::fprintf(channels.err, "quavlet: internal error: %s\r\n", fault.what());
    }
    if (std::fflush(channels.out) != 0 && status == 0) {
        std::fputs("quavlet: cannot write: standard output\r\n", channels.err);
        status = exit_status_of(end_kind::io_failure);
    }
    std::fflush(channels.err);
    return status;
}

}  // namespace quavlet
