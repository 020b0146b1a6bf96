#include "survey/grouping_free_slots.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "survey/grouping_index.hpp"

namespace quavlet::grouping {

tree_shape shape_for(std::int32_t leaves) {
    tree_shape shape;
    std::int64_t span = 1;  // leaves under a node of the level being counted
    while (span < leaves) {
        span *= 4;
        ++shape.levels;
    }
    for (int level = 0; level < shape.levels; ++level) {
        shape.level_at[subscript(level)] = shape.entries;
        const std::int64_t nodes = (leaves + span - 1) / span;
        shape.entries += static_cast<std::size_t>(4 * nodes);
        span /= 4;
    }
    return shape;
}

void reset_slots(free_slots& slots, std::int32_t size) {
    const std::int32_t word_count = size / 64 + (size % 64 != 0 ? 1 : 0);
    slots.shape = shape_for(word_count);
    if (slots.words.size() < subscript(word_count)) {
        slots.words.resize(subscript(word_count));
    }
    if (slots.counts.size() < slots.shape.entries) {
        slots.counts.resize(slots.shape.entries);
    }
    std::fill(slots.words.begin(), slots.words.begin() + word_count, ~std::uint64_t{0});
    if (size % 64 != 0) {
        slots.words[subscript(word_count - 1)] = (std::uint64_t{1} << (size % 64)) - 1;
    }
    // Entry e of a level: child e % 4 of node e / 4, whose children each span
    // child_slots slots; its count is that of the children before it, less
    // the slots past the list.
    std::int64_t child_slots = 64;
    for (int level = slots.shape.levels - 1; level >= 0; --level) {
        const std::size_t from = slots.shape.level_at[subscript(level)];
        const std::size_t to = level + 1 < slots.shape.levels
                                   ? slots.shape.level_at[subscript(level + 1)]
                                   : slots.shape.entries;
        for (std::size_t e = from; e < to; ++e) {
            const auto node = static_cast<std::int64_t>((e - from) / 4);
            const auto child = static_cast<std::int64_t>((e - from) % 4);
            slots.counts[e] = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(size - 4 * node * child_slots, 0, child * child_slots));
        }
        child_slots *= 4;
    }
}

}  // namespace quavlet::grouping
