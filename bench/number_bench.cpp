// Cost of reading numbers from text: parse_real and parse_integer on the
// tokens of survey files, and read_free_form and read_leading_reals on whole
// data lines as they come from users' files and from the program's own output
// read back. Each read_free_form_X has its read_leading_reals_X on the same
// lines: the time is per line. Beside them, what the library gives for the
// same texts: std::from_chars on each token written in its form
// (from_chars_X), and on each value of a line in turn (from_chars_line_X).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "text/free_form.hpp"
#include "text/number.hpp"

namespace {

// Tokens cycled through so that no branch predictor learns one token.
std::vector<std::string> survey_tokens() {
    return {"0",           "5",           "30",        "125.34695",     "3.77041",
            "12.5",        "-0.8470690",  "0.0170410", "1.2500000E+01", "-7.50000E-01",
            "4.75000E-02", "1.00000-100", "-0.042721", "0.000954",      "2.5e-3",
            "17.5"};
}

// The token as from_chars reads it: no '+' before the mantissa, and the
// exponent after an e.
std::string in_from_chars_form(std::string_view token) {
    std::string text;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (i == 0 && c == '+') {
            continue;
        }
        if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
            text += 'e';
            continue;
        }
        if ((c == '+' || c == '-') && i > 0 &&
            ((token[i - 1] >= '0' && token[i - 1] <= '9') || token[i - 1] == '.')) {
            text += 'e';  // a sign straight after the mantissa
        }
        text += c;
    }
    return text;
}

// parse_real, or from_chars on the tokens in its form, each checked to give
// parse_real's value.
template <bool library>
void run_parse_real(benchmark::State& state, const std::vector<std::string>& tokens) {
    std::vector<std::string> texts;
    for (const std::string& token : tokens) {
        const std::string form = in_from_chars_form(token);
        texts.push_back(library ? form : token);
        double expected = 0;
        double got = 1;
        std::from_chars(form.data(), form.data() + form.size(), got);
        if (!quavlet::parse_real(token, expected) || got != expected) {
            state.SkipWithError(("from_chars reads another value: " + token).c_str());
            return;
        }
    }
    std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::size_t mask = views.size() - 1;  // a power of two
    std::size_t i = 0;
    double value = 0;
    for (auto _ : state) {
        const std::string_view text = views[i++ & mask];
        if constexpr (library) {
            const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(result);
        } else {
            const bool ok = quavlet::parse_real(text, value);
            benchmark::DoNotOptimize(ok);
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

// The program's own output: seven or five digits after the point, exponent.
std::vector<std::string> scientific_tokens() {
    std::mt19937_64 random(3);
    std::lognormal_distribution<double> value(0, 3);
    std::vector<std::string> tokens(1024);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        std::array<char, 40> text{};
        const double v = k % 2 == 0 ? value(random) : -value(random);
        const auto end = std::to_chars(text.data(), text.data() + text.size(), v,
                                       std::chars_format::scientific, k % 3 == 0 ? 5 : 7)
                             .ptr;
        tokens[k].assign(text.data(), end);
    }
    return tokens;
}

// Shortest round-trip spellings of random doubles: 15 to 17 digits, whole
// range of exponents; most are read by from_chars in parse_real too.
std::vector<std::string> shortest_random_tokens() {
    std::mt19937_64 random(5);
    std::vector<std::string> tokens(1024);
    for (auto& token : tokens) {
        double v = 0;
        do {
            const std::uint64_t bits = random();
            static_assert(sizeof bits == sizeof v);
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v));
        std::array<char, 40> text{};
        token.assign(text.data(), std::to_chars(text.data(), text.data() + text.size(), v).ptr);
    }
    return tokens;
}

// parse_real_X and from_chars_X for the tokens X.
const bool tokens_registered = [] {
    const std::pair<const char*, std::vector<std::string>> sets[] = {
        {"survey_tokens", survey_tokens()},
        {"scientific", scientific_tokens()},
        {"shortest_random", shortest_random_tokens()},
    };
    for (const auto& [name, tokens] : sets) {
        benchmark::RegisterBenchmark((std::string("parse_real_") + name).c_str(),
                                     run_parse_real<false>, tokens);
        benchmark::RegisterBenchmark((std::string("from_chars_") + name).c_str(),
                                     run_parse_real<true>, tokens);
    }
    return true;
}();

void parse_integer_counts(benchmark::State& state) {
    const std::array<std::string_view, 8> tokens{"3", "12", "-7", "250", "0", "+41", "1000", "64"};
    std::size_t i = 0;
    std::int32_t value = 0;
    for (auto _ : state) {
        const bool ok = quavlet::parse_integer(tokens[i++ & 7], value);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse_integer_counts);

// The reading of a line: read_free_form for the given number of real
// targets, or read_leading_reals for six values, or from_chars for up to six
// values after blanks.
enum class reading { free_form, free_form_five, leading_reals, from_chars };

std::size_t from_chars_line(std::string_view line, std::span<double> values) {
    const char* p = line.data();
    const char* const last = p + line.size();
    std::size_t read = 0;
    for (; read < values.size(); ++read) {
        while (p != last && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        const auto [end, error] = std::from_chars(p, last, values[read]);
        if (error != std::errc{}) {
            break;
        }
        p = end;
    }
    return read;
}

// Whether from_chars_line reads every line as read_leading_reals does.
bool same_as_sweep(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::array<double, 6> expected{};
        std::array<double, 6> got{};
        const std::size_t count = quavlet::read_leading_reals(line, expected);
        if (from_chars_line(line, got) != count ||
            !std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count),
                        expected.begin())) {
            return false;
        }
    }
    return true;
}

