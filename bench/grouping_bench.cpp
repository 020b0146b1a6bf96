// Time and memory of the grouping of general-layout data lines by current
// source, against the literal exchange passes, and of each of its paths alone.
//
// Data: realistic surveys (survey_gen.hpp: several arrays on one line of
// electrodes, few distinct (A, B) pairs, "ties") and soundings rolled along a
// long line whose pairs are mostly distinct ("distinct"), each in acquisition
// order and shuffled.
//
// BM_group_order is the program's grouping on the realistic surveys.
// BM_path/<way>/... is the whole grouping with the pairs ranked one way:
// group_order's own choice, hashing into 16-bit or 32-bit ranks, or sorting;
// BM_rank_pairs/<way>/... is that ranking alone. The machine is shared, so the
// paths are compared on the least of several runs, interleaved:
//   build/release/grouping_bench --benchmark_filter='BM_path|BM_rank_pairs'
//       --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// (The 16-bit and 32-bit insertion indices, a shortcut for runs already in
// order, single-word groups and taking the slot just before the last were
// weighed the same way; the commits that kept or removed them give the
// figures.)
//
// Counters: peak_B_per_datum is the most memory held at once, result included,
// per data line (from the counting allocator below); first_call_ms is the time
// of the first call, whose memory is all fresh pages (later iterations reuse
// freed memory and skip the page faults). Only BM_group_order has it, so the
// CSV output, which wants the same counters in every row, takes it alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "survey/grouping.hpp"
#include "survey/grouping_pairs.hpp"
#include "survey/literal_exchange.hpp"
#include "survey_gen.hpp"

