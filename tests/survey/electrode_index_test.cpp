#include "survey/electrode_index.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace quavlet {
namespace {

TEST(ElectrodeIndex, NumbersDistinctPositionsByTheirBits) {
    electrodes e;
    electrode_index index(e, false);
    const double next_after_one = std::nextafter(1.0, 2.0);
    EXPECT_EQ(index.number(10.0, 0), 0u);
    EXPECT_EQ(index.number(0.0, 0), 1u);
    EXPECT_EQ(index.number(-0.0, 0), 2u);   // equal in value, not in bits
    EXPECT_EQ(index.number(10.0, 99), 0u);  // z not looked at
    EXPECT_EQ(index.number(1.0, 0), 3u);
    EXPECT_EQ(index.number(next_after_one, 0), 4u);
    EXPECT_EQ(index.number(0.0, 0), 1u);
    ASSERT_EQ(e.x.size(), 5u);
    EXPECT_TRUE(std::signbit(e.x[2]));
    EXPECT_EQ(e.x[4], next_after_one);
    EXPECT_TRUE(e.z.empty());
}

TEST(ElectrodeIndex, WithZAnElectrodeIsBothPositions) {
    electrodes e;
    electrode_index index(e, true);
    EXPECT_EQ(index.number(10.0, 0.0), 0u);
    EXPECT_EQ(index.number(10.0, 1.0), 1u);
    EXPECT_EQ(index.number(0.0, 10.0), 2u);
    EXPECT_EQ(index.number(10.0, -0.0), 3u);
    EXPECT_EQ(index.number(10.0, 1.0), 1u);
    EXPECT_EQ(e.x, (reals{10.0, 10.0, 0.0, 10.0}));
    EXPECT_EQ(e.z, (reals{0.0, 1.0, 10.0, -0.0}));
}

// Many electrodes, the table growing many times; every one found again.
TEST(ElectrodeIndex, ManyPositionsKeepTheirNumbers) {
    electrodes e;
    electrode_index index(e, true);
    std::vector<double> x;
    for (int i = 0; i < 100000; ++i) {
        x.push_back(i % 2 == 0 ? i * 0.5 : -i - std::ldexp(1.0, -(i % 1000)));
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(index.number(x[i], static_cast<double>(i % 3)), i) << i;
    }
    for (std::size_t i = x.size(); i-- > 0;) {
        ASSERT_EQ(index.number(x[i], static_cast<double>(i % 3)), i) << i;
    }
    EXPECT_EQ(e.x.size(), x.size());
}

// Electrodes on one x at many depths: in a table where they meet on the same
// slots, every one is told apart by its z and comes back with its number.
TEST(ElectrodeIndex, SharedXWithDistinctZ) {
    electrodes e;
    electrode_index index(e, true);
    std::vector<std::pair<double, double>> positions;
    for (const double x : {10.0, -0.0, 0.0}) {
        for (int depth = 0; depth < 3000; ++depth) {
            positions.emplace_back(x, depth == 0 ? 0.0 : depth == 1 ? -0.0 : depth * -0.25);
        }
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        ASSERT_EQ(index.number(positions[i].first, positions[i].second), i) << i;
    }
    for (std::size_t i = positions.size(); i-- > 0;) {
        ASSERT_EQ(index.number(positions[i].first, positions[i].second), i) << i;
    }
    ASSERT_EQ(e.z.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(e.z[i]),
                  std::bit_cast<std::uint64_t>(positions[i].second))
            << i;
    }
}

}  // namespace
}  // namespace quavlet
