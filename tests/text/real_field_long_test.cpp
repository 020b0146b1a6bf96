// The long check of the rendering at decimal midpoints, where rounding is
// hardest: for the two precisions the program writes (positions with 7
// digits after the point, values and standard deviations with 5), for every
// decimal exponent, midpoints (c + 1/2) * 10^(x - d) between consecutive
// (d + 1)-digit decimals c, each as the double nearest to it and the doubles
// one unit in the last place either side, of either sign. Each is rendered
// in whole records and by render_real, and compared with the reference built
// on std::to_chars.
//
// QUAVLET_MIDPOINTS_PER_EXPONENT sets the number of midpoints per exponent
// and precision: by default a few dozen, so that every test run (and CI)
// takes the check at a reduced size. 900000 is the full size: every midpoint
// of 6 digits (d = 5) and every hundredth of 8 digits (d = 7), about 3.4e9
// values; run it as
//     QUAVLET_MIDPOINTS_PER_EXPONENT=900000 ctest --test-dir build/dev -L long -j2 --timeout 0
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cross_check.hpp"
#include "real_field_reference.hpp"
#include "test_support.hpp"
#include "text/real_field.hpp"

namespace quavlet {
namespace {

constexpr long default_midpoints = 48;

long midpoints_per_exponent() {
    return testing::size_setting("QUAVLET_MIDPOINTS_PER_EXPONENT", default_midpoints);
}

constexpr int min_decimal_exponent = -324;  // of 4.9e-324
constexpr int max_decimal_exponent = 308;   // of 1.8e308

std::uint64_t power_of_ten(int k) {
    std::uint64_t p = 1;
    for (int i = 0; i < k; ++i) {
        p *= 10;
    }
    return p;
}

// A few bits mixed from two numbers, to spread the midpoints' last digits.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15u + b;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The values to check for one exponent: for `count` of the midpoints
// between the (d + 1)-digit decimals c * 10^(x - d) (all of them when count
// reaches their number, otherwise one at random in each of count equal
// stretches, with the first and the last, which carries into the next power
// of ten), the nearest double and its neighbours, of alternating sign.
void midpoint_values(int d, int x, long count, std::vector<double>& values) {
    values.clear();
    const std::uint64_t first = power_of_ten(d);
    const std::uint64_t span = 9 * first;  // the number of midpoints
    const auto n = std::min(static_cast<std::uint64_t>(count), span);
    const std::uint64_t stretch = span / n;
    std::array<char, 64> text{};
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t c = first + i * stretch;
        if (stretch > 1) {
            c += i == 0       ? 0
                 : i + 1 == n ? span - 1 - i * stretch
                              : mix(i, static_cast<std::uint64_t>(x + 1000)) % stretch;
        }
        // c5e(x - d - 1): the midpoint's digits and exponent
        auto length = static_cast<std::size_t>(std::to_chars(text.data(), text.data() + 32, c).ptr -
                                               text.data());
        text[length++] = '5';
        text[length++] = 'e';
        const char* end = std::to_chars(text.data() + length, text.data() + 64, x - d - 1).ptr;
        double v = 0;
        const auto [stop, error] = std::from_chars(text.data(), end, v);
        if (error != std::errc() || stop != end) {
            continue;  // beyond the range of doubles
        }
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        for (const double u : {v, std::nextafter(v, 0.0), std::nextafter(v, 2 * v)}) {
            if (u != 0 && std::isfinite(u)) {
                values.push_back(sign * u);
            }
        }
    }
}

struct exponent_range {
    int d;
    int first;
    int last;
};

void PrintTo(const exponent_range& r, std::ostream* out) {
    *out << "d=" << r.d << " x=" << r.first << ".." << r.last;
}

class MidpointCheck : public ::testing::TestWithParam<exponent_range> {};

// Values of the other precision around the checked fields: their expected
// text is made once.
constexpr std::array<double, 4> filler = {0.0, 12.5, -123.456789, 6.2683475e-3};

TEST_P(MidpointCheck, RecordsAndFieldsMatchExactRounding) {
    const exponent_range range = GetParam();
    const int d = range.d;
    const bool positions_checked = d == position_digits;
    const int w = positions_checked ? position_width : value_width;
    const long count = midpoints_per_exponent();

    std::array<std::string, filler.size()> filler_position{};
    std::array<std::string, filler.size()> filler_value{};
    for (std::size_t k = 0; k < filler.size(); ++k) {
        filler_position[k] = testing::reference_field(filler[k], position_width, position_digits);
        filler_value[k] = testing::reference_field(filler[k], value_width, value_digits);
    }

    std::array<char, 64> name{};
    std::snprintf(name.data(), name.size(), "d=%d, x=%d..%d, %ld midpoints per exponent", d,
                  range.first, range.last, count);
    testing::cross_check fields(name.data(), "values");
    testing::cross_check records(std::string(name.data()) + ", in records", "records");
    // What a report of a mismatch at v says.
    const auto described = [](double v, std::string_view got, std::string_view expected) {
        std::array<char, 64> value{};
        std::snprintf(value.data(), value.size(), "%a (%.17g)", v, v);
        return value.data() +
               (": '" + std::string(got) + "', expected '" + std::string(expected) + "'");
    };

    std::vector<double> values;
    std::vector<std::array<char, 16>> references;
    std::array<char, 128> record{};
    std::array<char, 128> expected{};
    std::array<char, 16> field{};
    const auto width = static_cast<std::size_t>(w);
    for (int x = range.first; x <= range.last; ++x) {
        midpoint_values(d, x, count, values);
        references.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            testing::reference_field(references[i].data(), values[i], w, d);
            render_real(field.data(), values[i], w, d);
            fields.compare(std::memcmp(field.data(), references[i].data(), width) == 0, [&] {
                return described(values[i], std::string_view(field.data(), width),
                                 std::string_view(references[i].data(), width));
            });
        }
        // Records of every shape, the values in the fields of their
        // precision and fillers in the others.
        for (std::size_t next = 0; next < values.size();) {
            const std::uint64_t record_count = records.compared();
            const std::size_t n = record_count % 2 == 0 ? 4 : 2;
            const std::size_t take = positions_checked ? n : 2;
            if (next + take > values.size()) {
                break;  // the last few were checked field by field
            }
            std::array<double, 4> x_values{};
            char* want = expected.data();
            const auto add = [&want](const char* text, int length) {
                std::memcpy(want, text, static_cast<std::size_t>(length));
                want += length;
            };
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t f = (k + next) % filler.size();
                x_values[k] = positions_checked ? values[next + k] : filler[f];
                add(positions_checked ? references[next + k].data() : filler_position[f].data(),
                    position_width);
            }
            const std::size_t f = next % filler.size();
            const std::size_t g = (next + 1) % filler.size();
            const double value = positions_checked ? filler[f] : values[next];
            const double sd = positions_checked ? filler[g] : values[next + 1];
            const bool with_data = !positions_checked || record_count % 8 != 7;
            if (with_data) {
                add(positions_checked ? filler_value[f].data() : references[next].data(),
                    value_width);
                add(positions_checked ? filler_value[g].data() : references[next + 1].data(),
                    value_width);
            }
            const std::span<const double> positions(x_values.data(), n);
            const char* end = with_data ? render_data_fields(record.data(), positions, value, sd)
                                        : render_positions(record.data(), positions);
            const std::string_view got(record.data(),
                                       static_cast<std::size_t>(end - record.data()));
            const std::string_view wanted(expected.data(),
                                          static_cast<std::size_t>(want - expected.data()));
            records.compare(got == wanted, [&] { return described(values[next], got, wanted); });
            next += take;
        }
    }
    // the ranges do give values
    EXPECT_GT(fields.compared(), static_cast<std::uint64_t>(range.last - range.first) * 2);
}

// Each precision's exponents in four parts, which ctest can run side by side.
std::vector<exponent_range> ranges() {
    std::vector<exponent_range> all;
    const int parts = 4;
    const int exponents = max_decimal_exponent - min_decimal_exponent + 1;
    for (const int d : {value_digits, position_digits}) {
        for (int p = 0; p < parts; ++p) {
            all.push_back({d, min_decimal_exponent + exponents * p / parts,
                           min_decimal_exponent + exponents * (p + 1) / parts - 1});
        }
    }
    return all;
}

std::string range_name(const ::testing::TestParamInfo<exponent_range>& param) {
    const auto number = [](int v) { return (v < 0 ? "m" : "") + std::to_string(std::abs(v)); };
    return "d" + std::to_string(param.param.d) + "_x" + number(param.param.first) + "_to_" +
           number(param.param.last);
}

INSTANTIATE_TEST_SUITE_P(RenderReal, MidpointCheck, ::testing::ValuesIn(ranges()), range_name);

}  // namespace
}  // namespace quavlet
