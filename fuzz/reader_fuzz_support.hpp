// Runs the observation reader on bytes given by a fuzzer, as the content of a
// file, in both location modes, and checks what it leaves behind: either a
// consistent data set and nothing on standard output, or an ending whose
// message went identically to standard output and the run log.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "survey/reader.hpp"
#include "survey/survey_data.hpp"
#include "test_support.hpp"
#include "text/line_input.hpp"
#include "text/run_end.hpp"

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
    check(s.dobs.size() == n && s.dsd.size() == n, "per-datum sizes");
    if (!s.no_sd) {
        for (const double sd : s.dsd) {
            check(sd > 0, "standard deviation above zero");
        }
    }
    const bool with_z = s.common_current && s.loc_xz;
    check(s.z.za.size() == (with_z ? ncur : 0) && s.z.zm.size() == (with_z ? n : 0), "z arrays");
    const auto& lines = s.general;
    if (s.common_current) {
        check(s.common.xm.size() == n && s.common.xn.size() == n, "M and N per datum");
        check(lines.idat_of_line.empty() && lines.xa_line.empty(), "no per-line arrays");
        return;
    }
    check(s.common.xm.empty() && s.common.xn.empty(), "no grouped M and N");
    check(lines.idat_of_line.size() == n && lines.xa_line.size() == n &&
              lines.xm_line.size() == n && lines.xn_line.size() == n,
          "per-line sizes");
    std::vector<bool> seen(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t d = lines.idat_of_line[i];
        check(d >= 1 && static_cast<std::size_t>(d) <= n, "idat_of_line in range");
        const auto di = static_cast<std::size_t>(d - 1);
        check(!seen[di], "idat_of_line a permutation");
        seen[di] = true;
        const auto k = static_cast<std::size_t>(
            std::upper_bound(s.idat_idx.begin(), s.idat_idx.end(), d) - s.idat_idx.begin() - 1);
        check(s.xa[k] == lines.xa_line[i] && s.xb[k] == lines.xb_line[i], "source of a line");
    }
    for (std::size_t k = 0; k + 1 < ncur; ++k) {
        check(s.ndat_cur[k] >= 1, "general sources hold data");
        check(s.xa[k] < s.xa[k + 1] || (s.xa[k] == s.xa[k + 1] && s.xb[k] < s.xb[k + 1]),
              "sources ascending by A, then B");
    }
}

inline void run_reader_on(const std::uint8_t* bytes, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(bytes), size);
    for (const bool loc_xz : {false, true}) {
        const testing::captured_channels captured;
        line_input input(memory_source(content));
        survey_data s;
        const testing::ending end = testing::ending_of(
            [&] { read_observations(s, input, "fuzz input", loc_xz, captured.channels()); });
        const std::string shown = captured.out();
        const std::string logged = captured.run_log();
        if (end.status == -1) {
            check(shown.empty() && end.report.empty(), "a good read writes no message");
            check_data_set(s);
        } else if (end.status == exit_status::data_error && !shown.empty()) {
            check(logged.size() >= shown.size() &&
                      logged.substr(logged.size() - shown.size()) == shown,
                  "message copied to the run log");
        } else {
            check(end.status == exit_status::data_error || end.status == exit_status::io_error,
                  "only data errors or an empty input end a read from memory");
        }
        check(shown.size() < 2 || shown.substr(shown.size() - 2) == "\r\n", "records end in CR LF");
    }
}

}  // namespace quavlet::fuzzing
