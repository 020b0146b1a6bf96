// Ranks of the (A, B) pairs of the data lines, by A and then by B, so that one
// per-line number gives both the rank of A and, among the pairs with that A,
// the rank of B. Keys compare as doubles: -0 and +0 are one position.
//
// Two ways give the same ranks: hashing, which finds the few distinct pairs of
// a real survey in one pass and sorts only them; and sorting every line, for
// data whose pairs are mostly distinct and for keys that defeat the hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "survey/bulk_array.hpp"

namespace quavlet::grouping {

// code_t is std::uint16_t or std::int32_t: the per-line ranks are the bulk of
// the memory, and a real survey has far fewer than 65536 pairs.
template <class code_t>
struct pair_ranks {
    bulk_vector<code_t> of_line;          // per line: rank of its pair
    std::vector<std::int32_t> a_of_pair;  // per pair: rank of its A
    std::vector<std::int32_t> b_of_pair;  // per pair: rank of its B among the pairs with its A
    std::vector<std::int32_t> first_pair_of_a;  // per A rank, plus one: its first pair
};

// Ranks the pairs by hashing. Gives up, returning false, when there are more
// than pair_limit distinct pairs or more than code_t can number, or when the
// hash table probes far more than a working hash would; what ranks then holds
// means nothing.
template <class code_t>
bool rank_pairs_by_hashing(std::span<const double> xa, std::span<const double> xb,
                           std::size_t pair_limit, pair_ranks<code_t>& ranks);

// Ranks the pairs by sorting the lines: slower than hashing on a real survey,
// but faster and smaller when most pairs are distinct, and O(n log n) whatever
// the keys. It is taken when there are many pairs, so its ranks are 32-bit.
void rank_pairs_by_sorting(std::span<const double> xa, std::span<const double> xb,
                           pair_ranks<std::int32_t>& ranks);

extern template bool rank_pairs_by_hashing(std::span<const double>, std::span<const double>,
                                           std::size_t, pair_ranks<std::uint16_t>&);
extern template bool rank_pairs_by_hashing(std::span<const double>, std::span<const double>,
                                           std::size_t, pair_ranks<std::int32_t>&);

}  // namespace quavlet::grouping
