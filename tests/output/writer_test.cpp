/*
 * Checks the exact bytes the observation writer puts on disk for the general and the
 * common-current layouts. Each test builds a survey in memory, writes it under the fixture's
 * directory, and compares the file read back with records spelled out by hand, rendered field by
 * field, or measured by size. Positions take 15 characters with 7 decimals; values and standard
 * deviations take 14 with 5. In the common-current layout the counts must agree with the data, so
 * a test that changes a count either keeps the rest in step or expects std::logic_error.
 */
#include "output/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "text/real_field.hpp"
#include "text/run_end.hpp"
#include "writer_cases.hpp"

namespace quavlet {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Writer = writer_fixture;

TEST_F(Writer, GeneralLayoutComesBackInFileLineOrder) {
    const general_case g;
    const fs::path out = dir / "out.dat";
    write_observations(running_system(), g.s, out.string(), g.values, g.rule);
    EXPECT_EQ(read_file(out), general_expected);
    // The set comparison also fails on any extra entry, such as a temporary file left beside the
    // output.
    EXPECT_EQ(entries(), std::set<std::string>{"out.dat"});
}

// The four positions probe the edges of a field: a three-digit exponent drops its E to keep the
// width (-2.5000000-150), and 9.99999999 rounds up at 7 decimals, carrying into the exponent as
// 1.0000000E+01. The deviation is 5% of the value's magnitude, so -7 gives a positive 0.35.
TEST_F(Writer, GeneralLayoutWithBlankTitleAndOneLine) {
    const survey_data s =
        testing::general_survey("", {{-2.5e-150, 1e100, 0.0, 9.99999999, -7.0}}, 1);
    write(s, dir / "one.dat");
    EXPECT_EQ(read_file(dir / "one.dat"),
              records({"",
                       " -2.5000000-150  1.0000000+100  0.0000000E+00  1.0000000E+01"
                       "  -7.00000E+00   3.50000E-01"}));
}

// The third datum pins the order of rounding. 5% of the printed 1234.57 would be 61.7285, but the
// record expects 61.7284, so the deviation has to come from the value before it is rounded for
// output.
TEST_F(Writer, CommonCurrentXOnly) {
    write(two_sources(false), dir / "cc.dat");
    EXPECT_EQ(read_file(dir / "cc.dat"),
              records({
                  "COMMON_CURRENT",
                  "   2",
                  "",
                  "  0.0000000E+00  5.0000000E+00    3",
                  "  1.0000000E+01  1.5000000E+01   2.50000E-01   1.25000E-02",
                  "  1.5000000E+01  2.0000000E+01  -1.50000E-02   7.50000E-04",
                  "  2.0000000E+01  2.5000000E+01   1.23457E+03   6.17284E+01",
                  "",
                  " -5.0000000E+00  0.0000000E+00    1",
                  "  1.0000000E+01  1.5000000E+01   1.00000E+02   5.00000E+00",
                  "",
              }));
}

TEST_F(Writer, CommonCurrentXAndZ) {
    write(two_sources(true), dir / "cc.dat");
    EXPECT_EQ(read_file(dir / "cc.dat"),
              records({
                  "COMMON_CURRENT",
                  "   2",
                  "",
                  "  0.0000000E+00  0.0000000E+00  5.0000000E+00  5.0000000E-01    3",
                  "  1.0000000E+01 -1.0000000E+00  1.5000000E+01 -1.2500000E+00   2.50000E-01   "
                  "1.25000E-02",
                  "  1.5000000E+01 -1.5000000E+00  2.0000000E+01 -1.7500000E+00  -1.50000E-02   "
                  "7.50000E-04",
                  "  2.0000000E+01 -2.0000000E+00  2.5000000E+01 -2.2500000E+00   1.23457E+03   "
                  "6.17284E+01",
                  "",
                  " -5.0000000E+00  1.0000000E-01  0.0000000E+00  2.0000000E-01    1",
                  "  1.0000000E+01  0.0000000E+00  1.5000000E+01  0.0000000E+00   1.00000E+02   "
                  "5.00000E+00",
                  "",
              }));
    for (const std::string& line : split_records(read_file(dir / "cc.dat"))) {
        // A source record is four positions and a 5-wide count, 4 * 15 + 5 = 65; a datum is four
        // positions and two 14-wide fields, 60 + 28 = 88. The remaining records are the
        // 14-character COMMON_CURRENT, the count of sources and blanks.
        EXPECT_TRUE(line.size() == 65 || line.size() == 88 || line.size() <= 14) << line;
    }
}

// The count closing a source record keeps at least one blank before it and
// is never cut; the count of sources is written in full on its own record.
// (Sources without data: the second part, and the end-to-end jobs.)
TEST_F(Writer, CountsAreWrittenInFull) {
    struct count_case {
        std::int32_t ndat_cur;
        std::string_view source_record;
    };
    // 9999 just fills the 5-wide field with its leading blank; the larger counts lengthen the
    // record by one and two characters.
    const count_case cases[] = {
        {9999, "  1.0000000E+00  2.0000000E+00 9999"},
        {12345, "  1.0000000E+00  2.0000000E+00 12345"},
        {100000, "  1.0000000E+00  2.0000000E+00 100000"},
    };
    const std::string datum = "  3.0000000E+00  4.0000000E+00   5.00000E+00   2.50000E-01";
    for (const auto& c : cases) {
        write(one_source(c.ndat_cur), dir / "counts.dat");
        const auto lines = split_records(read_file(dir / "counts.dat"));
        const auto n = static_cast<std::size_t>(c.ndat_cur);
        // Title, count of sources, blank, source record and closing blank make 5; the n data sit
        // between the last two, at indices 4 to 3 + n.
        ASSERT_EQ(lines.size(), 5 + n) << c.ndat_cur;
        EXPECT_EQ(lines[1], "   1");
        EXPECT_EQ(lines[3], c.source_record);
        if (n > 0) {
            EXPECT_EQ(lines[4], datum);
            EXPECT_EQ(lines[3 + n], datum);
        }
        EXPECT_EQ(lines[4 + n], "") << c.ndat_cur;
    }

    for (const std::int32_t ncur : {9999, 10000}) {
        survey_data s = one_source(1);
        auto& sources = std::get<common_current_layout>(s.layout).sources;
        // The braces build a separate element before resize runs, so reallocating the list cannot
        // disturb the a and b being copied. The added sources hold no data, which keeps the single
        // datum in step with the counts.
        sources.resize(static_cast<std::size_t>(ncur), {sources[0].a, sources[0].b, 0});
        s.ncur = ncur;
        write(s, dir / "sources.dat");
        const auto lines = split_records(read_file(dir / "sources.dat"));
        // Three opening records, three for the first source (record, datum, blank) and two for
        // each of the other ncur - 1 sources: 6 + 2 * (ncur - 1) = 4 + 2 * ncur.
        ASSERT_EQ(lines.size(), 4 + 2 * static_cast<std::size_t>(ncur));
        EXPECT_EQ(lines[1], std::to_string(ncur));
        EXPECT_EQ(lines.back(), "");
    }
}

// The size told before the writing, for which the space is reserved, is the
// size written: in both layouts, x and z or x only, with counts wider than
// their fields.
TEST_F(Writer, OutputSizeIsTheSizeWritten) {
    survey_data many_sources = one_source(1);
    auto& sources = std::get<common_current_layout>(many_sources.layout).sources;
    sources.resize(9999, {sources[0].a, sources[0].b, 0});
    many_sources.ncur = 9999;
    const general_case g;
    const survey_data x_only = two_sources(false);
    const survey_data x_and_z = two_sources(true);
    const survey_data wide_count = one_source(12345);
    // All sets go to the same path. The last one gives a shorter file than the 12345 data before
    // it, so bytes left from the earlier write would show up in the size.
    const survey_data* const sets[] = {&g.s, &x_only, &x_and_z, &wide_count, &many_sources};
    for (const survey_data* s : sets) {
        write(*s, dir / "out.dat");
        EXPECT_EQ(output_size(*s), fs::file_size(dir / "out.dat")) << s->title << " " << s->ncur;
    }
}

// Electrode fields are rendered once when the electrodes are few beside the
// data, and record by record when nearly every position is new; both ways
// write the same bytes as the fields one by one.
TEST_F(Writer, FewOrManyElectrodesWriteTheSameFields) {
    for (const std::size_t distinct_every : {std::size_t{1}, std::size_t{1000}}) {
        SCOPED_TRACE(distinct_every == 1 ? "every position new" : "few electrodes");
        survey_data s = with_title("t");
        general_layout& lines = s.layout.emplace<general_layout>();
        std::string expected = "t\r\n";
        for (std::size_t i = 0; i < 3000; ++i) {
            // The division is on integers: with 1000, i / 1000 is 0, 1 or 2, giving bases -7,
            // -5.75 and -4.5 and at most 12 distinct positions among 12000 fields. With 1, the
            // base moves at every datum.
            const double base = static_cast<double>(i / distinct_every) * 1.25 - 7.0;
            // The third position differs from the first by too little to show at 7 decimals, so
            // distinct electrodes can share the same text; the others vary the sign and the
            // exponent.
            const double x[] = {base, -base * 1e-3, base + 0.5e-9, base * 3e5};
            lines.a.push_back(testing::electrode(s, x[0]));
            lines.b.push_back(testing::electrode(s, x[1]));
            lines.m.push_back(testing::electrode(s, x[2]));
            lines.n.push_back(testing::electrode(s, x[3]));
            s.dobs.push_back(static_cast<double>(i) * -0.37);
            for (const double p : x) {
                expected += render_real(p, 15, 7);
            }
            expected += render_real(s.dobs.back(), 14, 5);
            expected +=
                render_real(standard_deviation(s.dobs.back(), five_percent), 14, 5) + "\r\n";
        }
        s.ncur = 1;  // not written in this layout
        write(s, dir / "out.dat");
        EXPECT_EQ(read_file(dir / "out.dat"), expected);
    }
}

TEST_F(Writer, InconsistentDataIsRefusedBeforeAnyFileIsTouched) {
    const fs::path out = dir / "out.dat";
    general_case g;
    // The index is within the list of data but points past the electrodes, so only a check of the
    // indices themselves can catch it.
    std::get<general_layout>(g.s.layout).m[1] = 99;  // names no electrode
    EXPECT_THROW(write_observations(running_system(), g.s, out.string(), g.values, g.rule),
                 std::logic_error);
    // A fresh case, since g is already spoiled; here the missing value is the only fault.
    general_case short_values;
    short_values.values.pop_back();
    EXPECT_THROW(write_observations(running_system(), short_values.s, out.string(),
                                    short_values.values, short_values.rule),
                 std::logic_error);
    survey_data s = two_sources(false);
    // The second source has one datum, so claiming two makes the sources' counts add up to 5
    // against 4 data.
    std::get<common_current_layout>(s.layout).sources[1].ndat = 2;
    EXPECT_THROW(write(s, out), std::logic_error);
    // Checked once after all three refusals, which share one directory: none may leave an output,
    // even an empty or partial one.
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace quavlet
