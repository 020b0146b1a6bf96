#include "survey/grouping_free_slots.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "survey/grouping_index.hpp"

namespace quavlet::grouping {

namespace {

// bit_of_byte[byte][k]: position of the k-th set bit of byte.
constexpr std::array<std::array<std::uint8_t, 8>, 256> bit_of_byte = [] {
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

}  // namespace

// Byte counts summed in parallel locate the byte, a table the bit inside it.
int select_bit(std::uint64_t word, idx rank) {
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
    const auto before = static_cast<idx>(((through << 8) >> (8 * byte)) & 0xFF);
    const auto bits = static_cast<std::size_t>((word >> (8 * byte)) & 0xFF);
    return 8 * byte + bit_of_byte[bits][at(rank - before)];
}

void reset_slots(free_slots& slots, idx size) {
    const idx word_count = size / 64 + (size % 64 != 0 ? 1 : 0);
    slots.tree_size = static_cast<idx>(std::bit_ceil(static_cast<std::uint32_t>(word_count)));
    if (slots.words.size() < at(word_count)) {
        slots.words.resize(at(word_count));
    }
    if (slots.tree.size() < at(slots.tree_size)) {
        slots.tree.resize(at(slots.tree_size));
    }
    std::fill(slots.words.begin(), slots.words.begin() + word_count, ~std::uint64_t{0});
    if (size % 64 != 0) {
        slots.words[at(word_count - 1)] = (std::uint64_t{1} << (size % 64)) - 1;
    }
    for (idx node = 1; node <= slots.tree_size; ++node) {
        // Node counts words first ... last-1 (0-based), of which those past the
        // list hold no slot.
        const std::int64_t first = node - lowest_bit(node);
        const std::int64_t last = std::min(node, word_count);
        slots.tree[at(node - 1)] =
            last > first ? static_cast<idx>(std::min<std::int64_t>(64 * last, size) - 64 * first)
                         : 0;
    }
}

idx take_slot(free_slots& slots, idx rank) {
    idx* const tree = slots.tree.data();
    idx word = 0;
    for (idx step = slots.tree_size >> 1; step > 0; step >>= 1) {
        const idx node = word + step;
        const idx free_below = tree[node - 1];
        // All ones when the slot lies past this node's words, else zero (no branch).
        const idx past = -static_cast<idx>(free_below <= rank);
        tree[node - 1] = free_below - 1 - past;  // one less when the slot lies in them
        rank -= free_below & past;
        word += step & past;
    }
    const int bit = select_bit(slots.words[at(word)], rank);
    slots.words[at(word)] &= ~(std::uint64_t{1} << bit);
    return 64 * word + bit;
}

}  // namespace quavlet::grouping
