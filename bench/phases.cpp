// Where the time of a run goes: runs the phases of one run on an observation
// file in process and prints the wall-clock milliseconds of each.
//
//   read        reading the file into the survey data set, its sources counted
//   group       the grouping of general-layout data by current source
//   noise       the standard deviations and the noisy values
//   render      the output records rendered (written to /dev/null)
//   write+sync  writing them to a file beside OUTPUT, flushed to disk and
//               renamed, less the rendering
//
// The grouping runs inside the noise step; it is timed on its own, on the
// same data set, and taken out of the noise time.
//
// usage: phases FILE OUTPUT LOC_X|LOC_XZ
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "noise/generator.hpp"
#include "noise/noise.hpp"
#include "noise/seeding.hpp"
#include "output/writer.hpp"
#include "survey/general_sources.hpp"
#include "survey/reader.hpp"
#include "survey/standard_deviation.hpp"
#include "system/door.hpp"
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
    const auto ended = quavlet::testing::ending_of([&] {
        quavlet::survey_data s;
        auto start = clock_type::now();
        quavlet::read_observations(quavlet::running_system(), s, input, loc_xz);
        const double read = ms_since(start);

        double group = 0;
        if (const auto* lines = std::get_if<quavlet::general_layout>(&s.layout)) {
            start = clock_type::now();
            const auto order = quavlet::grouped_order(*lines);
            group = ms_since(start);
            if (order.size() != s.dobs.size()) {
                std::abort();
            }
        }

        start = clock_type::now();
        const quavlet::sd_rule rule{0.05, 0.001};
        quavlet::generator g;
        quavlet::seed_from_time(g, 1);
        const quavlet::reals noisy = quavlet::add_gaussian_noise(s, rule, g);
        const double noise = ms_since(start) - group;

        start = clock_type::now();
        quavlet::write_observations(quavlet::running_system(), s, "/dev/null", noisy, rule);
        const double render = ms_since(start);

        start = clock_type::now();
        quavlet::write_observations(quavlet::running_system(), s, output, noisy, rule);
        const double write = ms_since(start) - render;

        std::printf("read %.0f group %.0f noise %.0f render %.0f write+sync %.0f\n", read, group,
                    noise, render, write);
    });
    if (ended) {
        std::fprintf(stderr, "%s%s\n", ended->to_output.c_str(), ended->to_error.c_str());
        return 1;
    }
    return 0;
}
