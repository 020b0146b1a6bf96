// Cost per field of render_real at the two widths the program writes, on
// survey-like values and on random full-precision values, and per record of
// a data record's fields; beside each, the same field written by the
// library's scientific notation (baselines/library_real_field.hpp):
// std::to_chars, and {fmt} where the build found it. Each baseline is first
// checked to write the program's characters.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "baselines/library_real_field.hpp"
#include "text/real_field.hpp"
#include "text/wide_multiply.hpp"

namespace {

constexpr std::size_t value_count = 4096;  // a power of two: the index wraps with a mask

// Electrode positions on a half-metre grid (short digits) alternating with
// measured values and standard deviations spread over a few decades (full
// digits), as in a data line.
std::vector<double> survey_like_values() {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> position(0, 500);
    std::lognormal_distribution<double> measured(0, 2);
    std::vector<double> values(value_count);
    for (std::size_t i = 0; i < value_count; ++i) {
        values[i] = i % 2 == 0 ? std::round(position(random) * 2) / 2 : measured(random);
    }
    return values;
}

// Full 53-bit significands, both signs, spread evenly over 1e-6 ... 1e6.
std::vector<double> random_full_precision_values() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> decade(-6, 6);
    std::vector<double> values(value_count);
    for (std::size_t i = 0; i < value_count; ++i) {
        const double v = std::pow(10.0, decade(random));
        values[i] = i % 3 == 0 ? -v : v;
    }
    return values;
}

// Any finite bit pattern: every binary exponent, subnormals included.
std::vector<double> random_bit_patterns() {
    std::mt19937_64 random(11);
    std::vector<double> values;
    values.reserve(value_count);
    while (values.size() < value_count) {
        const double v = std::bit_cast<double>(random());
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    return values;
}

// A way of writing a real(w,d) field.
using renderer = void (*)(char*, double, int, int);

struct named_renderer {
    const char* name;
    renderer render;
};

constexpr named_renderer renderers[] = {
    {"render_real", quavlet::render_real},
    {"to_chars", quavlet::baselines::render_real_by_to_chars},
#ifdef QUAVLET_BENCH_FMT
    {"fmt", quavlet::baselines::render_real_by_fmt},
#endif
};

// Whether how writes every value as render_real does.
bool same_as_program(renderer how, const std::vector<double>& values, int w, int d) {
    std::string expected(static_cast<std::size_t>(w), ' ');
    std::string got(static_cast<std::size_t>(w), ' ');
    for (const double v : values) {
        quavlet::render_real(expected.data(), v, w, d);
        how(got.data(), v, w, d);
        if (got != expected) {
            return false;
        }
    }
    return true;
}

void render(benchmark::State& state, renderer how, const std::vector<double>& values, int w,
            int d) {
    if (!same_as_program(how, values, w, d)) {
        state.SkipWithError("the field differs from render_real's");
        return;
    }
    std::array<char, 32> field{};
    std::size_t i = 0;
    for (auto _ : state) {
        how(field.data(), values[i++ & (value_count - 1)], w, d);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}

// <renderer>_<w>_<d>_<values>, e.g. render_real_15_7_survey, to_chars_15_7_survey.
const bool fields_registered = [] {
    struct value_set {
        const char* name;
        std::vector<double> values;
    };
    const value_set sets[] = {{"survey", survey_like_values()},
                              {"full_precision", random_full_precision_values()},
                              {"bit_patterns", random_bit_patterns()}};
    for (const value_set& set : sets) {
        for (const auto& [w, d] : {std::pair{15, 7}, std::pair{14, 5}}) {
            for (const named_renderer& r : renderers) {
                const std::string name = std::string(r.name) + "_" + std::to_string(w) + "_" +
                                         std::to_string(d) + "_" + set.name;
                benchmark::RegisterBenchmark(name.c_str(), render, r.render, set.values, w, d);
            }
        }
    }
    return true;
}();

// Whole records on survey-like data: electrode positions on a half-metre
// grid (a few at 0), values over a few decades and standard deviations of
// 5 % plus a floor; field by field with render_real, as records were
// rendered before, and in one step.
struct survey_record {
    std::array<double, 4> positions;
    double value;
    double sd;
};

std::vector<survey_record> survey_records() {
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int> grid(0, 1000);
    std::lognormal_distribution<double> measured(0, 2);
    std::vector<survey_record> records(value_count);
    for (survey_record& r : records) {
        for (double& x : r.positions) {
            x = grid(random) * 0.5;
        }
        r.value = measured(random) * (random() % 8 == 0 ? -1 : 1);
        r.sd = 0.05 * std::fabs(r.value) + 0.001;
    }
    return records;
}

template <std::size_t n, renderer how = quavlet::render_real>
void record_field_by_field(benchmark::State& state) {
    const std::vector<survey_record> records = survey_records();
    std::array<char, 15 * n + 2 * 14> line{};
    std::size_t i = 0;
    for (auto _ : state) {
        const survey_record& r = records[i++ & (value_count - 1)];
        for (std::size_t k = 0; k < n; ++k) {
            how(line.data() + 15 * k, r.positions[k], 15, 7);
        }
        how(line.data() + 15 * n, r.value, 14, 5);
        how(line.data() + 15 * n + 14, r.sd, 14, 5);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}

template <std::size_t n>
void record_in_one_step(benchmark::State& state) {
    const std::vector<survey_record> records = survey_records();
    std::array<char, 15 * n + 2 * 14> line{};
    std::size_t i = 0;
    for (auto _ : state) {
        const survey_record& r = records[i++ & (value_count - 1)];
        quavlet::render_data_fields(line.data(), std::span(r.positions.data(), n), r.value, r.sd);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}

// 88 characters: four positions (general layout, or common-current with x
// and z); 58: two (common-current, x only).
BENCHMARK(record_field_by_field<4>)->Name("record_88_field_by_field");
BENCHMARK(record_in_one_step<4>)->Name("record_88_in_one_step");
BENCHMARK(record_field_by_field<2>)->Name("record_58_field_by_field");
BENCHMARK(record_in_one_step<2>)->Name("record_58_in_one_step");
// The library's, field by field.
BENCHMARK(record_field_by_field<4, quavlet::baselines::render_real_by_to_chars>)
    ->Name("record_88_to_chars");
BENCHMARK(record_field_by_field<2, quavlet::baselines::render_real_by_to_chars>)
    ->Name("record_58_to_chars");
#ifdef QUAVLET_BENCH_FMT
BENCHMARK(record_field_by_field<4, quavlet::baselines::render_real_by_fmt>)->Name("record_88_fmt");
BENCHMARK(record_field_by_field<2, quavlet::baselines::render_real_by_fmt>)->Name("record_58_fmt");
#endif

// The 64 x 64-bit product the rounding rests on: the compiler's 128-bit
// integer against the portable four 32-bit products.
template <quavlet::uint128 (*multiply)(std::uint64_t, std::uint64_t)>
void wide_multiply(benchmark::State& state) {
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> operands(value_count);
    for (std::uint64_t& x : operands) {
        x = random();
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const quavlet::uint128 product =
            multiply(operands[i & (value_count - 1)], operands[(i + 1) & (value_count - 1)]);
        ++i;
        benchmark::DoNotOptimize(product);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(wide_multiply<quavlet::multiply_wide>)->Name("wide_multiply_native");
BENCHMARK(wide_multiply<quavlet::multiply_wide_portable>)->Name("wide_multiply_portable");

}  // namespace
