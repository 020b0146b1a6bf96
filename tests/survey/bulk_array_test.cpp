/*
 * Checks that bulk_vector puts a large array on a huge-page boundary, leaves small byte counts
 * unrounded and keeps its contents while growing.
 */
#include "survey/bulk_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace quavlet {
namespace {

TEST(BulkVector, LargeArraysStartOnAHugePage) {
    bulk_vector<double> small(100);
    bulk_vector<double> large(bulk_threshold / sizeof(double) + 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % huge_page_size, 0u);
    // One byte over the threshold is rounded up to a whole huge page.
    EXPECT_EQ(bulk_bytes(bulk_threshold + 1), huge_page_size);
    EXPECT_EQ(bulk_bytes(100), 100u);
    small[99] = 1.5;
    large.back() = 2.5;
    EXPECT_EQ(small[99] + large.back(), 4.0);
}

TEST(BulkVector, KeepsValuesAcrossGrowth) {
    // Growing past a reservation and through the huge-page threshold.
    bulk_vector<std::int32_t> v;
    v.reserve(1000);
    for (std::int32_t i = 0; i < 1000003; ++i) {
        v.push_back(i * 3);
    }
    for (std::int32_t i = 0; i < 1000003; ++i) {
        ASSERT_EQ(v[static_cast<std::size_t>(i)], i * 3);
    }
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(bulk_vector<std::int32_t>(3, 7), (bulk_vector<std::int32_t>{7, 7, 7}));
}

}  // namespace
}  // namespace quavlet
