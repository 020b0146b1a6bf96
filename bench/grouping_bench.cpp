// Time and memory of the grouping of general-layout data lines by current
// source, against the literal exchange passes.
//
// Data: realistic surveys (survey_gen.hpp: several arrays on one line of
// electrodes, few distinct (A, B) pairs: distinct:0) and soundings rolled
// along a long line whose pairs are mostly distinct (distinct:1), each in
// acquisition order and shuffled, from 10^4 to 10^7 lines. The lines are
// numbered as the reader numbers electrodes: one per distinct position, bit
// for bit, with the rank of each.
//
//   BM_group_order   group_order on the electrode numbers
//   BM_count_pairs   count_pairs on the same
//   BM_plain_group_order, BM_plain_count_pairs  the same by the plain
//                    version of the queue rule (baselines/plain_grouping.hpp)
//   BM_exchange_passes  the literal exchange passes, for scale (10^4 and
//                    10^5 lines only: they take time proportional to n^2)
//   BM_adversarial   group_order on shapes no survey has: one A for every
//                    line, every pair distinct, every line equal, A and B
//                    descending, A alternating between two values
//
// The machine is shared: compare on the least of several runs, interleaved,
//   build/release/grouping_bench --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
//       --benchmark_filter='BM_(plain_)?(group_order|count_pairs)/lines:(10000|100000|1000000)/'
// (10^7 lines take some seconds a case, and the data about a gigabyte, so
// the filter leaves them out; 'lines:10000000/' selects them alone).
//
// Counters: peak_B_per_line is the most memory held at once, result included,
// per data line (from the counting allocator below; the input arrays are
// made beforehand and not counted); first_call_ms (BM_group_order) is the
// time of the first call, whose memory is all fresh pages (later iterations
// reuse freed memory and skip the page faults).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "baselines/plain_grouping.hpp"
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

using quavlet::surveys::survey_record;

struct survey_keys {
    std::vector<double> xa, xb;
    // The electrodes as the reader numbers them: one per distinct position,
    // bit for bit, in order of first appearance, with the rank of each.
    std::vector<std::uint32_t> a, b, rank;
    std::uint32_t rank_count = 0;
    std::size_t pairs = 0;
    std::size_t a_values = 0;

    quavlet::line_pairs lines() const { return {a, b, rank, rank_count}; }
};

void number_electrodes(survey_keys& keys) {
    auto numbered = quavlet::surveys::number_by_first_appearance(keys.xa, keys.xb);
    keys.a = std::move(numbered.a);
    keys.b = std::move(numbered.b);
    std::tie(keys.rank, keys.rank_count) = quavlet::surveys::dense_ranks(numbered.position);
}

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
        quavlet::surveys::survey_rng rng{7};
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
            for (const survey_record& r : quavlet::surveys::make_survey(n, shuffled)) {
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
        number_electrodes(it->second);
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
    state.counters["pairs"] = static_cast<double>(keys.pairs);
    state.counters["A_values"] = static_cast<double>(keys.a_values);
    state.counters["positions"] = static_cast<double>(keys.rank_count);
}

// Runs step(keys) repeatedly and reports its peak memory per line.
template <class step_fn>
void measure(benchmark::State& state, const survey_keys& keys, step_fn step) {
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = restart_peak();
        step(keys);
        peak = std::max(peak, bytes_peak.load() - before);
    }
    state.counters["peak_B_per_line"] =
        static_cast<double>(peak) / static_cast<double>(keys.xa.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.xa.size()));
}

// Runs step(keys) on the data of state.range(0) lines, shuffled when
// state.range(1), mostly distinct pairs when state.range(2).
template <class step_fn>
void run_step(benchmark::State& state, step_fn step) {
    const bool shuffled = state.range(1) != 0;
    const survey_keys& keys =
        keys_for(static_cast<std::size_t>(state.range(0)), shuffled, state.range(2) != 0);
    measure(state, keys, step);
    label(state, keys, shuffled);
}

// Up to 10^4 lines, the order against the literal exchange passes.
template <class order_fn>
void check_against_literal(benchmark::State& state, const survey_keys& keys, order_fn order_of) {
    if (keys.xa.size() > 10'000 || state.error_occurred()) {
        return;
    }
    const auto order = order_of(keys);
    const std::vector<std::int32_t> literal = literal_order(keys.xa, keys.xb);
    if (!std::equal(order.begin(), order.end(), literal.begin(), literal.end())) {
        state.SkipWithError("the order differs from the exchange passes");
    }
}

template <class order_fn>
void check_small(benchmark::State& state, order_fn order_of) {
    check_against_literal(state,
                          keys_for(static_cast<std::size_t>(state.range(0)), state.range(1) != 0,
                                   state.range(2) != 0),
                          order_of);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{10'000, 100'000, 1'000'000, 10'000'000}, {0, 1}, {0, 1}})
        ->ArgNames({"lines", "shuffled", "distinct"})
        ->Unit(benchmark::kMillisecond);
}

