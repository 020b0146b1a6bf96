// Exact O(n log n) form of the two exchange passes that order general-layout data.
//
// One exchange pass (for p, for q > p: exchange when key(P(p)) > key(P(q))) has
// this property: restricted to the elements whose key is at most v, it acts on
// them exactly as the same pass acts on that subsequence alone. So the final
// order of the elements whose key equals v depends only on the pattern, in scan
// order, of elements smaller than v ("S") and equal to v ("G"), and it is the
// content of a queue built by scanning that pattern: a G is appended at the
// back; an S, while the queue is not empty, moves the front element to the back.
// The elements of smaller keys come first, so group v fills the positions
// after all of them.
//
// exchange_order runs that queue rule for every key at once in one scan. Each
// group's queue is kept as a cyclic list with a front offset: a rotation moves
// the offset by one, an append inserts just before the front. Rotations are
// applied lazily, when the group's next element arrives (the number of S seen
// meanwhile comes from a Fenwick tree over the ranks). Every insertion then has
// a known index in its group's list; the lists are resolved offline, latest
// insertion first, by taking the index-th free slot of the list from a bitmap
// of free slots with a Fenwick tree over its words. Both trees cost O(log n) per
// element.
//
// The per-line arrays are the bulk of the memory, so pair ranks and insertion
// indices are kept in 16 bits whenever they fit (they do in real surveys).
#include "survey/grouping.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace quavlet {

namespace {

using idx = std::int32_t;
using small_idx = std::uint16_t;
constexpr idx small_limit = 65536;  // a count of values that small_idx holds

std::size_t at(idx i) {
    return static_cast<std::size_t>(i);
}

idx lowest_bit(idx i) {
    return i & -i;
}

// Makes v hold at least size entries; their content is not kept.
template <class T>
void fit(std::vector<T>& v, idx size) {
    if (v.size() < at(size)) {
        v.clear();
        v.resize(at(size));
    }
}

// Position of the rank-th (from 0) set bit of x, which has more than rank set
// bits: byte counts summed in parallel locate the byte, a table the bit.
constexpr std::array<std::array<std::uint8_t, 8>, 256> bits_of_byte = [] {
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

inline int select_bit(std::uint64_t x, idx rank) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t counts = x - ((x >> 1) & 0x5555555555555555ULL);
    counts = (counts & 0x3333333333333333ULL) + ((counts >> 2) & 0x3333333333333333ULL);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    const std::uint64_t through = counts * ones;  // byte i: set bits in bytes 0 ... i
    const auto r = static_cast<std::uint64_t>(rank);
    // Bytes whose running count is at most rank all lie before the wanted one.
    const std::uint64_t at_most = (((r * ones) | highs) - through) & highs;
    const auto byte = static_cast<int>(((at_most >> 7) * ones) >> 56);
    const auto before = static_cast<idx>(((through << 8) >> (8 * byte)) & 0xFF);
    const auto bits = static_cast<std::size_t>((x >> (8 * byte)) & 0xFF);
    return 8 * byte + bits_of_byte[bits][at(rank - before)];
}

// The free slots 0 ... size-1 of one group's list: a bit per slot, and a
// Fenwick tree over the 64-slot words that counts their free slots. Taking the
// free slot just before the last one taken is cheap when it lies in the same or
// the previous word; its count is then settled lazily.
struct free_slots {
    std::vector<std::uint64_t> words;
    std::vector<idx> tree;  // over a power of two of words; padding words hold none
    idx span = 1;
    idx pending_word = 0;
    idx pending = 0;

