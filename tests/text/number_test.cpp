#include "text/number.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace quavlet {
namespace {

TEST(ParseReal, AgreesWithFromChars) {
    // Decimal texts of every length and scale read as from_chars reads them.
    std::uint64_t state = 99;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int length = static_cast<int>((state >> 58) % 22) + 1;
        std::string digits;
        std::uint64_t bits = state;
        for (int k = 0; k < length; ++k) {
            digits += static_cast<char>('0' + bits % 10);
            bits = bits / 10 ^ (bits << 7);
        }
        const auto point = static_cast<std::size_t>((state >> 40) % (digits.size() + 1));
        const int exponent = static_cast<int>((state >> 20) % 80) - 40;
        const std::string text =
            digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(exponent);
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        double value = -1;
        ASSERT_TRUE(parse_real(text, value)) << text;
        ASSERT_EQ(value, expected) << text;
    }
}

}  // namespace
}  // namespace quavlet
