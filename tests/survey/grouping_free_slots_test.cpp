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

// The largest free slot before `slot`, or -1, as take_slot_before finds it.
std::int32_t expected_before(const std::vector<std::int32_t>& free, std::int32_t slot) {
    const auto it = std::lower_bound(free.begin(), free.end(), slot);
    if (it == free.begin() || *(it - 1) / 64 < slot / 64 - 1) {
        return -1;
    }
    return *(it - 1);
}

TEST(GroupingFreeSlots, TakingMatchesAListOfFreeSlots) {
    // Sizes around word and tree boundaries, larger and smaller in turn so that
    // reset_slots reuses storage of another size. Runs of take_slot_before
    // (as after consecutive insertions) alternate with take_slot at random ranks.
    const std::int32_t sizes[] = {1, 2, 63, 64, 65, 4097, 127, 128, 129, 1000, 200, 5000, 64};
    std::mt19937 rng(11);
    free_slots slots;
    for (const std::int32_t size : sizes) {
        reset_slots(slots, size);
        std::vector<std::int32_t> free(static_cast<std::size_t>(size));
        for (std::int32_t s = 0; s < size; ++s) {
            free[static_cast<std::size_t>(s)] = s;
        }
        std::int32_t taken = -1;
        while (!free.empty()) {
            if (taken >= 0 && rng() % 4 != 0) {
                // Mostly just before the slot taken last, sometimes anywhere.
                const std::int32_t slot =
                    rng() % 8 != 0 ? taken : static_cast<std::int32_t>(rng() % std::uint32_t(size));
                const std::int32_t want = expected_before(free, slot);
                ASSERT_EQ(take_slot_before(slots, slot), want) << "size " << size;
                if (want >= 0) {
                    free.erase(std::find(free.begin(), free.end(), want));
                    taken = want;
                } else {
                    taken = -1;
                }
                continue;
            }
            const auto rank = static_cast<std::int32_t>(rng() % free.size());
            const std::int32_t want = free[static_cast<std::size_t>(rank)];
            ASSERT_EQ(take_slot(slots, rank), want) << "size " << size << " rank " << rank;
            free.erase(free.begin() + rank);
            taken = want;
        }
    }
}

}  // namespace
}  // namespace quavlet::grouping