    void reset(idx size) {
        const idx nwords = size / 64 + (size % 64 != 0 ? 1 : 0);
        span = static_cast<idx>(std::bit_ceil(static_cast<std::uint32_t>(nwords)));
        fit(words, nwords);
        fit(tree, span);
        std::fill(words.begin(), words.begin() + nwords, ~std::uint64_t{0});
        if (size % 64 != 0) {
            words[at(nwords - 1)] = (std::uint64_t{1} << (size % 64)) - 1;
        }
        for (idx i = 1; i <= span; ++i) {
            // Node i counts words lo ... hi-1 (0-based), less the padding.
            const std::int64_t lo = i - lowest_bit(i);
            const std::int64_t hi = std::min(i, nwords);
            tree[at(i - 1)] =
                hi > lo ? static_cast<idx>(std::min<std::int64_t>(64 * hi, size) - 64 * lo) : 0;
        }
        pending = 0;
    }

    void settle() {
        for (idx i = pending_word + 1; i <= span; i += lowest_bit(i)) {
            tree[at(i - 1)] -= pending;
        }
        pending = 0;
    }

    // Takes the rank-th (from 0) free slot and returns it.
    idx take(idx rank) {
        if (pending != 0) {
            settle();
        }
        idx* const t = tree.data();
        idx w = 0;
        for (idx step = span >> 1; step > 0; step >>= 1) {
            const idx node = w + step;
            const idx free_here = t[node - 1];
            // All ones when the slot lies past this node, else zero (no branch).
            const idx past = -static_cast<idx>(free_here <= rank);
            t[node - 1] = free_here - 1 - past;  // less one when the slot lies below
            rank -= free_here & past;
            w += step & past;
        }
        const int bit = select_bit(words[at(w)], rank);
        words[at(w)] &= ~(std::uint64_t{1} << bit);
        return 64 * w + bit;
    }

