// The small index helpers that every part of the grouping shares: its
// positions and counts are 32-bit (group_order takes at most INT32_MAX lines).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quavlet::grouping {

using idx = std::int32_t;

// i >= 0 as an array subscript.
inline std::size_t at(idx i) {
    return static_cast<std::size_t>(i);
}

}  // namespace quavlet::grouping
