/*
 * Turns two columns of doubles into dense ranks, one number per line, in order of a and then of b.
 * The hashing way numbers distinct pairs as they first appear, sorts just those, and then rewrites
 * the per-line numbers as ranks; the sorting way sorts all the lines and numbers the runs of equal
 * pairs. Both fill the per-pair tables by clear, then one add_pair per distinct pair in sorted
 * order, then finish. Input without lines gives no pairs and a first_pair_of_a holding just 0.
 */
#include "survey/grouping_pairs.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace quavlet::grouping {

namespace {

using idx = std::int32_t;

std::size_t at(idx i) {
    return static_cast<std::size_t>(i);
}

// Widened to std::size_t before one is added, as the largest std::int32_t plus one would overflow
// its own type. For std::uint16_t this is 65536, for the numbers 0 to 65535.
template <class code_t>
constexpr std::size_t code_count = std::size_t{std::numeric_limits<code_t>::max()} + 1;

// A pair and its number in order of first appearance.
struct numbered_pair {
    double a, b;
    idx number;
};

// Compares values, so -0 and +0 tie on a and the order falls to b, in agreement with the == of the
// hash lookup.
bool a_then_b(const numbered_pair& p, const numbered_pair& q) {
    return p.a != q.a ? p.a < q.a : p.b < q.b;
}

template <class code_t>
void clear(pair_ranks<code_t>& ranks) {
    ranks.a_of_pair.clear();
    ranks.b_of_pair.clear();
    ranks.first_pair_of_a.clear();
}

// Adds the next pair in order of A and then B; new_a: its A differs from the
// previous pair's. Returns its rank.
template <class code_t>
idx add_pair(pair_ranks<code_t>& ranks, bool new_a) {
    // The pairs (1,5), (1,7), (2,5) get a_of_pair 0, 0, 1 and b_of_pair 0, 1, 0, with
    // first_pair_of_a 0, 2, to which finish adds 3. The first pair must come with new_a true, or
    // back() below would read an empty vector.
    const auto pair = static_cast<idx>(ranks.a_of_pair.size());
    if (new_a) {
        ranks.first_pair_of_a.push_back(pair);
    }
    ranks.a_of_pair.push_back(static_cast<idx>(ranks.first_pair_of_a.size()) - 1);
    ranks.b_of_pair.push_back(pair - ranks.first_pair_of_a.back());
    return pair;
}

// The closing entry lets the pairs of A rank r be read as first_pair_of_a[r] up to, not including,
// first_pair_of_a[r + 1], even for the last A.
template <class code_t>
void finish(pair_ranks<code_t>& ranks) {
    ranks.first_pair_of_a.push_back(static_cast<idx>(ranks.a_of_pair.size()));
}

// Pairs that compare equal must hash alike, or one pair could be given two numbers.
std::uint64_t key_bits(double x) {
    return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);  // -0 and +0 alike
}

// The lookup uses the top bits of the result. A multiplication carries differences only upwards,
// so the shift by 31 brings high bits down before the next one.
std::uint64_t pair_hash(double a, double b) {
    std::uint64_t h = key_bits(a) * 0x9E3779B97F4A7C15ULL + key_bits(b) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 31;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 29;
    return h;
}

}  // namespace

