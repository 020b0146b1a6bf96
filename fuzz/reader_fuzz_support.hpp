// Runs the observation reader on bytes given by a fuzzer, as the content of a
// file, in both location modes, and checks what it leaves behind: either a
// consistent data set and nothing on standard output, or an ending whose
// message went identically to standard output and the run log.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_end.hpp"
#include "survey/reader.hpp"
#include "survey/survey_data.hpp"

namespace quavlet::fuzzing {

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline void check_data_set(const survey_data& s) {
    check(s.ndat >= 1 && s.ncur >= 1, "ndat and ncur at least 1");
    const auto n = static_cast<std::size_t>(s.ndat);
    const auto ncur = static_cast<std::size_t>(s.ncur);
    check(s.ndat_cur.size() == ncur && s.xa.size() == ncur && s.xb.size() == ncur,
          "per-source sizes");
    check(s.idat_idx.size() == ncur + 1 && s.idat_idx[0] == 1, "idat_idx start");
    for (std::size_t k = 0; k < ncur; ++k) {
        check(s.ndat_cur[k] >= 0, "ndat_cur not negative");
        check(s.idat_idx[k + 1] == s.idat_idx[k] + s.ndat_cur[k], "idat_idx steps");
    }
    check(s.idat_idx[ncur] - 1 == s.ndat, "idat_idx end");
    check(s.xm.size() == n && s.xn.size() == n && s.dobs.size() == n && s.dsd.size() == n,
          "per-datum sizes");
    if (!s.no_sd) {
        for (const double sd : s.dsd) {
            check(sd > 0, "standard deviation above zero");
        }
    }
    const bool with_z = s.common_current && s.loc_xz;
    check(s.za.size() == (with_z ? ncur : 0) && s.zm.size() == (with_z ? n : 0), "z arrays");
    if (s.common_current) {
        check(s.idat_of_line.empty() && s.xa_line.empty(), "no per-line arrays");
        return;
    }
    check(s.idat_of_line.size() == n && s.xa_line.size() == n, "per-line sizes");
    std::vector<bool> seen(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t d = s.idat_of_line[i];
        check(d >= 1 && static_cast<std::size_t>(d) <= n, "idat_of_line in range");
        const auto di = static_cast<std::size_t>(d - 1);
        check(!seen[di], "idat_of_line a permutation");
        seen[di] = true;
        const auto k = static_cast<std::size_t>(
            std::upper_bound(s.idat_idx.begin(), s.idat_idx.end(), d) - s.idat_idx.begin() - 1);
        check(s.xa[k] == s.xa_line[i] && s.xb[k] == s.xb_line[i], "source of a line");
        check(s.xm[di] == s.xm_line[i] && s.xn[di] == s.xn_line[i], "M and N of a line");
    }
    for (std::size_t k = 0; k + 1 < ncur; ++k) {
        check(s.ndat_cur[k] >= 1, "general sources hold data");
        check(s.xa[k] < s.xa[k + 1] || (s.xa[k] == s.xa[k + 1] && s.xb[k] < s.xb[k + 1]),
              "sources ascending by A, then B");
    }
}

// A memory stream standing in for a channel.
struct memory_channel {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = nullptr;
    memory_channel() : file(open_memstream(&data, &size)) {}
    ~memory_channel() {
        std::fclose(file);
        std::free(data);
    }
    std::string_view text() {
        std::fflush(file);
        return {data, size};
    }
};

inline int input_fd() {
    static const int fd = memfd_create("observations", 0);
    return fd;
}

inline void run_reader_on(const std::uint8_t* bytes, std::size_t size) {
    const int fd = input_fd();
    check(fd >= 0, "memfd");
    check(ftruncate(fd, 0) == 0, "truncate");
    check(pwrite(fd, bytes, size, 0) == static_cast<ssize_t>(size), "write input");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (const bool loc_xz : {false, true}) {
        memory_channel out;
        memory_channel err;
        memory_channel log;
        const run_channels saved = channels;
        channels.out = out.file;
        channels.err = err.file;
        channels.run_log = log.file;
        survey_data s;
        int status = -1;
        try {
            read_observations(s, path, loc_xz);
        } catch (const run_ended& end) {
            status = end.status;
        }
        channels = saved;
        const std::string_view shown = out.text();
        const std::string_view logged = log.text();
        if (status == -1) {
            check(shown.empty() && err.text().empty(), "a good read writes no message");
            check_data_set(s);
        } else if (status == exit_status::data_error && !shown.empty()) {
            check(logged.size() >= shown.size() &&
                      logged.substr(logged.size() - shown.size()) == shown,
                  "message copied to the run log");
        } else {
            check(status == exit_status::data_error || status == exit_status::io_error,
                  "only data errors or an empty file end a read of a memory file");
        }
        check(shown.size() < 2 || shown.substr(shown.size() - 2) == "\r\n", "records end in CR LF");
    }
}

}  // namespace quavlet::fuzzing
