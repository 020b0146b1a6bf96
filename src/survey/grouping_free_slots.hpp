// Free slots of a list whose elements are placed latest insertion first, each
// taking the free slot of its insertion index among those left: how the
// grouping turns the insertion indices of a queue into the queue's final order
// (grouping_queue.hpp).
//
// A bit per slot (set while free) and a Fenwick tree over the 64-slot words
// that counts their free slots: taking a slot walks the tree down to the word
// and selects the bit inside it, O(log size).
#pragma once

#include <cstdint>
#include <vector>

#include "survey/grouping_index.hpp"

namespace quavlet::grouping {

// Position of the rank-th (from 0) set bit of word, which has more than rank
// set bits.
int select_bit(std::uint64_t word, idx rank);

struct free_slots {
    std::vector<std::uint64_t> words;  // bit s % 64 of word s / 64: slot s is free
    std::vector<idx> tree;             // Fenwick tree of free slots per word, over
                                       // tree_size (a power of two) words
    idx tree_size = 1;
};

// Makes slots 0 ... size-1 free, size > 0. Keeps the storage of earlier calls.
void reset_slots(free_slots& slots, idx size);

// Takes the rank-th (from 0) free slot, which exists, and returns it.
idx take_slot(free_slots& slots, idx rank);

}  // namespace quavlet::grouping
