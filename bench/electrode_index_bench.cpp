// Cost of numbering electrodes as a reader meets their positions: the four
// positions of every data line of a generated survey (10^4 to 10^6 lines,
// shuffled), each turned into its electrode's number, by the program's
// electrode_index and by std::unordered_map with the same mixing of the bits
// (baselines/unordered_electrodes.hpp); x alone, and x with a z. The time is
// per position; both are first checked to give the same numbers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "baselines/unordered_electrodes.hpp"
#include "survey/electrode_index.hpp"
#include "survey/survey_data.hpp"
#include "survey_gen.hpp"

namespace {

// The positions in the order the reader meets them: A, B, M, N of each line.
const std::vector<double>& positions(std::size_t lines) {
    static std::map<std::size_t, std::vector<double>> cache;
    auto [it, added] = cache.try_emplace(lines);
    if (added) {
        for (const quavlet::surveys::survey_record& r :
             quavlet::surveys::make_survey(lines, true)) {
            it->second.insert(it->second.end(), {r.a, r.b, r.m, r.n});
        }
    }
    return it->second;
}

// A z for every x: a line of electrodes on a slope.
double z_of(double x) {
    return 0.25 * x - 3;
}

// The number of every position, by an index of type index_t.
template <class index_t>
std::vector<quavlet::electrode_id> numbers(const std::vector<double>& xs, bool with_z) {
    quavlet::electrodes e;
    index_t index(e, with_z, 1);
    std::vector<quavlet::electrode_id> ids;
    ids.reserve(xs.size());
    for (const double x : xs) {
        ids.push_back(index.number(x, z_of(x)));
    }
    return ids;
}

template <class index_t>
void number_positions(benchmark::State& state) {
    const bool with_z = state.range(1) != 0;
    const std::vector<double>& xs = positions(static_cast<std::size_t>(state.range(0)));
    if (numbers<index_t>(xs, with_z) != numbers<quavlet::electrode_index>(xs, with_z)) {
        state.SkipWithError("the numbers differ from electrode_index's");
        return;
    }
    std::vector<double> zs(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        zs[i] = z_of(xs[i]);
    }
    std::size_t electrodes = 0;
    for (auto _ : state) {
        quavlet::electrodes e;
        index_t index(e, with_z, 1);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            sum += index.number(xs[i], zs[i]);
        }
        benchmark::DoNotOptimize(sum);
        electrodes = e.x.size();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
    state.counters["electrodes"] = static_cast<double>(electrodes);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
        ->ArgNames({"lines", "z"})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(number_positions<quavlet::electrode_index>)->Name("electrode_index")->Apply(sizes);
BENCHMARK(number_positions<quavlet::baselines::unordered_electrode_index>)
    ->Name("unordered_map")
    ->Apply(sizes);

}  // namespace
