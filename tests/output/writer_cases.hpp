// Survey data sets and expected output files shared by the tests of the
// writer and of the safe replacement of its output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/writer.hpp"
#include "survey/survey_data.hpp"
#include "test_support.hpp"
#include "text/fixed_text.hpp"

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
    copy_fixed(s.title, title);
    return s;
}

// A general-layout file of three lines, not sorted by current source:
//   line 1: A 10, B 0  -> datum 2
//   line 2: A -0, B 10 -> datum 1 (first source after sorting)
//   line 3: A 10, B 0  -> datum 3
struct general_case {
    survey_data s = with_title("Dipole-dipole line 1, a = 10 m");
    std::vector<double> values{-0.00123, 12.5, 3.0};
    std::vector<double> sd{0.0, 0.001, 1.5e-4};

    general_case() {
        s.ndat = 3;
        s.ncur = 2;
        s.general.xa_line = {10.0, -0.0, 10.0};
        s.general.xb_line = {0.0, 10.0, 0.0};
        s.general.xm_line = {20.0, 20.0, 30.0};
        s.general.xn_line = {30.0, 30.0, 40.0};
        s.general.idat_of_line = {2, 1, 3};
        // What the reader keeps besides; the writer takes the values it is given.
        s.xa = {0.0, 10.0};
        s.xb = {10.0, 0.0};
        s.ndat_cur = {1, 2};
        s.idat_idx = {1, 2, 4};
        s.dobs = {99.0, 99.0, 99.0};
        s.dsd = {99.0, 99.0, 99.0};
    }
};

// Two current sources with 3 and 1 data, x and z given.
inline survey_data two_sources(bool loc_xz) {
    survey_data s = with_title("COMMON_CURRENT");
    s.common_current = true;
    s.loc_xz = loc_xz;
    s.ndat = 4;
    s.ncur = 2;
    s.xa = {0.0, -5.0};
    s.xb = {5.0, -0.0};
    s.ndat_cur = {3, 1};
    s.idat_idx = {1, 4, 5};
    s.common.xm = {10.0, 15.0, 20.0, 10.0};
    s.common.xn = {15.0, 20.0, 25.0, 15.0};
    if (loc_xz) {
        s.z.za = {0.0, 0.1};
        s.z.zb = {0.5, 0.2};
        s.z.zm = {-1.0, -1.5, -2.0, 0.0};
        s.z.zn = {-1.25, -1.75, -2.25, -0.0};
    }
    s.dobs = {0.25, -1.5e-2, 1234.5678, 100.0};
    s.dsd = {0.0125, 7.5e-4, 61.72839, 5.0};
    return s;
}

// One source with n data.
inline survey_data one_source(std::int32_t n) {
    survey_data s = with_title("COMMON_CURRENT");
    s.common_current = true;
    s.ndat = n;
    s.ncur = 1;
    s.xa = {1.0};
    s.xb = {2.0};
    s.ndat_cur = {n};
    s.idat_idx = {1, n + 1};
    s.common.xm.assign(static_cast<std::size_t>(n), 3.0);
    s.common.xn.assign(static_cast<std::size_t>(n), 4.0);
    s.dobs.assign(static_cast<std::size_t>(n), 5.0);
    s.dsd.assign(static_cast<std::size_t>(n), 0.25);
    return s;
}

class writer_fixture : public ::testing::Test {
  protected:
    void write(const survey_data& s, const fs::path& path) {
        write_observations(s, path.string(), s.dobs, s.dsd);
    }

    // How a run that writes s to path ends: status -1 when it does not.
    testing::ending ended(const survey_data& s, const std::string& path) {
        return testing::ending_of([&] { write_observations(s, path, s.dobs, s.dsd); });
    }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    testing::temp_dir dir;
};

inline const std::string general_expected = records({
    "Dipole-dipole line 1, a = 10 m",
    "  1.0000000E+01  0.0000000E+00  2.0000000E+01  3.0000000E+01   1.25000E+01   1.00000E-03",
    "  0.0000000E+00  1.0000000E+01  2.0000000E+01  3.0000000E+01  -1.23000E-03   0.00000E+00",
    "  1.0000000E+01  0.0000000E+00  3.0000000E+01  4.0000000E+01   3.00000E+00   1.50000E-04",
});

}  // namespace quavlet::testing
