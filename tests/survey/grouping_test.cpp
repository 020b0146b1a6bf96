#include "survey/grouping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "survey/literal_exchange.hpp"
#include "survey_gen.hpp"

namespace quavlet {
namespace {

using order_t = std::vector<std::int32_t>;
using quavlet::testing::literal_order;

order_t as_order(const bulk_vector<std::int32_t>& order) {
    return {order.begin(), order.end()};
}

// The A and B positions of every line.
struct survey {
    std::string what;
    std::vector<double> xa, xb;
};

// The (A, B) pairs of a survey that failed (-0 shows as -0.000000).
std::string describe(const survey& s) {
    std::string text = s.what + ":";
    for (std::size_t i = 0; i < s.xa.size() && i < 40; ++i) {
        text += " (" + std::to_string(s.xa[i]) + "," + std::to_string(s.xb[i]) + ")";
    }
    return text + (s.xa.size() > 40 ? " ..." : "");
}

// The lines as electrode numbers with a rank table, as a reader keeps them:
// one electrode per position, bit for bit (0 and -0 are two electrodes of one
// rank).
struct numbered {
    std::string how;
    std::vector<std::uint32_t> a, b, rank;
    std::uint32_t rank_count = 0;

    line_pairs lines() const { return {a, b, rank, rank_count}; }
};

// Three ways to number the same survey: electrodes in order of first
// appearance with dense ranks; in a scattered order among electrodes that no
// line's A or B uses (an M or N, say); and with ranks spread out, rank_count
// far above the electrodes.
std::vector<numbered> numberings(const survey& s, std::mt19937& rng) {
    const surveys::numbered_electrodes first = surveys::number_by_first_appearance(s.xa, s.xb);
    const std::vector<std::uint32_t>& a = first.a;
    const std::vector<std::uint32_t>& b = first.b;
    const std::vector<double>& position = first.position;

    std::vector<numbered> out;
    {
        const auto [rank, count] = surveys::dense_ranks(position);
        out.push_back({"first appearance", a, b, rank, count});
    }
    {
        std::vector<double> all = position;
        for (std::size_t k = 0; k < position.size() / 2 + 3; ++k) {
            all.push_back(static_cast<double>(rng() % 1000) - 500.5);
        }
        std::vector<std::uint32_t> new_number(all.size());
        for (std::size_t e = 0; e < all.size(); ++e) {
            new_number[e] = static_cast<std::uint32_t>(e);
        }
        std::shuffle(new_number.begin(), new_number.end(), rng);
        std::vector<double> scattered(all.size());
        for (std::size_t e = 0; e < all.size(); ++e) {
            scattered[new_number[e]] = all[e];
        }
        numbered n{"scattered among unused electrodes", {}, {}, {}, 0};
        for (std::size_t i = 0; i < a.size(); ++i) {
            n.a.push_back(new_number[a[i]]);
            n.b.push_back(new_number[b[i]]);
        }
        std::tie(n.rank, n.rank_count) = surveys::dense_ranks(scattered);
        out.push_back(n);
    }
    {
        auto [rank, count] = surveys::dense_ranks(position);
        for (std::uint32_t& r : rank) {
            r = 3 * r + 1;
        }
        out.push_back({"spread ranks", a, b, rank, 3 * count + 5});
    }
    return out;
}

std::int32_t pair_count(const survey& s) {
    std::set<std::pair<double, double>> pairs;  // -0 and +0 are equivalent keys
    for (std::size_t i = 0; i < s.xa.size(); ++i) {
        pairs.insert({s.xa[i], s.xb[i]});
    }
    return static_cast<std::int32_t>(pairs.size());
}

// group_order and count_pairs in every numbering, against want and a set of
// the pairs.
void expect_order(const survey& s, const order_t& want) {
    std::mt19937 rng(static_cast<std::uint32_t>(s.xa.size()));
    const std::int32_t pairs = pair_count(s);
    for (const numbered& n : numberings(s, rng)) {
        EXPECT_TRUE(as_order(group_order(n.lines())) == want) << n.how << ": " << describe(s);
        EXPECT_EQ(count_pairs(n.lines()), pairs) << n.how << ": " << describe(s);
    }
}

TEST(GroupOrder, WorkedExamples) {
    struct example {
        survey s;
        order_t order;  // 0-based line of datum 1, 2, ...
    };
    const example examples[] = {
        {{"no lines", {}, {}}, {}},
        {{"one line", {4}, {1}}, {0}},
        {{"same A and B keep file order", {1, 1, 1}, {2, 2, 2}}, {0, 1, 2}},
        {{"A 2, 2, 1 reverses the lines", {2, 2, 1}, {0, 0, 0}}, {2, 1, 0}},
        {{"five-line file: pairs (0,0), (0,0), (-10,0)", {0, 0, -10}, {0, 0, 0}}, {2, 1, 0}},
        {{"A and B swapped stay apart", {0, 5}, {5, 0}}, {0, 1}},
        {{"-0 and +0 are one A", {0.0, -0.0, 0.0}, {3, 2, 1}}, {2, 1, 0}},
        {{"-0 and +0 are one B", {1, 1, 1, 1}, {0.0, -1.0, -0.0, -1.0}}, {1, 3, 2, 0}},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.s.what);
        EXPECT_EQ(literal_order(e.s.xa, e.s.xb), e.order);
        expect_order(e.s, e.order);
    }
}

TEST(GroupOrder, FiveLineExampleMapsLinesToData) {
    std::mt19937 rng(1);
    const survey s{"five-line file", {0, 0, -10}, {0, 0, 0}};
    const order_t order = as_order(group_order(numberings(s, rng).front().lines()));
    std::vector<std::int32_t> idat_of_line(order.size());
    for (std::size_t d = 0; d < order.size(); ++d) {
        idat_of_line[static_cast<std::size_t>(order[d])] = static_cast<std::int32_t>(d + 1);
    }
    EXPECT_EQ(idat_of_line, (std::vector<std::int32_t>{3, 2, 1}));
}

// Shapes of survey, each with the order it must take: by the literal passes,
// or, where they would take minutes, by the queue rule simulated queue by
// queue or by what the passes come to.

std::vector<survey> heavy_ties() {
    // Random A and B from a few positions, -0 and +0 among them.
    const std::vector<double> pool = {0.0, -0.0, 1.0, -2.5, 3.0, 10.0, -7.0, 0.5};
    std::mt19937 rng(20240611);
    std::vector<survey> out;
    for (int trial = 0; trial < 1500; ++trial) {
        const std::size_t n = rng() % 301;
        const std::size_t na = 1 + rng() % pool.size();
        const std::size_t nb = 1 + rng() % pool.size();
        survey s{"ties, trial " + std::to_string(trial), {}, {}};
        for (std::size_t i = 0; i < n; ++i) {
            s.xa.push_back(pool[rng() % na]);
            s.xb.push_back(pool[rng() % nb]);
        }
        out.push_back(s);
    }
    return out;
}

std::vector<survey> patterns() {
    // Every pattern as A against every pattern as B: in order, descending,
    // alternating, -0 and +0 in turn, a saw, all equal, random few and all
    // distinct.
    std::mt19937 rng(7);
    std::vector<survey> out;
    for (const std::size_t n : {2U, 3U, 17U, 64U, 200U}) {
        std::map<std::string, std::vector<double>> patterns;
        for (std::size_t i = 0; i < n; ++i) {
            patterns["up"].push_back(static_cast<double>(i / 3));
            patterns["down"].push_back(static_cast<double>((n - i) / 2));
            patterns["alternating"].push_back(static_cast<double>(i % 2));
            patterns["zeros"].push_back(i % 2 == 0 ? 0.0 : -0.0);
            patterns["saw"].push_back(static_cast<double>(i % 5));
            patterns["equal"].push_back(4.5);
            patterns["few"].push_back(static_cast<double>(rng() % 4));
            patterns["distinct"].push_back(static_cast<double>(rng()) * 1e-3);
        }
        for (const auto& [a_name, xa] : patterns) {
            for (const auto& [b_name, xb] : patterns) {
                out.push_back({"A " + a_name + ", B " + b_name, xa, xb});
            }
        }
    }
    return out;
}

std::vector<survey> arrays_and_soundings() {
    // Arrays on a line of electrodes measured round after round, in
    // acquisition order and shuffled; soundings whose pairs are mostly
    // distinct; and the same with -0 for some of the zeros.
    std::vector<survey> out;
    for (const bool shuffled : {false, true}) {
        for (const std::size_t lines : {500U, 4000U}) {
            const quavlet::surveys::survey_line line{24, 2.5, -10.0};
            survey s{std::string(shuffled ? "shuffled" : "acquisition order") + " survey of " +
                         std::to_string(lines),
                     {},
                     {}};
            for (const auto& r : quavlet::surveys::make_survey_on(lines, shuffled, line, lines)) {
                s.xa.push_back(r.a);
                s.xb.push_back(r.b);
            }
            out.push_back(s);
            for (std::size_t i = 0; i < s.xa.size(); i += 3) {
                s.xa[i] = s.xa[i] == 0.0 ? -0.0 : s.xa[i];
                s.xb[i] = s.xb[i] == 0.0 ? -0.0 : s.xb[i];
            }
            s.what += ", some zeros -0";
            out.push_back(s);
        }
    }
    std::mt19937 rng(99);
    for (const std::size_t b_values : {12U, 1000U}) {
        survey s{"soundings with " + std::to_string(b_values) + " B values", {}, {}};
        for (std::size_t i = 0; i < 2500; ++i) {
            s.xa.push_back(static_cast<double>(rng() % 40) * 0.25);
            s.xb.push_back(static_cast<double>(rng() % b_values) - 500.0);
        }
        out.push_back(s);
    }
    return out;
}

std::vector<survey> large_groups() {
    // Groups of hundreds to thousands of lines, in random order and in blocks;
    // one A for every line with B random, descending and distinct.
    std::mt19937 rng(4242);
    const std::size_t n = 4000;
    survey random{"random", {}, {}}, blocks{"blocks", {}, {}};
    survey one_a{"one A", {}, {}}, one_a_down{"one A, B down", {}, {}};
    survey one_a_distinct{"one A, B distinct", {}, {}};
    for (std::size_t i = 0; i < n; ++i) {
        random.xa.push_back(static_cast<double>(rng() % 3));
        random.xb.push_back(static_cast<double>(rng() % 2));
        blocks.xa.push_back(static_cast<double>((i / 7) % 5));
        blocks.xb.push_back(static_cast<double>((i / 3) % 4) - static_cast<double>(rng() % 2));
        one_a.xa.push_back(i % 2 == 0 ? 0.0 : -0.0);
        one_a.xb.push_back(static_cast<double>(rng() % 9));
        one_a_down.xa.push_back(1.0);
        one_a_down.xb.push_back(static_cast<double>((n - i) / 4));
        one_a_distinct.xa.push_back(2.0);
        one_a_distinct.xb.push_back(static_cast<double>(rng()));
    }
    return {random,     blocks,         one_a,
            one_a_down, one_a_distinct, {"blocks of A, random B", blocks.xa, random.xb}};
}

std::vector<survey> beyond_sixteen_bits() {
    // More than 65536 lines in one A and in one pair: 32-bit insertion
    // indices.
    std::mt19937 rng(65537);
    survey s{"300000 lines, 4 A", {}, {}};
    for (std::size_t i = 0; i < 300000; ++i) {
        s.xa.push_back(static_cast<double>(rng() % 4));
        s.xb.push_back(rng() % 20 == 0 ? static_cast<double>(1 + rng() % 3) : 0.0);
    }
    return {s};
}

std::vector<survey> many_b_in_large_groups() {
    // Two A of about 70000 lines each, their B all distinct: the B ranks and
    // the insertion indices of the first pass do not fit 32 bits together.
    std::mt19937 rng(140000);
    survey s{"two A, distinct B", {}, {}};
    for (std::size_t i = 0; i < 140000; ++i) {
        s.xa.push_back(rng() % 2 == 0 ? 5.0 : -5.0);
        s.xb.push_back(static_cast<double>(i) * (i % 2 == 0 ? 1.0 : -1.0) + 0.5);
    }
    std::shuffle(s.xb.begin(), s.xb.end(), rng);
    return {s};
}

// The first pass by the queue rule, and then, with no two B equal, each A's
// run sorted by B, which is what the second pass does to it.
order_t first_pass_then_sorted_b(const survey& s) {
    std::vector<std::int32_t> lines(s.xa.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] = static_cast<std::int32_t>(i);
    }
    order_t want = quavlet::testing::queue_rule_pass(lines, s.xa);
    const auto by_b = [&](std::int32_t p, std::int32_t q) {
        return s.xb[static_cast<std::size_t>(p)] < s.xb[static_cast<std::size_t>(q)];
    };
    for (auto first = want.begin(); first != want.end();) {
        const double a = s.xa[static_cast<std::size_t>(*first)];
        const auto last = std::find_if(first, want.end(), [&](std::int32_t line) {
            return s.xa[static_cast<std::size_t>(line)] != a;
        });
        std::sort(first, last, by_b);
        first = last;
    }
    return want;
}