    // Takes the last free slot before `slot` if it is in slot's word or the
    // word before; returns it, or -1 (taking nothing).
    idx take_before(idx slot) {
        idx w = slot / 64;
        std::uint64_t below = words[at(w)] & ((std::uint64_t{1} << (slot % 64)) - 1);
        if (below == 0) {
            if (w == 0 || words[at(w - 1)] == 0) {
                return -1;
            }
            --w;
            below = words[at(w)];
        }
        const auto bit = static_cast<int>(std::bit_width(below)) - 1;
        words[at(w)] &= ~(std::uint64_t{1} << bit);
        if (pending != 0 && pending_word != w) {
            settle();
        }
        pending_word = w;
        ++pending;
        return 64 * w + bit;
    }
};

// Working arrays of exchange_order, kept from one call to the next.
struct workspace {
    std::vector<idx> seen;             // Fenwick tree over the ranks of the elements scanned so far
    std::vector<idx> start;            // per rank: first position of the group
    std::vector<idx> fill;             // per rank: next free position of the group during the scan
    std::vector<idx> front;            // per rank: front offset of the group's queue
    std::vector<small_idx> small_pos;  // per position: the index at which its element
    std::vector<idx> pos;              // entered its group's list (one of the two)
    std::vector<idx> list;             // one group's elements in their final order
    free_slots slots;                  // the free slots of one group's list
    bool narrow = true;                // small_pos may be used
};

// The scan and the resolution of exchange_order, with the insertion indices
// kept in pos_t.
template <class pos_t, class rank_fn, class id_fn>
void queue_order(idx m, idx d, rank_fn rank_of, id_fn id_of, idx* out, pos_t* pos, workspace& ws) {
    idx* const seen = ws.seen.data();
    idx* const start = ws.start.data();
    idx* const fill = ws.fill.data();
    idx* const front = ws.front.data();

    // Queue rule. With s = the number of smaller elements scanned so far, the
    // front offset of group v is (front[v] + s) mod size: front[v] stores the
    // offset just after the last insertion minus s at that time, which applies
    // every rotation since then at once. out and pos collect, group by group in
    // scan order, every element and the index at which it entered.
    std::fill(seen, seen + d + 1, 0);
    for (idx j = 0; j < m; ++j) {
        const idx v = rank_of(j);
        idx smaller = 0;
        for (idx i = v; i > 0; i -= lowest_bit(i)) {
            smaller += seen[i];
        }
        for (idx i = v + 1; i <= d; i += lowest_bit(i)) {
            ++seen[i];
        }
        const idx size = fill[v] - start[v];
        idx p = 0;  // front[v] is not set before the group's first element
        if (size > 0) {
            p = front[v] + smaller;  // in 1 ... m
            if (p >= size) {
                p = p - size < size ? p - size : p % size;
            }
        }
        front[v] = p + 1 - smaller;
        out[fill[v]] = j;
        pos[fill[v]] = static_cast<pos_t>(p);
        ++fill[v];
    }

    // Each group's list, resolved latest insertion first: an element entered at
    // index p takes the p-th free slot. Read from the front offset (every smaller
    // element, start[v] of them, has rotated the queue by then), it is the queue.
    free_slots& slots = ws.slots;
    for (idx v = 0; v < d; ++v) {
        const idx first = start[v];
        const idx size = start[v + 1] - first;
        if (size <= 1) {
            if (size == 1) {
                out[first] = id_of(out[first]);
            }
            continue;
        }
        const idx offset = (front[v] + first) % size;
        fit(ws.list, size);
        idx* const list = ws.list.data();
        auto place = [&](idx slot, idx t) {
            list[slot >= offset ? slot - offset : slot - offset + size] = out[first + t];
        };
        if (size <= 64) {  // all the free slots in one word
            std::uint64_t free_bits = ~std::uint64_t{0} >> (64 - size);
            for (idx t = size - 1; t >= 0; --t) {
                const int slot = select_bit(free_bits, pos[first + t]);
                free_bits &= ~(std::uint64_t{1} << slot);
                place(slot, t);
            }
        } else {
            slots.reset(size);
            idx taken = -1;
            for (idx t = size - 1; t >= 0; --t) {
                const idx p = pos[first + t];
                // Entered just before the element resolved last, at the index
                // before its index: it takes the free slot just before that one's.
                idx slot = -1;
                if (t + 1 < size && p + 1 == pos[first + t + 1]) {
                    slot = slots.take_before(taken);
                }
                if (slot < 0) {
                    slot = slots.take(p);
                }
                taken = slot;
                place(slot, t);
            }
        }
        for (idx i = 0; i < size; ++i) {
            out[first + i] = id_of(list[i]);
        }
    }
}

// One exchange pass over m elements in scan order. Element j has the key rank
// rank_of(j) in [0, d) (equal keys, equal ranks) and the identity id_of(j).
// Writes the identities in the order the pass leaves them to out[0 .. m).
// Afterwards ws.start[v] is the position of the first element of rank v.
template <class rank_fn, class id_fn>
void exchange_order(idx m, idx d, rank_fn rank_of, id_fn id_of, idx* out, workspace& ws) {
    fit(ws.seen, d + 1);
    fit(ws.start, d + 1);
    fit(ws.fill, d);
    fit(ws.front, d);
    idx* const start = ws.start.data();
    idx* const fill = ws.fill.data();

    // Group v takes the positions start[v] ... start[v+1]-1, in rank order.
    std::fill(start, start + d + 1, 0);
    bool sorted = true;  // then the pass exchanges nothing
    for (idx j = 0, previous = 0; j < m; ++j) {
        const idx v = rank_of(j);
        ++start[v + 1];
        sorted = sorted && v >= previous;
        previous = v;
    }
    idx largest = 0;
    for (idx v = 0; v < d; ++v) {
        largest = std::max(largest, start[v + 1]);
        start[v + 1] += start[v];
        fill[v] = start[v];
    }
    if (sorted) {
        for (idx j = 0; j < m; ++j) {
            out[j] = id_of(j);
        }
    } else if (ws.narrow && largest <= small_limit) {  // every insertion index fits
        fit(ws.small_pos, m);
        queue_order(m, d, rank_of, id_of, out, ws.small_pos.data(), ws);
    } else {
        fit(ws.pos, m);
        queue_order(m, d, rank_of, id_of, out, ws.pos.data(), ws);
    }
}

// ---------------------------------------------------------------------------
// Fast path: no NaN. The distinct (A, B) pairs are found by hashing and ranked
// by A and then B, so a rank of A and, inside each A, a rank of B come from one
// per-line number.

struct pair_ranking {
    std::vector<idx> a_of_pair;        // per pair rank: rank of its A
    std::vector<idx> first_pair_of_a;  // per A rank, plus one: its first pair rank
};

enum class ranked { done, too_many_pairs, mostly_distinct, not_hashable };

std::uint64_t key_bits(double x) {
    return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);  // -0 and +0 alike
}

