// The one index helper that every part of the grouping shares. Its
// positions, counts and keys are std::int32_t (group_order takes at most
// INT32_MAX lines), used as subscripts once known not negative.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quavlet::grouping {

// i >= 0 as an array subscript.
inline std::size_t subscript(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

}  // namespace quavlet::grouping
