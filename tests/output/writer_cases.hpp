// Survey data sets, expected output files and helpers shared by the tests of
// the writer and of the safe replacement of its output.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/safe_file.hpp"
#include "output/writer.hpp"
#include "survey/standard_deviation.hpp"
#include "survey/survey_data.hpp"
#include "system/door.hpp"
#include "system/fault_door.hpp"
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

// A temporary directory, and a fresh plan for the test door.
class writer_fixture : public ::testing::Test {
  protected:
    void SetUp() override { plan = door_plan{}; }
    void TearDown() override { plan = door_plan{}; }

    void write(const survey_data& s, const fs::path& path, sd_rule rule = five_percent) {
        write_observations(running_system(), s, path.string(), s.dobs, rule);
    }

    // How a run that writes s to path ends: nothing when it does not.
    std::optional<run_end> ended(const survey_data& s, const std::string& path) {
        return testing::ending_of(
            [&] { write_observations(running_system(), s, path, s.dobs, five_percent); });
    }

    std::set<std::string> entries() const { return testing::entries(dir.path()); }

    testing::temp_dir dir;
};

// What the tests of the output side write, and what stood there before.
inline const std::string new_content = "the new survey\r\n";
inline const std::string old_content = "the survey as it was\r\n";

// Writes content to name as the writer does, through system; how it ended.
inline std::optional<run_end> put(const std::string& name, const door& system = fault_door(),
                                  std::string_view content = new_content) {
    return ending_of([&] {
        safe_file file;
        open_safe_file(system, file, name, content.size());
        write_safe_file(file, content.data(), content.size());
        commit_safe_file(file);
    });
}

// The inode number of the file at path, links followed; 0 where there is
// none. A file written in place keeps it, a replaced one gets another.
inline ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs a shell command (chattr, say) without a word; whether it succeeded.
inline bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The report of an ending, or "" for none.
inline std::string report_of(const std::optional<run_end>& end) {
    return end ? end->to_error : "";
}

// The same, run by an ordinary user: a privileged test runs it as nobody,
// also a member of group when one is given.
template <typename Procedure>
std::optional<child_result> as_ordinary_user(Procedure procedure,
                                             std::optional<gid_t> group = std::nullopt) {
    return in_child([&](std::string& text) {
        if (::geteuid() == 0) {
            const bool dropped = (group ? ::setgroups(1, &*group) : ::setgroups(0, nullptr)) == 0 &&
                                 ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ::geteuid() != 0;
            if (!dropped) {
                return 125;
            }
        }
        return procedure(text);
    });
}

// The kind of an ending (one more than its number; 0 for none) and its
// report, as a procedure in a child gives them back.
inline int child_ending(const std::optional<run_end>& end, std::string& report) {
    report = report_of(end);
    return end ? static_cast<int>(end->kind) + 1 : 0;
}

inline const std::string general_expected = records({
    "Dipole-dipole line 1, a = 10 m",
    "  1.0000000E+01  0.0000000E+00  2.0000000E+01  3.0000000E+01   1.22500E+01   1.25100E+00",
    "  0.0000000E+00  1.0000000E+01  2.0000000E+01  3.0000000E+01  -5.00000E-01   1.12300E-03",
    "  1.0000000E+01  0.0000000E+00  3.0000000E+01  4.0000000E+01   0.00000E+00   3.01000E-01",
});

// What child_ending gives for an ending of this kind.
inline int child_status(end_kind kind) {
    return static_cast<int>(kind) + 1;
}

}  // namespace quavlet::testing
