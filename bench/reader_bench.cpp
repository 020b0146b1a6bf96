// Time to read observation files into the survey data set, both layouts,
// 10^4 to 10^6 data lines, and the steps of it for each line of a general
// file of 10^5 data held in memory: finding the lines (read_line into a
// buffer, or next_line's view) and reading their six values
// (read_free_form, or read_leading_reals). The files are generated once per
// run in the temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "survey/reader.hpp"
#include "survey/survey_data.hpp"
#include "survey_gen.hpp"
#include "system/door.hpp"
#include "test_support.hpp"
#include "text/free_form.hpp"
#include "text/line_input.hpp"

namespace {

enum class file_kind { general_shuffled, general_acquisition, common_current };

const std::string& survey_file(file_kind kind, std::size_t ndat) {
    static std::map<std::pair<int, std::size_t>, std::string> files;
    const auto key = std::make_pair(static_cast<int>(kind), ndat);
    auto found = files.find(key);
    if (found != files.end()) {
        return found->second;
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quavlet-bench-" + std::to_string(::getpid()) + "-" +
                               std::to_string(key.first) + "-" + std::to_string(ndat) + ".dat"))
                                 .string();
    const auto data = quavlet::surveys::make_survey(ndat, kind == file_kind::general_shuffled);
    const bool written = kind == file_kind::common_current
                             ? quavlet::surveys::write_common_current_file(path, data, true)
                             : quavlet::surveys::write_general_file(path, data, true);
    if (!written) {
        std::abort();
    }
    return files.emplace(key, path).first->second;
}

void read_file(benchmark::State& state, file_kind kind) {
    const auto ndat = static_cast<std::size_t>(state.range(0));
    const std::string& path = survey_file(kind, ndat);
    for (auto _ : state) {
        quavlet::survey_data s;
        quavlet::read_observations(quavlet::running_system(), s, path, false);
        benchmark::DoNotOptimize(s.dobs.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void read_general_shuffled(benchmark::State& state) {
    read_file(state, file_kind::general_shuffled);
}
void read_general_acquisition(benchmark::State& state) {
    read_file(state, file_kind::general_acquisition);
}
void read_common_current(benchmark::State& state) {
    read_file(state, file_kind::common_current);
}

BENCHMARK(read_general_shuffled)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_general_acquisition)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_common_current)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);

// The lines of a general file of 10^5 data, one step per line: lines found
// by copying them into a buffer (read_line) or seen where they stand
// (next_line, what the readers use), and their values read by the
// general free-form reading or by the one sweep of read_leading_reals (what
// the readers use).
enum class line_step { read_line, next_line, read_line_and_free_form, next_line_and_sweep };

template <line_step step>
void read_lines(benchmark::State& state) {
    const std::string bytes =
        quavlet::testing::read_file(survey_file(file_kind::general_shuffled, 100000));
    constexpr std::size_t line_length = 500;  // where the readers cut a line
    std::array<char, line_length> buffer{};
    std::array<double, 6> values{};
    const quavlet::free_form_target targets[] = {&values[0], &values[1], &values[2],
                                                 &values[3], &values[4], &values[5]};
    std::int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();  // not the copy of the bytes into the source
        quavlet::line_input input(quavlet::memory_source(bytes));
        state.ResumeTiming();
        while (true) {
            std::string_view line;
            if constexpr (step == line_step::read_line ||
                          step == line_step::read_line_and_free_form) {
                std::size_t stored = 0;
                if (!input.read_line(buffer, stored).is_done()) {
                    break;
                }
                line = {buffer.data(), stored};
            } else {
                if (!input.next_line(line_length, line).is_done()) {
                    break;
                }
            }
            if constexpr (step == line_step::read_line_and_free_form) {
                benchmark::DoNotOptimize(quavlet::read_free_form(line, targets));
            } else if constexpr (step == line_step::next_line_and_sweep) {
                benchmark::DoNotOptimize(quavlet::read_leading_reals(line, values));
            } else {
                benchmark::DoNotOptimize(line.data());
            }
            benchmark::DoNotOptimize(values);
            ++lines;
        }
    }
    // time per line
    state.counters["line"] = benchmark::Counter(
        static_cast<double>(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(read_lines<line_step::read_line>)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_lines<line_step::next_line>)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_lines<line_step::read_line_and_free_form>)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_lines<line_step::next_line_and_sweep>)->Unit(benchmark::kMicrosecond);

// Removes the generated files at exit.
struct cleanup {
    ~cleanup() {
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("quavlet-bench-" + std::to_string(::getpid()) + "-", 0) == 0) {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }
} const remove_files_at_exit;

}  // namespace