std::uint64_t pair_hash(double a, double b) {
    std::uint64_t h = key_bits(a) * 0x9E3779B97F4A7C15ULL + key_bits(b) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 31;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 29;
    return h;
}

// Sets pair_of[i] to the rank of line i's pair and fills ranking. Gives up
// when pair_t cannot number the pairs; when the pairs are mostly distinct (more
// than a quarter of the lines: sorting is then faster and needs less memory);
// when a key is NaN; or when the hash table probes far more than a working hash
// would. The caller then ranks by sorting.
template <class pair_t>
ranked rank_pairs(std::span<const double> xa, std::span<const double> xb,
                  std::vector<pair_t>& pair_of, pair_ranking& ranking) {
    struct pair_key {
        double a, b;
        idx number;  // in order of first appearance
    };
    constexpr std::size_t most_pairs = std::size_t{std::numeric_limits<pair_t>::max()} + 1;
    const idx n = static_cast<idx>(xa.size());
    const std::size_t distinct_pairs = at(n / 4 + 64);
    pair_of.assign(at(n), 0);
    std::vector<pair_key> keys;  // per pair number, in order of first appearance
    int shift = 64 - 8;
    std::vector<idx> table(std::size_t{1} << (64 - shift), -1);  // pair numbers
    std::uint64_t probes_left = 16 * static_cast<std::uint64_t>(n) + 65536;

    // The table entry where the pair is or belongs, or table.size() when the
    // probes run out.
    auto find = [&](double a, double b) -> std::size_t {
        const std::size_t mask = table.size() - 1;
        std::size_t e = static_cast<std::size_t>(pair_hash(a, b) >> shift);
        while (table[e] >= 0) {
            const pair_key& other = keys[at(table[e])];
            if (other.a == a && other.b == b) {
                break;
            }
            if (probes_left == 0) {
                return table.size();
            }
            --probes_left;
            e = (e + 1) & mask;
        }
        return e;
    };

    for (idx i = 0; i < n; ++i) {
        const double a = xa[at(i)];
        const double b = xb[at(i)];
        if (i > 0 && a == xa[at(i - 1)] && b == xb[at(i - 1)]) {
            pair_of[at(i)] = pair_of[at(i - 1)];
            continue;
        }
        const std::size_t e = find(a, b);
        if (e == table.size()) {
            return ranked::not_hashable;
        }
        if (table[e] >= 0) {
            pair_of[at(i)] = static_cast<pair_t>(table[e]);
            continue;
        }
        if (std::isnan(a) || std::isnan(b)) {
            return ranked::not_hashable;  // never equal to itself: no pair to find
        }
        if (keys.size() == distinct_pairs) {
            return ranked::mostly_distinct;
        }
        if (keys.size() == most_pairs) {
            return ranked::too_many_pairs;
        }
        const idx id = static_cast<idx>(keys.size());
        table[e] = id;
        keys.push_back({a, b, id});
        pair_of[at(i)] = static_cast<pair_t>(id);
        if (2 * keys.size() > table.size()) {
            --shift;
            table.assign(table.size() * 2, -1);
            for (idx k = 0; k <= id; ++k) {
                const std::size_t f = find(keys[at(k)].a, keys[at(k)].b);
                if (f == table.size()) {
                    return ranked::not_hashable;
                }
                table[f] = k;
            }
        }
    }
    table = std::vector<idx>();

    const idx npairs = static_cast<idx>(keys.size());
    std::sort(keys.begin(), keys.end(), [](const pair_key& p, const pair_key& q) {
        return p.a != q.a ? p.a < q.a : p.b < q.b;
    });
    std::vector<pair_t> rank_of_pair(at(npairs));
    ranking.a_of_pair.assign(at(npairs), 0);
    ranking.first_pair_of_a.clear();
    for (idx r = 0; r < npairs; ++r) {
        rank_of_pair[at(keys[at(r)].number)] = static_cast<pair_t>(r);
        if (r == 0 || keys[at(r)].a != keys[at(r - 1)].a) {
            ranking.first_pair_of_a.push_back(r);
        }
        ranking.a_of_pair[at(r)] = static_cast<idx>(ranking.first_pair_of_a.size()) - 1;
    }
    keys = std::vector<pair_key>();
    ranking.first_pair_of_a.push_back(npairs);
    for (pair_t& p : pair_of) {
        p = rank_of_pair[static_cast<std::size_t>(p)];
    }
    return ranked::done;
}