template <class code_t>
bool rank_pairs_by_hashing(std::span<const double> xa, std::span<const double> xb,
                           std::size_t pair_limit, pair_ranks<code_t>& ranks) {
    const std::size_t most_pairs = std::min(pair_limit, code_count<code_t>);
    const std::size_t n = xa.size();
    bulk_vector<code_t>& number_of = ranks.of_line;  // numbers until the pairs are ranked
    number_of.resize(n);                             // every entry written below
    std::vector<numbered_pair> pairs;                // in order of first appearance
    int shift = 64 - 8;                              // the table has 2^(64 - shift) entries
    std::vector<idx> table(std::size_t{1} << (64 - shift), -1);  // pair numbers
    // One budget for all lookups, those of a table rebuild included, which keeps the probing
    // linear in n whatever the keys.
    std::uint64_t probes_left = 16 * static_cast<std::uint64_t>(n) + 65536;

    // The table entry where the pair is or belongs, or table.size() when the
    // probes run out.
    const auto find = [&](double a, double b) -> std::size_t {
        const std::size_t mask = table.size() - 1;
        auto entry = static_cast<std::size_t>(pair_hash(a, b) >> shift);
        // At most half the entries are taken when a lookup starts, so the walk always meets an
        // unused one.
        while (table[entry] >= 0) {
            const numbered_pair& other = pairs[at(table[entry])];
            if (other.a == a && other.b == b) {
                break;
            }
            if (probes_left == 0) {
                return table.size();
            }
            --probes_left;
            entry = (entry + 1) & mask;
        }
        return entry;
    };

    for (std::size_t i = 0; i < n; ++i) {
        const double a = xa[i];
        const double b = xb[i];
        if (i > 0 && a == xa[i - 1] && b == xb[i - 1]) {
            number_of[i] = number_of[i - 1];
            continue;
        }
        const std::size_t entry = find(a, b);
        if (entry == table.size()) {
            return false;
        }
        if (table[entry] >= 0) {
            number_of[i] = static_cast<code_t>(table[entry]);
            continue;
        }
        // Tested only when a new pair turns up, so exactly most_pairs pairs still succeed and
        // every number fits code_t.
        if (pairs.size() == most_pairs) {
            return false;
        }
        const auto number = static_cast<idx>(pairs.size());
        table[entry] = number;
        pairs.push_back({a, b, number});
        number_of[i] = static_cast<code_t>(number);
        // The 129th pair makes 258 > 256, so the table grows to 512 entries and shift drops from
        // 56 to 55. One more hash bit then picks the entry, so every pair has to be entered anew.
        if (2 * pairs.size() > table.size()) {
            --shift;
            table.assign(table.size() * 2, -1);
            for (const numbered_pair& p : pairs) {
                const std::size_t free_entry = find(p.a, p.b);
                if (free_entry == table.size()) {
                    return false;
                }
                table[free_entry] = p.number;
            }
        }
    }
    // Assigning an empty vector gives the storage back before the sort; clear() would keep it.
    table = std::vector<idx>();

    std::sort(pairs.begin(), pairs.end(), a_then_b);
    // Each pair keeps its first-appearance number through the sort, so this table leads from the
    // number stored per line to the rank.
    std::vector<code_t> rank_of_number(pairs.size());
    clear(ranks);
    for (std::size_t r = 0; r < pairs.size(); ++r) {
        const bool new_a = r == 0 || pairs[r].a != pairs[r - 1].a;
        rank_of_number[at(pairs[r].number)] = static_cast<code_t>(add_pair(ranks, new_a));
    }
    finish(ranks);
    // number_of is ranks.of_line itself, which clear leaves alone, so the numbers are still there
    // to be replaced in place.
    for (code_t& code : number_of) {
        code = rank_of_number[static_cast<std::size_t>(code)];
    }
    return true;
}

void rank_pairs_by_sorting(std::span<const double> xa, std::span<const double> xb,
                           pair_ranks<std::int32_t>& ranks) {
    const std::size_t n = xa.size();
    bulk_vector<numbered_pair> lines(n);  // numbered by line, every entry written below
    for (std::size_t i = 0; i < n; ++i) {
        lines[i] = {xa[i], xb[i], static_cast<idx>(i)};
    }
    std::sort(lines.begin(), lines.end(), a_then_b);
    clear(ranks);
    ranks.of_line.resize(n);
    idx pair = -1;
    for (std::size_t t = 0; t < n; ++t) {
        const bool new_a = t == 0 || lines[t].a != lines[t - 1].a;
        if (new_a || lines[t].b != lines[t - 1].b) {
            pair = add_pair(ranks, new_a);
        }
        // Lines with equal pairs may leave the sort in any order, which does no harm: they all get
        // the same rank.
        ranks.of_line[at(lines[t].number)] = pair;
    }
    finish(ranks);
}

template bool rank_pairs_by_hashing(std::span<const double>, std::span<const double>, std::size_t,
                                    pair_ranks<std::uint16_t>&);
template bool rank_pairs_by_hashing(std::span<const double>, std::span<const double>, std::size_t,
                                    pair_ranks<std::int32_t>&);

}  // namespace quavlet::grouping
