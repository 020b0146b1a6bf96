// Survey data sets and expected output files shared by the tests of the
// writer and of the safe replacement of its output.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/writer.hpp"
#include "survey/standard_deviation.hpp"
#include "survey/survey_data.hpp"
#include "test_support.hpp"
#include "text/fixed_text.hpp"
#include "text/run_end.hpp"

namespace quavlet::testing {

namespace fs = std::filesystem;

// The expected file, one string per record; each record gets its CR LF here.
inline std::string records(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

inline std::vector<std::string> split_records(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline survey_data with_title(std::string_view title) {
    survey_data s;
    s.title = title;
    return s;
}

// The number of the electrode at (x, z), added when new, as the reader
// numbers them: by the bits of its position.
inline electrode_id electrode(survey_data& s, double x, double z = 0) {
    const auto same = [](double p, double q) {
        return std::bit_cast<std::uint64_t>(p) == std::bit_cast<std::uint64_t>(q);
    };
    for (std::size_t id = 0; id < s.positions.x.size(); ++id) {
        if (same(s.positions.x[id], x) && (!s.loc_xz || same(s.positions.z[id], z))) {
            return static_cast<electrode_id>(id);
        }
    }
    s.positions.x.push_back(x);
    if (s.loc_xz) {
        s.positions.z.push_back(z);
    }
    return static_cast<electrode_id>(s.positions.x.size() - 1);
}

// A general-layout data set: per line A, B, M, N and the value.
inline survey_data general_survey(std::string_view title,
                                  std::initializer_list<std::array<double, 5>> lines,
                                  std::int32_t ncur) {
    survey_data s = with_title(title);
    general_layout& g = s.layout.emplace<general_layout>();
    for (const auto& line : lines) {
        const electrode_id a = electrode(s, line[0]);
        const electrode_id b = electrode(s, line[1]);
        const electrode_id m = electrode(s, line[2]);
        const electrode_id n = electrode(s, line[3]);
        g.a.push_back(a);
        g.b.push_back(b);
        g.m.push_back(m);
        g.n.push_back(n);
        s.dobs.push_back(line[4]);
    }
    s.ncur = ncur;
    return s;
}

// A general-layout file of three lines, not sorted by current source, written
// with other values than it was read with (noisy ones, say): the standard
// deviations still come from the values read.
//   line 1: A 10, B 0
//   line 2: A -0, B 10 (the first source once sorted)
//   line 3: A 10, B 0
struct general_case {
    survey_data s = general_survey("Dipole-dipole line 1, a = 10 m",
                                   {{10.0, 0.0, 20.0, 30.0, 12.5},
                                    {-0.0, 10.0, 20.0, 30.0, -0.00123},
                                    {10.0, 0.0, 30.0, 40.0, 3.0}},
                                   2);
    std::vector<double> values{12.25, -0.5, 0.0};
    sd_rule rule{0.1, 0.001};  // sd: 1.251, 0.001123, 0.301
};

// Two current sources with 3 and 1 data, x and z given.
inline survey_data two_sources(bool loc_xz) {
    survey_data s = with_title("COMMON_CURRENT");
    s.loc_xz = loc_xz;
    common_current_layout& cc = s.layout.emplace<common_current_layout>();
    const double xa[] = {0.0, -5.0}, za[] = {0.0, 0.1}, xb[] = {5.0, -0.0}, zb[] = {0.5, 0.2};
    const std::int32_t counts[] = {3, 1};
    for (std::size_t k = 0; k < 2; ++k) {
        const electrode_id a = electrode(s, xa[k], za[k]);
        const electrode_id b = electrode(s, xb[k], zb[k]);
        cc.sources.push_back({a, b, counts[k]});
    }
    const double xm[] = {10.0, 15.0, 20.0, 10.0}, zm[] = {-1.0, -1.5, -2.0, 0.0};
    const double xn[] = {15.0, 20.0, 25.0, 15.0}, zn[] = {-1.25, -1.75, -2.25, -0.0};
    for (std::size_t d = 0; d < 4; ++d) {
        cc.m.push_back(electrode(s, xm[d], zm[d]));
        cc.n.push_back(electrode(s, xn[d], zn[d]));
    }
    s.dobs = {0.25, -1.5e-2, 1234.5678, 100.0};
    s.ncur = 2;
    return s;
}

// The rule of two_sources: sd = |value| * 0.05.
inline constexpr sd_rule five_percent{0.05, 0.0};

// One source with n data.
inline survey_data one_source(std::int32_t n) {
    survey_data s = with_title("COMMON_CURRENT");
    common_current_layout& cc = s.layout.emplace<common_current_layout>();
    const electrode_id a = electrode(s, 1.0);
    const electrode_id b = electrode(s, 2.0);
    cc.sources.push_back({a, b, n});
    cc.m.assign(static_cast<std::size_t>(n), electrode(s, 3.0));
    cc.n.assign(static_cast<std::size_t>(n), electrode(s, 4.0));
    s.dobs.assign(static_cast<std::size_t>(n), 5.0);
    s.ncur = 1;
    return s;
}

class writer_fixture : public ::testing::Test {
  protected:
    void write(const survey_data& s, const fs::path& path, sd_rule rule = five_percent) {
        write_observations(s, path.string(), s.dobs, rule);
    }

    // How a run that writes s to path ends: nothing when it does not.
    std::optional<run_end> ended(const survey_data& s, const std::string& path) {
        return testing::ending_of([&] { write_observations(s, path, s.dobs, five_percent); });
    }

    std::set<std::string> entries() const { return testing::entries(dir.path()); }

    testing::temp_dir dir;
};

inline const std::string general_expected = records({
    "Dipole-dipole line 1, a = 10 m",
    "  1.0000000E+01  0.0000000E+00  2.0000000E+01  3.0000000E+01   1.22500E+01   1.25100E+00",
    "  0.0000000E+00  1.0000000E+01  2.0000000E+01  3.0000000E+01  -5.00000E-01   1.12300E-03",
    "  1.0000000E+01  0.0000000E+00  3.0000000E+01  4.0000000E+01   0.00000E+00   3.01000E-01",
});

}  // namespace quavlet::testing