struct survey_shape {
    const char* name;
    std::vector<survey> (*surveys)();
    order_t (*reference)(const survey& s);
};

void PrintTo(const survey_shape& shape, std::ostream* out) {
    *out << shape.name;
}

const survey_shape shapes[] = {
    {"heavy_ties", heavy_ties, [](const survey& s) { return literal_order(s.xa, s.xb); }},
    {"patterns", patterns, [](const survey& s) { return literal_order(s.xa, s.xb); }},
    {"arrays_and_soundings", arrays_and_soundings,
     [](const survey& s) { return literal_order(s.xa, s.xb); }},
    {"large_groups", large_groups, [](const survey& s) { return literal_order(s.xa, s.xb); }},
    {"beyond_sixteen_bits", beyond_sixteen_bits,
     [](const survey& s) { return quavlet::testing::queue_rule_order(s.xa, s.xb); }},
    {"many_b_in_large_groups", many_b_in_large_groups, first_pass_then_sorted_b},
};

class GroupOrderShapes : public ::testing::TestWithParam<survey_shape> {};

TEST_P(GroupOrderShapes, MatchTheExchangePasses) {
    for (const survey& s : GetParam().surveys()) {
        expect_order(s, GetParam().reference(s));
        if (HasFailure()) {
            return;
        }
    }
}

