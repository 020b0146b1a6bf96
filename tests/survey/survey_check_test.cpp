// The rules a data set keeps once read: each broken alone in a data set that
// keeps all the others is found, and named.
#include "survey/survey_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quavlet {
namespace {

// Two data of one source, electrodes 0 to 3.
survey_data general_set() {
    survey_data s;
    s.title = "line 1";
    s.positions.x = {0, 5, 10, 15};
    // Both data use electrodes 0 and 1 for the current, which is why ncur is 1; the potential
    // pairs are 2, 3 and 3, 2.
    s.layout = general_layout{{0, 0}, {1, 1}, {2, 3}, {3, 2}, {}};
    s.dobs = {1.5, 2.5};
    s.ncur = 1;
    return s;
}

// The same data as one source of the common-current layout, with z.
survey_data common_current_set() {
    survey_data s = general_set();
    s.title = "COMMON_CURRENT";
    s.loc_xz = true;
    s.positions.z = {0, 0, -1, -1};
    // The one source has A = 0, B = 1 and announces 2 data, matching the two values kept from
    // general_set.
    s.layout = common_current_layout{{{0, 1, 2}}, {2, 3}, {3, 2}};
    return s;
}

// Gives write access for the changes below. std::get throws if the set holds the other layout, so
// a case must pair its change with the matching make function.
general_layout& lines(survey_data& s) {
    return std::get<general_layout>(s.layout);
}

common_current_layout& sources(survey_data& s) {
    return std::get<common_current_layout>(s.layout);
}

TEST(BrokenRule, FindsEachRuleBrokenAlone) {
    // Both starting sets must keep every rule, or a case could be reporting a fault it did not
    // cause.
    ASSERT_EQ(broken_rule(general_set()), "");
    ASSERT_EQ(broken_rule(common_current_set()), "");
    survey_data longest = general_set();
    // Exactly title_length characters is still allowed; the first case below adds one more.
    longest.title = std::string(title_length, 'x');
    EXPECT_EQ(broken_rule(longest), "");

    using change = void (*)(survey_data&);
    struct rule_case {
        const char* what;
        survey_data (*make)();
        change broken;
        const char* rule;
    };
    const char* const title = "a title of at most title_length characters, without trailing blanks";
    const char* const numbers = "electrode numbers name electrodes";
    const char* const z = "z positions exactly with x and z, in the common-current layout";
    const char* const counts = "sources with electrodes and 0 or more data";
    // Electrodes are numbered 0 to 3, so an M of 4 is the first number that names none.
    const rule_case cases[] = {
        {"title too long", general_set,
         [](survey_data& s) { s.title = std::string(title_length + 1, 'x'); }, title},
        {"title with a trailing blank", general_set, [](survey_data& s) { s.title += ' '; }, title},
        {"no datum", general_set, [](survey_data& s) { s.dobs.clear(); },
         "at least one datum and one source"},
        {"no source", general_set, [](survey_data& s) { s.ncur = 0; },
         "at least one datum and one source"},
        {"z in the general layout", general_set,
         [](survey_data& s) {
             // One z for each of the four electrodes, so the count is right and only the layout
             // breaks the rule.
             s.positions.z = {0, 0, 0, 0};
         },
         z},
        {"a z missing", common_current_set, [](survey_data& s) { s.positions.z.pop_back(); }, z},
        {"an N missing", general_set, [](survey_data& s) { lines(s).n.pop_back(); },
         "four electrodes per datum"},
        {"an M past the electrodes", general_set, [](survey_data& s) { lines(s).m[1] = 4; },
         numbers},
        {"an N missing, common-current", common_current_set,
         [](survey_data& s) { sources(s).n.pop_back(); }, "two potential electrodes per datum"},
        {"an M past the electrodes, common-current", common_current_set,
         [](survey_data& s) { sources(s).m[0] = 4; }, numbers},
        {"a source too many", common_current_set,
         [](survey_data& s) {
             // The extra source announces 0 data, so the total stays 2 and only ncur disagrees.
             sources(s).sources.push_back({0, 1, 0});
         },
         "ncur sources"},
        {"a source's B past the electrodes", common_current_set,
         [](survey_data& s) { sources(s).sources[0].b = 7; }, counts},
        {"a negative number of data", common_current_set,
         [](survey_data& s) {
             // 3 - 1 is still 2 data and ncur is raised to match, which leaves the negative count
             // as the only broken rule.
             sources(s).sources = {{0, 1, 3}, {0, 1, -1}};
             s.ncur = 2;
         },
         counts},
        {"the data do not add up", common_current_set,
         [](survey_data& s) { sources(s).sources[0].ndat = 3; },
         "the sources' data add up to the data"},
    };
    for (const rule_case& c : cases) {
        // Each case starts from a newly made set, so no change carries over to the next.
        survey_data s = c.make();
        c.broken(s);
        EXPECT_EQ(broken_rule(s), c.rule) << c.what;
    }
}

}  // namespace
}  // namespace quavlet