// Both passes, from the pair rank of every line.
template <class pair_t>
std::vector<idx> order_by_pairs(const std::vector<pair_t>& pair_rank, const pair_ranking& ranking,
                                bool narrow) {
    const idx n = static_cast<idx>(pair_rank.size());
    const pair_t* const pair_of = pair_rank.data();
    const idx* const a_of = ranking.a_of_pair.data();
    const idx* const first_pair = ranking.first_pair_of_a.data();
    const idx na = static_cast<idx>(ranking.first_pair_of_a.size()) - 1;

    std::vector<idx> order(at(n));
    workspace ws;
    ws.narrow = narrow;
    exchange_order(
        n, na, [&](idx j) { return a_of[pair_of[j]]; }, [](idx j) { return j; }, order.data(), ws);

    // Second pass: the lines of each A now stand together, from a_start[a] on,
    // and inside them the pair rank less the A's first pair rank is the rank of B.
    const std::vector<idx> a_start(ws.start.begin(), ws.start.begin() + na + 1);
    std::vector<idx> run;
    std::vector<idx> run_rank;
    for (idx a = 0; a < na; ++a) {
        const idx lo = first_pair[a];
        const idx d = first_pair[a + 1] - lo;
        if (d < 2) {
            continue;
        }
        const idx s = a_start[at(a)];
        const idx m = a_start[at(a + 1)] - s;
        run.assign(order.begin() + s, order.begin() + s + m);
        run_rank.resize(run.size());
        for (std::size_t j = 0; j < run.size(); ++j) {
            run_rank[j] = pair_of[run[j]] - lo;
        }
        const idx* const lines = run.data();
        const idx* const ranks = run_rank.data();
        exchange_order(
            m, d, [ranks](idx j) { return ranks[j]; }, [lines](idx j) { return lines[j]; },
            order.data() + s, ws);
    }
    return order;
}

// ---------------------------------------------------------------------------
// General path: comparison sorts only; NaN keys stay where they stand.

// rank[j] = rank of key[lines[j]] among the non-NaN keys of lines[0 .. m), or -1
// for NaN. Returns the number of distinct ranks.
idx rank_by_sorting(const double* key, const idx* lines, idx m, idx* rank,
                    std::vector<idx>& scratch) {
    scratch.clear();
    for (idx j = 0; j < m; ++j) {
        rank[j] = -1;
        if (!std::isnan(key[lines[j]])) {
            scratch.push_back(j);
        }
    }
    std::sort(scratch.begin(), scratch.end(),
              [&](idx p, idx q) { return key[lines[p]] < key[lines[q]]; });
    idx d = 0;
    for (std::size_t t = 0; t < scratch.size(); ++t) {
        if (t > 0 && key[lines[scratch[t]]] != key[lines[scratch[t - 1]]]) {
            ++d;
        }
        rank[scratch[t]] = d;
    }
    return scratch.empty() ? 0 : d + 1;
}

