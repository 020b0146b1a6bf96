#include "survey/grouping_free_slots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace quavlet::grouping {
namespace {

TEST(GroupingFreeSlots, SelectBitFindsTheSetBitOfEveryRank) {
    std::vector<std::uint64_t> words = {1,
                                        ~std::uint64_t{0},
                                        std::uint64_t{1} << 63,
                                        0xAAAAAAAAAAAAAAAAULL,
                                        0x00FF00000000FF01ULL,
                                        0x8000000100000001ULL};
    std::mt19937_64 rng(5);
    for (int k = 0; k < 300; ++k) {
        // Sparse, dense and even words: a few set bits up to nearly all.
        std::uint64_t word = rng();
        for (int thin = k % 4; thin > 0; --thin) {
            word &= rng();
        }
        words.push_back(k % 8 == 7 ? ~word : word);
    }
    for (const std::uint64_t word : words) {
        std::int32_t rank = 0;
        for (int bit = 0; bit < 64; ++bit) {
            if ((word >> bit) & 1U) {
                ASSERT_EQ(select_bit(word, rank), bit) << std::hex << word << " rank " << rank;
                ++rank;
            }
        }
    }
}

TEST(GroupingFreeSlots, TakingMatchesAListOfFreeSlots) {
    // Sizes around word and tree boundaries, larger and smaller in turn so that
    // reset_slots reuses storage of another size; slots taken at random ranks,
    // the first and the last free among them.
    const std::int32_t sizes[] = {1,   2,    63,  64,   65, 4097,  127, 128,
                                  129, 1000, 200, 5000, 64, 20000, 300};
    std::mt19937 rng(11);
    free_slots slots;
    for (const std::int32_t size : sizes) {
        reset_slots(slots, size);
        std::vector<std::int32_t> free(static_cast<std::size_t>(size));
        for (std::int32_t s = 0; s < size; ++s) {
            free[static_cast<std::size_t>(s)] = s;
        }
        while (!free.empty()) {
            const auto count = static_cast<std::uint32_t>(free.size());
            const std::uint32_t pick = rng() % 8;
            const auto rank = static_cast<std::int32_t>(pick == 0   ? 0
                                                        : pick == 1 ? count - 1
                                                                    : rng() % count);
            const std::int32_t want = free[static_cast<std::size_t>(rank)];
            ASSERT_EQ(take_slot(slots, rank), want) << "size " << size << " rank " << rank;
            free.erase(free.begin() + rank);
        }
    }
}

}  // namespace
}  // namespace quavlet::grouping
