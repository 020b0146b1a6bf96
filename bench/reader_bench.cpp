// Time to read observation files into the survey data set, both layouts,
// 10^4 to 10^6 data lines. The files are generated once per run in the
// temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "survey/reader.hpp"
#include "survey/survey_data.hpp"
#include "survey_gen.hpp"
#include "test_support.hpp"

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
    const auto data = quavlet::bench::make_survey(ndat, kind == file_kind::general_shuffled);
    const bool written = kind == file_kind::common_current
                             ? quavlet::bench::write_common_current_file(path, data, true)
                             : quavlet::bench::write_general_file(path, data, true);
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
        quavlet::read_observations(s, path, false);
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
