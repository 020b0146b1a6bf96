// Where the time of a run goes: runs the phases of one run on an observation
// file in process and prints the wall-clock milliseconds of each.
//
//   read        reading the file into the survey data set, the grouping excluded
//   group       the grouping of general-layout data by current source
//   noise       the standard deviations and the noisy values
//   render      the output records rendered (written to /dev/null)
//   write+sync  writing them to a file beside OUTPUT, flushed to disk and
//               renamed, less the rendering
//
// The grouping runs inside the reading; it is timed again on its own, on the
// same arrays, and taken out of the reading time.
//
// usage: phases FILE OUTPUT LOC_X|LOC_XZ
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "noise/generator.hpp"
#include "noise/noise.hpp"
#include "noise/seeding.hpp"
#include "output/writer.hpp"
#include "survey/grouping.hpp"
#include "survey/reader.hpp"
#include "test_support.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: phases FILE OUTPUT LOC_X|LOC_XZ\n", stderr);
        return 64;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    const bool loc_xz = std::strcmp(argv[3], "LOC_XZ") == 0;
    const quavlet::testing::captured_channels captured;
    const auto ended = quavlet::testing::ending_of([&] {
        quavlet::survey_data s;
        auto start = clock_type::now();
        quavlet::read_observations(s, input, loc_xz, captured.channels());
        const double read = ms_since(start);

        double group = 0;
        if (!s.common_current) {
            start = clock_type::now();
            const auto order = quavlet::group_order(s.general.xa_line, s.general.xb_line);
            group = ms_since(start);
            if (order.size() != s.general.xa_line.size()) {
                std::abort();
            }
        }

        start = clock_type::now();
        quavlet::assign_sd(s, 0.05, 0.001);
        quavlet::generator g;
        quavlet::seed_from_time(g, 1);
        const quavlet::reals dnoisy = quavlet::add_gaussian_noise(s, g);
        const double noise = ms_since(start);

        start = clock_type::now();
        quavlet::write_observations(s, "/dev/null", dnoisy, s.dsd);
        const double render = ms_since(start);

        start = clock_type::now();
        quavlet::write_observations(s, output, dnoisy, s.dsd);
        const double write = ms_since(start) - render;

        std::printf("read %.0f group %.0f noise %.0f render %.0f write+sync %.0f\n", read - group,
                    group, noise, render, write);
    });
    if (ended.status != -1) {
        std::fprintf(stderr, "%s%s\n", captured.out().c_str(), ended.report.c_str());
        return ended.status;
    }
    return 0;
}
