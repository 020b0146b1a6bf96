/*
 * Tests the rules in a fixed order and returns at the first one broken. Those common to both
 * layouts come first, then control splits on the alternative that layout holds. The texts are
 * string literals, so the view returned stays valid after the data set is gone.
 */
#include "survey/survey_check.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "text/fixed_text.hpp"

namespace quavlet {

namespace {

bool all_below(std::span<const electrode_id> ids, std::size_t count) {
    // Numbers start at 0, so with 4 electrodes the largest allowed is 3.
    return std::all_of(ids.begin(), ids.end(), [count](electrode_id id) { return id < count; });
}

}  // namespace

std::string_view broken_rule(const survey_data& s) {
    const std::size_t ndat = s.dobs.size();
    const std::size_t count = s.positions.x.size();
    if (s.title.size() > title_length || trimmed(s.title).size() != s.title.size()) {
        return "a title of at most title_length characters, without trailing blanks";
    }
    if (ndat < 1 || s.ncur < 1) {
        return "at least one datum and one source";
    }
    if (s.positions.z.size() != (s.loc_xz ? count : 0) || (s.loc_xz && !s.common_current())) {
        return "z positions exactly with x and z, in the common-current layout";
    }
    if (const auto* lines = std::get_if<general_layout>(&s.layout)) {
        for (const electrode_ids* ids : {&lines->a, &lines->b, &lines->m, &lines->n}) {
            if (ids->size() != ndat) {
                return "four electrodes per datum";
            }
            if (!all_below(*ids, count)) {
                return "electrode numbers name electrodes";
            }
        }
        return {};
    }
    // The general layout has returned above, so the other alternative is held here.
    const auto& cc = std::get<common_current_layout>(s.layout);
    if (cc.m.size() != ndat || cc.n.size() != ndat) {
        return "two potential electrodes per datum";
    }
    if (!all_below(cc.m, count) || !all_below(cc.n, count)) {
        return "electrode numbers name electrodes";
    }
    if (cc.sources.size() != static_cast<std::size_t>(s.ncur)) {
        return "ncur sources";
    }
    // Summed in 64 bits: two sources of 2000000000 data already pass the 32-bit range.
    std::int64_t total = 0;
    for (const source& k : cc.sources) {
        // Without the test for negative counts, 5 and -2 would pass as 3 data.
        if (k.ndat < 0 || k.a >= count || k.b >= count) {
            return "sources with electrodes and 0 or more data";
        }
        total += k.ndat;
    }
    if (total != static_cast<std::int64_t>(ndat)) {
        return "the sources' data add up to the data";
    }
    return {};
}

}  // namespace quavlet
