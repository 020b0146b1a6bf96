// Cost per field of rendering reals and of reading numbers free-form.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/free_form.hpp"
#include "text/real_field.hpp"

namespace {

// The line buffer of the observation readers.
constexpr std::size_t line_length = 500;

std::vector<double> survey_like_values(std::size_t n) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> position(0, 500);
    std::lognormal_distribution<double> value(0, 2);
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        // positions on a grid (short digits) and measured values (full digits)
        values[i] = i % 2 == 0 ? std::round(position(random) * 2) / 2 : value(random);
    }
    return values;
}

void render_real_15_7(benchmark::State& state) {
    const std::vector<double> values = survey_like_values(4096);
    std::array<char, 15> field{};
    std::size_t i = 0;
    for (auto _ : state) {
        quavlet::render_real(field.data(), values[i++ & 4095], 15, 7);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(render_real_15_7);

void render_real_14_5_full_digits(benchmark::State& state) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::vector<double> values(4096);
    for (double& v : values) {
        v = value(random);
    }
    std::array<char, 14> field{};
    std::size_t i = 0;
    for (auto _ : state) {
        quavlet::render_real(field.data(), values[i++ & 4095], 14, 5);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(render_real_14_5_full_digits);

// A typical data line: four positions, a value and a standard deviation,
// padded to the line buffer's 500 characters; counted per field.
void read_free_form_data_line(benchmark::State& state) {
    std::string line = "  12.5   17.5   22.5   27.5   -0.8470690  0.0170410";
    const std::size_t length = line.size();
    line.resize(line_length, ' ');
    std::array<double, 6> values{};
    const quavlet::free_form_target targets[] = {&values[0], &values[1], &values[2],
                                                 &values[3], &values[4], &values[5]};
    for (auto _ : state) {
        const auto result =
            quavlet::read_free_form(std::string_view(line).substr(0, length), targets);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(read_free_form_data_line);

void read_free_form_whole_buffer(benchmark::State& state) {
    std::string line = "0 5 10 15 1.25e-3";
    line.resize(line_length, ' ');
    std::array<double, 6> values{};
    const quavlet::free_form_target targets[] = {&values[0], &values[1], &values[2],
                                                 &values[3], &values[4], &values[5]};
    for (auto _ : state) {
        // six wanted, five given: scans the blank padding to the end
        const auto result = quavlet::read_free_form(line, targets);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(read_free_form_whole_buffer);

}  // namespace
