// The leading reals of a line by the general free-form reading: the
// reference that read_leading_reals, the readers' one sweep, is checked
// against.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "text/free_form.hpp"

namespace quavlet::testing {

// read_all tried with values.size() real targets, then one fewer, and so on:
// the number j of the first that succeeds, and what it reads in values[0] to
// values[j - 1] (the rest may have been written by the reads that failed).
inline std::size_t leading_by_read_all(std::string_view text, std::span<double> values) {
    std::vector<free_form_target> targets;
    for (double& v : values) {
        targets.emplace_back(&v);
    }
    std::size_t j = values.size();
    while (j > 0 && !read_all(text, std::span<const free_form_target>(targets).first(j))) {
        --j;
    }
    return j;
}

}  // namespace quavlet::testing