namespace {

std::atomic<std::size_t> bytes_now{0};
std::atomic<std::size_t> bytes_peak{0};

constexpr std::size_t header = 16;  // keeps the alignment of operator new

void* counted_alloc(std::size_t size) {
    void* base = std::malloc(size + header);
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(base) = size;
    const std::size_t now = bytes_now.fetch_add(size) + size;
    std::size_t peak = bytes_peak.load();
    while (now > peak && !bytes_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(base) + header;
}

void counted_free(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    void* base = static_cast<char*>(p) - header;
    bytes_now.fetch_sub(*static_cast<std::size_t*>(base));
    std::free(base);
}

// The same with the storage aligned to `align`, a power of two: the size is
// kept in the `align` bytes before the block.
void* counted_aligned_alloc(std::size_t size, std::size_t align) {
    const std::size_t total = (size + 2 * align - 1) / align * align;
    void* base = std::aligned_alloc(align, total);
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(base) = size;
    const std::size_t now = bytes_now.fetch_add(size) + size;
    std::size_t peak = bytes_peak.load();
    while (now > peak && !bytes_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(base) + align;
}

void counted_aligned_free(void* p, std::size_t align) noexcept {
    if (p == nullptr) {
        return;
    }
    void* base = static_cast<char*>(p) - align;
    bytes_now.fetch_sub(*static_cast<std::size_t*>(base));
    std::free(base);
}

// Starts a new peak; returns the bytes held now.
std::size_t restart_peak() {
    const std::size_t now = bytes_now.load();
    bytes_peak.store(now);
    return now;
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return counted_aligned_alloc(size, static_cast<std::size_t>(align));
}
void operator delete(void* p, std::align_val_t align) noexcept {
    counted_aligned_free(p, static_cast<std::size_t>(align));
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
    counted_aligned_free(p, static_cast<std::size_t>(align));
}

namespace {

using quavlet::bench::survey_record;

struct survey_keys {
    std::vector<double> xa, xb;
    std::size_t pairs = 0;
    std::size_t a_values = 0;
};

// Wenner and Schlumberger soundings rolled along a line just long enough for n
// data, spacing by spacing: about four in five pairs occur once.
std::vector<std::pair<double, double>> sounding_pairs(std::size_t n, bool shuffled) {
    const auto configurations = [](std::size_t electrodes) {
        std::size_t count = 0;
        for (std::size_t a = 1; 3 * a < electrodes; ++a) {
            count += electrodes - 3 * a;
        }
        for (std::size_t l = 1; 2 * l + 1 < electrodes; ++l) {
            count += electrodes - 2 * l - 1;
        }
        return count;
    };
    std::size_t electrodes = 4;
    while (configurations(electrodes) < n) {
        ++electrodes;
    }
    std::vector<std::pair<double, double>> out;
    const auto x = [](std::size_t i) { return static_cast<double>(i); };
    for (std::size_t a = 1; 3 * a < electrodes; ++a) {
        for (std::size_t i = 0; i + 3 * a < electrodes; ++i) {
            out.push_back({x(i), x(i + 3 * a)});
        }
    }
    for (std::size_t l = 1; 2 * l + 1 < electrodes; ++l) {
        for (std::size_t c = l; c + 1 + l < electrodes; ++c) {
            out.push_back({x(c - l), x(c + 1 + l)});
        }
    }
    out.resize(n);
    if (shuffled) {
        quavlet::bench::survey_rng rng{7};
        for (std::size_t i = out.size(); i > 1; --i) {
            std::swap(out[i - 1], out[rng.below(i)]);
        }
    }
    return out;
}

const survey_keys& keys_for(std::size_t n, bool shuffled, bool distinct = false) {
    static std::map<std::tuple<std::size_t, bool, bool>, survey_keys> cache;
    auto [it, added] = cache.try_emplace({n, shuffled, distinct});
    if (added) {
        std::vector<std::pair<double, double>> data;
        if (distinct) {
            data = sounding_pairs(n, shuffled);
        } else {
            for (const survey_record& r : quavlet::bench::make_survey(n, shuffled)) {
                data.push_back({r.a, r.b});
            }
        }
        for (const auto& [a, b] : data) {
            it->second.xa.push_back(a);
            it->second.xb.push_back(b);
        }
        std::sort(data.begin(), data.end());
        it->second.pairs =
            static_cast<std::size_t>(std::unique(data.begin(), data.end()) - data.begin());
        std::vector<double> a_values = it->second.xa;
        std::sort(a_values.begin(), a_values.end());
        it->second.a_values = static_cast<std::size_t>(
            std::unique(a_values.begin(), a_values.end()) - a_values.begin());
    }
    return it->second;
}

using quavlet::testing::literal_order;

void label(benchmark::State& state, const survey_keys& keys, bool shuffled) {
    state.SetLabel(shuffled ? "shuffled" : "acquisition order");
    state.counters["lines"] = static_cast<double>(keys.xa.size());
    state.counters["pairs"] = static_cast<double>(keys.pairs);
    state.counters["A_values"] = static_cast<double>(keys.a_values);
}

void BM_group_order(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const survey_keys& keys = keys_for(n, shuffled);
    static std::map<std::pair<std::size_t, bool>, double> first_call_ms;
    if (first_call_ms.count({n, shuffled}) == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto order = quavlet::group_order(keys.xa, keys.xb);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(order.data());
        first_call_ms[{n, shuffled}] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = restart_peak();
        const auto order = quavlet::group_order(keys.xa, keys.xb);
        benchmark::DoNotOptimize(order.data());
        peak = std::max(peak, bytes_peak.load() - before);
    }
    label(state, keys, shuffled);
    state.counters["peak_B_per_datum"] = static_cast<double>(peak) / static_cast<double>(n);
    state.counters["first_call_ms"] = first_call_ms[{n, shuffled}];
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_group_order)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"lines", "shuffled"})
    ->Unit(benchmark::kMillisecond);

// group_order on the positions as doubles, on both kinds of data at every
// size: state.range(2) selects mostly distinct pairs.
void BM_doubles(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const survey_keys& keys = keys_for(n, shuffled, state.range(2) != 0);
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = restart_peak();
        const auto order = quavlet::group_order(keys.xa, keys.xb);
        benchmark::DoNotOptimize(order.data());
        peak = std::max(peak, bytes_peak.load() - before);
    }
    label(state, keys, shuffled);
    state.counters["peak_B_per_line"] = static_cast<double>(peak) / static_cast<double>(n);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_doubles)
    ->ArgsProduct({{10'000, 100'000, 1'000'000, 10'000'000}, {0, 1}, {0, 1}})
    ->ArgNames({"lines", "shuffled", "distinct"})
    ->Unit(benchmark::kMillisecond);

void BM_exchange_passes(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const survey_keys& keys = keys_for(n, shuffled);
    std::vector<std::int32_t> order;
    for (auto _ : state) {
        order = literal_order(keys.xa, keys.xb);
        benchmark::DoNotOptimize(order.data());
    }
    label(state, keys, shuffled);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    const auto grouped = quavlet::group_order(keys.xa, keys.xb);
    if (!std::equal(order.begin(), order.end(), grouped.begin(), grouped.end())) {
        state.SkipWithError("group_order differs from the exchange passes");
    }
}
BENCHMARK(BM_exchange_passes)
    ->ArgsProduct({{10'000}, {0, 1}})
    ->ArgNames({"lines", "shuffled"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_exchange_passes)
    ->ArgsProduct({{100'000}, {0, 1}})
    ->ArgNames({"lines", "shuffled"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Runs one grouping step repeatedly on the data of state.range(0) lines,
// shuffled when state.range(1), mostly distinct pairs when state.range(2), and
// reports its peak memory per line.
template <class step_fn>
void run_step(benchmark::State& state, step_fn step) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const survey_keys& keys = keys_for(n, shuffled, state.range(2) != 0);
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = restart_peak();
        step(keys);
        peak = std::max(peak, bytes_peak.load() - before);
    }
    label(state, keys, shuffled);
    state.counters["peak_B_per_datum"] = static_cast<double>(peak) / static_cast<double>(n);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// At 10^4 lines, the order against the literal exchange passes.
template <class order_fn>
void check_small(benchmark::State& state, order_fn order_of) {
    if (state.range(0) > 10'000 || state.error_occurred()) {
        return;
    }
    const survey_keys& keys = keys_for(static_cast<std::size_t>(state.range(0)),
                                       state.range(1) != 0, state.range(2) != 0);
    const auto order = order_of(keys);
    const std::vector<std::int32_t> literal = literal_order(keys.xa, keys.xb);
    if (!std::equal(order.begin(), order.end(), literal.begin(), literal.end())) {
        state.SkipWithError("the order differs from the exchange passes");
    }
}

// The ways to rank the pairs: by hashing (no limit on the pairs) into code_t,
// or by sorting. False when the pairs do not fit code_t.
template <class code_t>
bool rank_pairs(const survey_keys& keys, bool hashing,
                quavlet::grouping::pair_ranks<code_t>& ranks) {
    if constexpr (std::is_same_v<code_t, std::int32_t>) {
        if (!hashing) {
            quavlet::grouping::rank_pairs_by_sorting(keys.xa, keys.xb, ranks);
            return true;
        }
    }
    return quavlet::grouping::rank_pairs_by_hashing(keys.xa, keys.xb,
                                                    std::numeric_limits<std::size_t>::max(), ranks);
}

template <class code_t>
void BM_path(benchmark::State& state, bool hashing) {
    const auto order_of = [&](const survey_keys& keys) {
        quavlet::grouping::pair_ranks<code_t> ranks;
        if (!rank_pairs(keys, hashing, ranks)) {
            state.SkipWithError("too many pairs for the ranks");
            return quavlet::bulk_vector<std::int32_t>();
        }
        return quavlet::grouping::order_by_pairs(ranks);
    };
    run_step(state, [&](const survey_keys& keys) {
        const auto order = order_of(keys);
        benchmark::DoNotOptimize(order.data());
    });
    check_small(state, order_of);
}

void BM_path_group_order(benchmark::State& state) {
    const auto order_of = [](const survey_keys& keys) {
        return quavlet::group_order(keys.xa, keys.xb);
    };
    run_step(state, [&](const survey_keys& keys) {
        const auto order = order_of(keys);
        benchmark::DoNotOptimize(order.data());
    });
    check_small(state, order_of);
}

template <class code_t>
void BM_rank_pairs(benchmark::State& state, bool hashing) {
    run_step(state, [&](const survey_keys& keys) {
        quavlet::grouping::pair_ranks<code_t> ranks;
        if (!rank_pairs(keys, hashing, ranks)) {
            state.SkipWithError("too many pairs for the ranks");
        }
        benchmark::DoNotOptimize(ranks.of_line.data());
    });
}

// Every way, on every size and kind of data.
const bool registered = [] {
    const auto sizes = [](benchmark::internal::Benchmark* b) {
        b->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}, {0, 1}})
            ->ArgNames({"lines", "shuffled", "distinct"})
            ->Unit(benchmark::kMillisecond);
    };
    sizes(benchmark::RegisterBenchmark("BM_path/group_order", BM_path_group_order));
    sizes(benchmark::RegisterBenchmark("BM_path/hashing_16bit", BM_path<std::uint16_t>, true));
    sizes(benchmark::RegisterBenchmark("BM_path/hashing_32bit", BM_path<std::int32_t>, true));
    sizes(benchmark::RegisterBenchmark("BM_path/sorting", BM_path<std::int32_t>, false));
    sizes(benchmark::RegisterBenchmark("BM_rank_pairs/hashing_16bit", BM_rank_pairs<std::uint16_t>,
                                       true));
    sizes(benchmark::RegisterBenchmark("BM_rank_pairs/hashing_32bit", BM_rank_pairs<std::int32_t>,
                                       true));
    sizes(
        benchmark::RegisterBenchmark("BM_rank_pairs/sorting", BM_rank_pairs<std::int32_t>, false));
    return true;
}();

}  // namespace