std::string shape_name(const ::testing::TestParamInfo<survey_shape>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(GroupOrder, GroupOrderShapes, ::testing::ValuesIn(shapes), shape_name);

TEST(CountPairs, CountsLikeASetOfPairs) {
    // Few positions, counted in a table of every possible pair, and many,
    // whose pairs are sorted; in every numbering of the electrodes.
    std::mt19937 rng(31);
    for (const std::size_t positions : {1U, 2U, 50U, 3000U, 20000U}) {
        for (const std::size_t lines : {1U, 1000U, 5000U}) {
            survey s{
                std::to_string(lines) + " lines on " + std::to_string(positions) + " positions",
                {},
                {}};
            for (std::size_t i = 0; i < lines; ++i) {
                const auto x = [&] {
                    const double v = static_cast<double>(rng() % positions);
                    return v == 0.0 && rng() % 2 == 0 ? -0.0 : v;
                };
                s.xa.push_back(x());
                s.xb.push_back(x());
            }
            for (const numbered& n : numberings(s, rng)) {
                EXPECT_EQ(count_pairs(n.lines()), pair_count(s)) << s.what << ", " << n.how;
            }
        }
    }
}

TEST(Grouping, RefusesLinesItCannotRank) {
    const std::vector<std::uint32_t> a = {0, 1, 2};
    const std::vector<std::uint32_t> b = {2, 1, 0};
    const std::vector<std::uint32_t> short_b = {2, 1};
    const std::vector<std::uint32_t> rank = {0, 1, 1};
    const std::vector<std::uint32_t> two_ranks = {0, 1};
    const std::vector<std::uint32_t> far_rank = {0, 1, 7};
    struct bad {
        const char* what;
        line_pairs lines;
    };
    const bad cases[] = {
        {"a and b differ in size", {a, short_b, rank, 2}},
        {"b and a differ in size", {short_b, a, rank, 2}},
        {"an electrode without a rank", {a, b, two_ranks, 2}},
        {"a rank not below rank_count", {a, b, far_rank, 7}},
    };
    for (const bad& c : cases) {
        EXPECT_THROW((void)group_order(c.lines), std::invalid_argument) << c.what;
        EXPECT_THROW((void)count_pairs(c.lines), std::invalid_argument) << c.what;
    }
    const line_pairs fine{a, b, far_rank, 8};
    EXPECT_EQ(as_order(group_order(fine)), (order_t{0, 1, 2}));
    EXPECT_EQ(count_pairs(fine), 3);
}

}  // namespace
}  // namespace quavlet