template <reading how>
void run_lines(benchmark::State& state, const std::vector<std::string>& lines) {
    if (how == reading::from_chars && !same_as_sweep(lines)) {
        state.SkipWithError("from_chars reads the line otherwise");
        return;
    }
    std::vector<std::string_view> views(lines.begin(), lines.end());
    const std::size_t mask = views.size() - 1;  // a power of two
    std::array<double, 6> values{};
    const quavlet::free_form_target targets[] = {&values[0], &values[1], &values[2],
                                                 &values[3], &values[4], &values[5]};
    const std::span<const quavlet::free_form_target> wanted =
        how == reading::free_form_five ? std::span(targets).first(5) : std::span(targets);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string_view line = views[i++ & mask];
        if constexpr (how == reading::leading_reals) {
            const std::size_t read = quavlet::read_leading_reals(line, values);
            benchmark::DoNotOptimize(read);
        } else if constexpr (how == reading::from_chars) {
            const std::size_t read = from_chars_line(line, values);
            benchmark::DoNotOptimize(read);
        } else {
            const auto result = quavlet::read_free_form(line, wanted);
            benchmark::DoNotOptimize(result);
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(wanted.size()));
}

constexpr std::string_view user_line = "0 5 30 35 125.34695 3.77041";
constexpr std::string_view five_value_line = "0 5 30 35 125.34695";
constexpr std::string_view padded_line = "   0.0    5.0   10.0   15.0   -0.847069  0.017041";
constexpr std::string_view output_line =
    "  1.0000000E+01  1.5000000E+01  2.0000000E+01  2.5000000E+01  -7.50000E-01   4.75000E-02";
// Commas, a null value and a repetition: the general rules.
constexpr std::string_view comma_line = "0, 5,30 ,35, 2*3.77041";

// Many different lines in turn, so that no branch predictor learns one line:
// users' lines (positions on a grid, values with 3 to 6 decimals) and the
// program's own output lines.
std::vector<std::string> varied_lines(bool own_output) {
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> position(0, 100);
    std::lognormal_distribution<double> value(-1, 2);
    std::uniform_int_distribution<int> decimals(3, 6);
    std::vector<std::string> lines(1024);
    for (auto& line : lines) {
        std::array<char, 200> text{};
        const int a = position(random) * 5;
        const double v = random() % 2 == 0 ? value(random) : -value(random);
        const double sd = 0.02 * std::abs(v) + 0.001;
        const int length =
            own_output
                ? std::snprintf(text.data(), text.size(), "%15.7E%15.7E%15.7E%15.7E%14.5E%14.5E",
                                a * 1.0, a + 5.0, a + 10.0, a + 15.0, v, sd)
                : std::snprintf(text.data(), text.size(), "%d %d %d %d %.*f %.*f", a, a + 5,
                                a + 10 * (1 + position(random) % 4),
                                a + 15 + 10 * (position(random) % 4), decimals(random), v,
                                decimals(random), sd);
        line.assign(text.data(), static_cast<std::size_t>(length));
    }
    return lines;
}

// Each kind of line read both ways, as read_free_form_<kind> and
// read_leading_reals_<kind>, and where its values are in from_chars' form
// (blanks between them, an e before an exponent) by from_chars_line_<kind>.
// A line without the standard deviation is read by read_free_form for the
// five values the readers then ask for, and by read_leading_reals and
// from_chars for six, finding five.
const bool registered = [] {
    struct line_kind {
        const char* name;
        std::vector<std::string> lines;  // one line, or many in turn
        reading free_form;
        bool from_chars_form;
    };
    const line_kind kinds[] = {
        {"user_line", {std::string(user_line)}, reading::free_form, true},
        {"five_value_line", {std::string(five_value_line)}, reading::free_form_five, true},
        {"padded_line", {std::string(padded_line)}, reading::free_form, true},
        {"output_line", {std::string(output_line)}, reading::free_form, true},
        {"varied_user_lines", varied_lines(false), reading::free_form, true},
        {"varied_output_lines", varied_lines(true), reading::free_form, true},
        {"commas", {std::string(comma_line)}, reading::free_form, false},
    };
    for (const line_kind& kind : kinds) {
        const std::string name = kind.name;
        if (kind.free_form == reading::free_form_five) {
            benchmark::RegisterBenchmark(("read_free_form_" + name).c_str(),
                                         run_lines<reading::free_form_five>, kind.lines);
        } else {
            benchmark::RegisterBenchmark(("read_free_form_" + name).c_str(),
                                         run_lines<reading::free_form>, kind.lines);
        }
        benchmark::RegisterBenchmark(("read_leading_reals_" + name).c_str(),
                                     run_lines<reading::leading_reals>, kind.lines);
        if (kind.from_chars_form) {
            benchmark::RegisterBenchmark(("from_chars_line_" + name).c_str(),
                                         run_lines<reading::from_chars>, kind.lines);
        }
    }
    return true;
}();

}  // namespace
