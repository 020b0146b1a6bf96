/*
 * Fills a column with known values by index, moves it into a vector and checks size, order and
 * reuse, then checks the start address and the rounded size of large vector storage.
 */
#include "survey/growing_column.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace quavlet {
namespace {

TEST(GrowingColumn, KeepsEveryValueInOrderAcrossBlocks) {
    // Sizes at and around the block boundaries: 1024, 1024 + 2048, ...
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1024},
                                std::size_t{1025}, std::size_t{3072}, std::size_t{1000003}}) {
        growing_column<std::int32_t> column;
        for (std::size_t i = 0; i < n; ++i) {
            column.push_back(static_cast<std::int32_t>(i * 7 + 1));
        }
        ASSERT_EQ(column.size(), n);
        // Two stale elements show that move_into replaces the target's contents instead of
        // appending; for n = 0 the target must end up empty.
        bulk_vector<std::int32_t> array{99, 98};
        column.move_into(array);
        ASSERT_EQ(array.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(array[i], static_cast<std::int32_t>(i * 7 + 1)) << i << " of " << n;
        }
        EXPECT_EQ(column.size(), 0u);
        // The column can be filled again.
        column.push_back(5);
        column.move_into(array);
        EXPECT_EQ(array, (bulk_vector<std::int32_t>{5}));
    }
}

TEST(BulkVector, LargeArraysStartOnAHugePage) {
    bulk_vector<double> small(100);
    bulk_vector<double> large(bulk_threshold / sizeof(double) + 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % huge_page_size, 0u);
    // One byte over the threshold is rounded up to a whole huge page, while 100 bytes stay 100.
    EXPECT_EQ(bulk_bytes(bulk_threshold + 1), huge_page_size);
    EXPECT_EQ(bulk_bytes(100), 100u);
    small[99] = 1.5;
    large.back() = 2.5;
    EXPECT_EQ(small[99] + large.back(), 4.0);
}

}  // namespace
}  // namespace quavlet