// One exchange pass over seq[0 .. m), rewritten in place; rank[j] < 0 marks an
// element that never moves. The others move among the remaining positions as
// the pass moves them on their subsequence.
void exchange_pass_in_place(idx* seq, idx m, const idx* rank, idx d, workspace& ws,
                            std::vector<idx>& live, std::vector<idx>& ordered) {
    live.clear();
    for (idx j = 0; j < m; ++j) {
        if (rank[j] >= 0) {
            live.push_back(j);
        }
    }
    const idx ml = static_cast<idx>(live.size());
    ordered.resize(at(ml));
    exchange_order(
        ml, d, [&](idx t) { return rank[live[at(t)]]; }, [&](idx t) { return seq[live[at(t)]]; },
        ordered.data(), ws);
    for (idx t = 0; t < ml; ++t) {
        seq[live[at(t)]] = ordered[at(t)];
    }
}

idx checked_size(std::span<const double> xa, std::span<const double> xb) {
    if (xa.size() != xb.size()) {
        throw std::invalid_argument("group_order: xa_line and xb_line differ in size");
    }
    if (xa.size() > static_cast<std::size_t>(std::numeric_limits<idx>::max())) {
        throw std::invalid_argument("group_order: more than INT32_MAX lines");
    }
    return static_cast<idx>(xa.size());
}

}  // namespace

namespace detail {

std::vector<std::int32_t> group_order_wide(std::span<const double> xa_line,
                                           std::span<const double> xb_line) {
    checked_size(xa_line, xb_line);
    pair_ranking ranking;
    std::vector<idx> pair_rank;
    if (rank_pairs(xa_line, xb_line, pair_rank, ranking) == ranked::done) {
        return order_by_pairs(pair_rank, ranking, false);
    }
    return group_order_by_sorting(xa_line, xb_line);
}

std::vector<std::int32_t> group_order_by_sorting(std::span<const double> xa_line,
                                                 std::span<const double> xb_line) {
    const idx n = checked_size(xa_line, xb_line);
    std::vector<idx> order(at(n));
    for (idx i = 0; i < n; ++i) {
        order[at(i)] = i;
    }
    std::vector<idx> rank(at(n));
    std::vector<idx> scratch;
    std::vector<idx> ordered;
    workspace ws;

    idx d = rank_by_sorting(xa_line.data(), order.data(), n, rank.data(), scratch);
    exchange_pass_in_place(order.data(), n, rank.data(), d, ws, scratch, ordered);

    // A run of equal A ends at the first different (or NaN) A: the second pass
    // never compares across that point.
    for (idx s = 0, e = 0; s < n; s = e) {
        const double a = xa_line[at(order[at(s)])];
        for (e = s + 1; e < n && xa_line[at(order[at(e)])] == a; ++e) {
        }
        if (e - s < 2) {
            continue;
        }
        d = rank_by_sorting(xb_line.data(), order.data() + s, e - s, rank.data(), scratch);
        if (d >= 2) {
            exchange_pass_in_place(order.data() + s, e - s, rank.data(), d, ws, scratch, ordered);
        }
    }
    return order;
}

}  // namespace detail

std::vector<std::int32_t> group_order(std::span<const double> xa_line,
                                      std::span<const double> xb_line) {
    checked_size(xa_line, xb_line);
    pair_ranking ranking;
    ranked status = ranked::too_many_pairs;
    {
        std::vector<small_idx> pair_rank;
        status = rank_pairs(xa_line, xb_line, pair_rank, ranking);
        if (status == ranked::done) {
            return order_by_pairs(pair_rank, ranking, true);
        }
    }
    if (status == ranked::too_many_pairs) {
        std::vector<idx> pair_rank;
        status = rank_pairs(xa_line, xb_line, pair_rank, ranking);
        if (status == ranked::done) {
            return order_by_pairs(pair_rank, ranking, true);
        }
    }
    return detail::group_order_by_sorting(xa_line, xb_line);
}

}  // namespace quavlet
