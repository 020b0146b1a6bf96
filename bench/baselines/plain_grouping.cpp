// The grouping written plainly (plain_grouping.hpp): built in place of
// src/survey/grouping.cpp by bench/variants/plain_grouping.patch, for whole
// runs against the program's own grouping.
#include "baselines/plain_grouping.hpp"

#include "survey/grouping.hpp"

namespace quavlet {

bulk_vector<std::int32_t> group_order(const line_pairs& lines) {
    return baselines::plain_group_order(lines);
}

std::int32_t count_pairs(const line_pairs& lines) {
    return baselines::plain_count_pairs(lines);
}

}  // namespace quavlet
