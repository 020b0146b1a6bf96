// Free slots of a list whose elements are placed latest insertion first, each
// taking the free slot of its insertion index among those left: how the
// grouping turns the insertion indices of a queue into the queue's final order
// (grouping_queue.hpp).
//
// A bit per slot (set while free), and over the 64-slot words a tree of four
// children per node that counts their free slots: taking a slot walks the
// tree down to the word and selects the bit inside it, O(log size). The tree
// shape serves the counts of keys in grouping_queue.hpp as well.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "survey/grouping_index.hpp"

namespace quavlet::grouping {

// bit_of_byte[byte][k]: position of the k-th set bit of byte.
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> bit_of_byte = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned found = 0;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1U) {
                table[byte][found++] = bit;
            }
        }
    }
    return table;
}();

// Position of the rank-th (from 0) set bit of word, which has more than rank
// set bits. Byte counts summed in parallel locate the byte, a table the bit
// inside it.
inline int select_bit(std::uint64_t word, std::int32_t rank) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t counts = word - ((word >> 1) & 0x5555555555555555ULL);
    counts = (counts & 0x3333333333333333ULL) + ((counts >> 2) & 0x3333333333333333ULL);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    const std::uint64_t through = counts * ones;  // byte i: set bits in bytes 0 ... i
    const auto wanted = static_cast<std::uint64_t>(rank);
    // Bytes whose running count is at most rank all lie before the wanted one.
    const std::uint64_t at_most = (((wanted * ones) | highs) - through) & highs;
    const auto byte = static_cast<int>(((at_most >> 7) * ones) >> 56);
    const auto before = static_cast<std::int32_t>(((through << 8) >> (8 * byte)) & 0xFF);
    const auto bits = static_cast<std::size_t>((word >> (8 * byte)) & 0xFF);
    return 8 * byte + bit_of_byte[bits][subscript(rank - before)];
}

// A tree of four children per node over `leaves` leaves (leaves > 0), the
// root at level 0 and the nodes of each level numbered from 0: node i of level
// l+1 is child i % 4 of node i / 4 of level l. A node holds four counts, one
// per child: what lies in its children before that one (so the first is 0).
// The levels are stored one after the other, level l from entry level_at[l]
// on. Four children take half the levels of two, and their counts cost about
// what two levels' do.
struct tree_shape {
    int levels = 0;                          // 4^levels >= leaves
    std::array<std::size_t, 16> level_at{};  // not of the counts' type: never reloaded
    std::size_t entries = 0;
};

tree_shape shape_for(std::int32_t leaves);

// Runs walk(tag) with tag::value the level count of a tree, a constant for
// the trees of up to 4^6 leaves (every real survey's), so that the walks down
// them are unrolled; else 0, for walks that read the count from the tree.
template <int levels>
struct levels_tag {
    static constexpr int value = levels;
};

template <class walk_fn>
void with_levels(int levels, walk_fn walk) {
    switch (levels) {
        case 1:
            return walk(levels_tag<1>{});
        case 2:
            return walk(levels_tag<2>{});
        case 3:
            return walk(levels_tag<3>{});
        case 4:
            return walk(levels_tag<4>{});
        case 5:
            return walk(levels_tag<5>{});
        case 6:
            return walk(levels_tag<6>{});
        default:
            return walk(levels_tag<0>{});
    }
}

struct free_slots {
    std::vector<std::uint64_t> words;  // bit s % 64 of word s / 64: slot s is free
    std::vector<std::int32_t> counts;  // per node and child: free slots before that child
    tree_shape shape;                  // over the words
};

// Makes slots 0 ... size-1 free, size > 0. Keeps the storage of earlier calls.
void reset_slots(free_slots& slots, std::int32_t size);

// Takes the rank-th (from 0) free slot, which exists, and returns it. levels,
// when not 0, is that of the tree (with_levels).
template <int levels = 0>
inline std::int32_t take_slot(free_slots& slots, std::int32_t rank) {
    std::int32_t* const counts = slots.counts.data();
    const tree_shape& shape = slots.shape;
    const int level_count = levels > 0 ? levels : shape.levels;
    std::int32_t node = 0;
    for (int level = 0; level < level_count; ++level) {
        std::int32_t* const before =
            counts + shape.level_at[subscript(level)] + 4 * subscript(node);
        // The child holding the slot: the last whose count before it is at
        // most rank. No branch.
        const std::int32_t child = static_cast<std::int32_t>(before[1] <= rank) +
                                   static_cast<std::int32_t>(before[2] <= rank) +
                                   static_cast<std::int32_t>(before[3] <= rank);
        rank -= before[child];
        before[1] -= static_cast<std::int32_t>(child < 1);
        before[2] -= static_cast<std::int32_t>(child < 2);
        before[3] -= static_cast<std::int32_t>(child < 3);
        node = 4 * node + child;
    }
    std::uint64_t& bits = slots.words[subscript(node)];
    const int bit = select_bit(bits, rank);
    bits &= ~(std::uint64_t{1} << bit);
    return 64 * node + bit;
}

}  // namespace quavlet::grouping
