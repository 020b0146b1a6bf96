// Time of the grouping of general-layout data lines by current source, against
// the literal exchange passes, on realistic surveys (survey_gen.hpp).
//
// Counters: peak_B_per_datum is the most memory group_order held at once,
// result included, per data line (from the counting allocator below);
// first_call_ms is the time of the first call, whose memory is all fresh pages
// (later iterations reuse freed memory and skip the page faults).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "survey/grouping.hpp"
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

namespace {

using quavlet::bench::survey_record;

struct survey_keys {
    std::vector<double> xa, xb;
    std::size_t pairs = 0;
    std::size_t a_values = 0;
};

const survey_keys& keys_for(std::size_t n, bool shuffled) {
    static std::map<std::pair<std::size_t, bool>, survey_keys> cache;
    auto [it, added] = cache.try_emplace({n, shuffled});
    if (added) {
        const std::vector<survey_record> data = quavlet::bench::make_survey(n, shuffled);
        std::set<std::pair<double, double>> pairs;
        std::set<double> a_values;
        for (const survey_record& r : data) {
            it->second.xa.push_back(r.a);
            it->second.xb.push_back(r.b);
            pairs.insert({r.a, r.b});
            a_values.insert(r.a);
        }
        it->second.pairs = pairs.size();
        it->second.a_values = a_values.size();
    }
    return it->second;
}

using quavlet::testing::literal_order;

void label(benchmark::State& state, const survey_keys& keys, bool shuffled) {
    state.SetLabel(shuffled ? "shuffled" : "acquisition order");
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
        const std::vector<std::int32_t> order = quavlet::group_order(keys.xa, keys.xb);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(order.data());
        first_call_ms[{n, shuffled}] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = restart_peak();
        std::vector<std::int32_t> order = quavlet::group_order(keys.xa, keys.xb);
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
    if (order != quavlet::group_order(keys.xa, keys.xb)) {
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

}  // namespace