void BM_group_order(benchmark::State& state) {
    const auto order_of = [](const survey_keys& keys) {
        return quavlet::group_order(keys.lines());
    };
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const bool distinct = state.range(2) != 0;
    const survey_keys& keys = keys_for(n, shuffled, distinct);
    // Timed once per configuration: the benchmark function runs again for
    // every repetition, and its later calls reuse memory already touched.
    static std::map<std::tuple<std::size_t, bool, bool>, double> first_call_ms;
    if (first_call_ms.count({n, shuffled, distinct}) == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto first = order_of(keys);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(first.data());
        first_call_ms[{n, shuffled, distinct}] =
            std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    run_step(state, [&](const survey_keys& k) {
        const auto order = order_of(k);
        benchmark::DoNotOptimize(order.data());
    });
    state.counters["first_call_ms"] = first_call_ms[{n, shuffled, distinct}];
    check_small(state, order_of);
}
BENCHMARK(BM_group_order)->Apply(sizes);

void BM_count_pairs(benchmark::State& state) {
    run_step(state, [&](const survey_keys& keys) {
        benchmark::DoNotOptimize(quavlet::count_pairs(keys.lines()));
    });
    const survey_keys& keys = keys_for(static_cast<std::size_t>(state.range(0)),
                                       state.range(1) != 0, state.range(2) != 0);
    if (static_cast<std::size_t>(quavlet::count_pairs(keys.lines())) != keys.pairs) {
        state.SkipWithError("count_pairs differs from the pairs counted by sorting");
    }
}
BENCHMARK(BM_count_pairs)->Apply(sizes);

// The plain version, checked once per configuration to give group_order's
// order and count_pairs' count.
void BM_plain_group_order(benchmark::State& state) {
    const survey_keys& keys = keys_for(static_cast<std::size_t>(state.range(0)),
                                       state.range(1) != 0, state.range(2) != 0);
    const auto plain = quavlet::baselines::plain_group_order(keys.lines());
    const auto grouped = quavlet::group_order(keys.lines());
    if (!std::equal(plain.begin(), plain.end(), grouped.begin(), grouped.end())) {
        state.SkipWithError("the plain order differs from group_order's");
        return;
    }
    run_step(state, [&](const survey_keys& k) {
        const auto order = quavlet::baselines::plain_group_order(k.lines());
        benchmark::DoNotOptimize(order.data());
    });
}
BENCHMARK(BM_plain_group_order)->Apply(sizes);

void BM_plain_count_pairs(benchmark::State& state) {
    const survey_keys& keys = keys_for(static_cast<std::size_t>(state.range(0)),
                                       state.range(1) != 0, state.range(2) != 0);
    if (static_cast<std::size_t>(quavlet::baselines::plain_count_pairs(keys.lines())) !=
        keys.pairs) {
        state.SkipWithError("the plain count differs from the pairs counted by sorting");
        return;
    }
    run_step(state, [&](const survey_keys& k) {
        benchmark::DoNotOptimize(quavlet::baselines::plain_count_pairs(k.lines()));
    });
}
BENCHMARK(BM_plain_count_pairs)->Apply(sizes);

// The literal passes, the quadratic reference.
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
    const auto grouped = quavlet::group_order(keys.lines());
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

// Shapes no survey has, each line's A and B as ranks of their own electrodes.
enum class shape { one_a, distinct, equal, descending, alternating };

const survey_keys& adversarial_keys(shape kind, std::size_t n) {
    static std::map<std::pair<shape, std::size_t>, survey_keys> cache;
    auto [it, added] = cache.try_emplace({kind, n});
    survey_keys& keys = it->second;
    if (added) {
        quavlet::surveys::survey_rng rng{11};
        for (std::size_t i = 0; i < n; ++i) {
            double a = 0, b = 0;
            switch (kind) {
                case shape::one_a:  // one A, B random among n values
                    b = static_cast<double>(rng.below(n));
                    break;
                case shape::distinct:  // every A and every B distinct, in random order
                    a = static_cast<double>(rng.next() >> 11);
                    b = -static_cast<double>(rng.next() >> 11);
                    break;
                case shape::equal:
                    break;
                case shape::descending:
                    a = static_cast<double>(n - i);
                    b = static_cast<double>(n - i);
                    break;
                case shape::alternating:  // A 1, 0, 1, 0, ..., B random among 16
                    a = static_cast<double>((i + 1) % 2);
                    b = static_cast<double>(rng.below(16));
                    break;
            }
            keys.xa.push_back(a);
            keys.xb.push_back(b);
        }
        number_electrodes(keys);
    }
    return keys;
}

void BM_adversarial(benchmark::State& state, shape kind) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const survey_keys& keys = adversarial_keys(kind, n);
    const auto order_of = [](const survey_keys& k) { return quavlet::group_order(k.lines()); };
    measure(state, keys, [&](const survey_keys& k) {
        const auto order = order_of(k);
        benchmark::DoNotOptimize(order.data());
    });
    state.counters["positions"] = static_cast<double>(keys.rank_count);
    check_against_literal(state, keys, order_of);
}

const bool registered = [] {
    const std::pair<const char*, shape> shapes[] = {
        {"BM_adversarial/one_A", shape::one_a},
        {"BM_adversarial/distinct", shape::distinct},
        {"BM_adversarial/equal", shape::equal},
        {"BM_adversarial/descending", shape::descending},
        {"BM_adversarial/alternating", shape::alternating},
    };
    for (const auto& [name, kind] : shapes) {
        benchmark::RegisterBenchmark(name, BM_adversarial, kind)
            ->ArgsProduct({{10'000, 100'000, 1'000'000, 10'000'000}})
            ->ArgNames({"lines"})
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
