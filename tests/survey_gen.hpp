// Synthetic DC resistivity surveys for tests, benchmarks and fuzz seeds: the
// one generator of large surveys. Several electrode arrays
// (dipole-dipole, Wenner, Schlumberger) measured on one line of electrodes, so
// that most data share their current pair (A, B) with others. Header-only.
//
// make_survey gives the data as records; general_text and common_current_text
// make them observation files in either layout (x locations only), and
// write_general_file and write_common_current_file write those; user_line
// spells one record as the data lines users write come. Everything is
// deterministic for a given seed.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quavlet::surveys {

struct survey_record {
    double a, b, m, n;  // x positions of the electrodes A, B, M, N
    double value;       // observed apparent resistivity, always > 0
};

struct survey_line {
    int electrodes = 150;  // electrode i stands at first_x + i * spacing
    double spacing = 2.0;
    double first_x = 0.0;
};

// A line suited to a survey of about ndat data: 100 electrodes at 5 m for small
// surveys, 150 at 2 m, 200 at 1 m from 500 000 data on.
inline survey_line line_for(std::size_t ndat) {
    if (ndat < 50'000) {
        return {100, 5.0, 0.0};
    }
    if (ndat < 500'000) {
        return {150, 2.0, 0.0};
    }
    return {200, 1.0, 0.0};
}

// splitmix64: small, fast and the same on every platform (unlike the
// distributions of <random>).
struct survey_rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    std::size_t below(std::size_t bound) {
        return static_cast<std::size_t>(uniform() * static_cast<double>(bound));
    }
};

// Every configuration of the three arrays on the line, in acquisition order:
// array by array, spacing by spacing, then rolling along the line, all the
// potential dipoles of one current pair one after the other.
//   dipole-dipole: dipoles of s = 1..6 spacings, separations n = 1..8
//   Wenner:        A M N B at a, a, a spacings, a = 1 ... (electrodes-1)/3
//   Schlumberger:  M N one spacing apart in the middle, A and B L spacings outside
// The value is a smooth apparent resistivity with a little noise.
inline std::vector<survey_record> survey_configurations(const survey_line& line, survey_rng& rng) {
    std::vector<survey_record> out;
    const int ne = line.electrodes;
    auto x = [&](int i) { return line.first_x + line.spacing * static_cast<double>(i); };
    auto add = [&](int a, int b, int m, int n) {
        const double mid = 0.25 * (x(a) + x(b) + x(m) + x(n));
        const double depth = 0.1 * std::fabs(x(b) - x(a)) + 0.1 * std::fabs(x(n) - x(m));
        const double rho = 100.0 * (1.0 + 0.3 * std::sin(mid / 20.0)) * (1.0 + depth / 50.0);
        out.push_back({x(a), x(b), x(m), x(n), rho * (1.0 + 0.02 * (rng.uniform() - 0.5))});
    };
    for (int s = 1; s <= 6; ++s) {
        for (int i = 0; i + 3 * s < ne; ++i) {
            for (int n = 1; n <= 8 && i + 2 * s + n * s < ne; ++n) {
                add(i, i + s, i + s + n * s, i + 2 * s + n * s);
            }
        }
    }
    for (int a = 1; 3 * a < ne; ++a) {
        for (int i = 0; i + 3 * a < ne; ++i) {
            add(i, i + 3 * a, i + a, i + 2 * a);
        }
    }
    for (int l = 1; 2 * l + 1 < ne; ++l) {
        for (int c = l; c + 1 + l < ne; ++c) {
            add(c - l, c + 1 + l, c, c + 1);
        }
    }
    return out;
}

// ndat data: the configurations of the line measured again and again (as in a
// monitoring survey) until there are ndat, in acquisition order, or shuffled.
inline std::vector<survey_record> make_survey_on(std::size_t ndat, bool shuffled,
                                                 const survey_line& line, std::uint64_t seed = 1) {
    survey_rng rng{seed};
    std::vector<survey_record> out;
    out.reserve(ndat);
    while (out.size() < ndat) {
        const std::vector<survey_record> round = survey_configurations(line, rng);
        if (round.empty()) {
            break;  // a line too short for any array
        }
        for (std::size_t i = 0; i < round.size() && out.size() < ndat; ++i) {
            out.push_back(round[i]);
        }
    }
    if (shuffled) {
        for (std::size_t i = out.size(); i > 1; --i) {
            std::swap(out[i - 1], out[rng.below(i)]);
        }
    }
    return out;
}

// The same on the line that line_for(ndat) chooses.
inline std::vector<survey_record> make_survey(std::size_t ndat, bool shuffled,
                                              std::uint64_t seed = 1) {
    return make_survey_on(ndat, shuffled, line_for(ndat), seed);
}

// The standard deviation written with a value when a file has that column.
inline double survey_sd(const survey_record& r) {
    return 0.03 * r.value + 0.01;
}

// A datum line of the general layout as users write them by hand or by
// script, for the cross-checks of the readers: now and then blanks before
// it; the four positions, each as "%.10g" writes it or with 1 to 3
// decimals; then, unless the line stops there (one line in three), the value
// in some other unit (times 10^-6 to 10^3) and of either sign (a potential
// may be negative), with 1 to 8 decimals, and on one line in two of those
// the standard deviation likewise. The values are separated by a blank, a
// tab, ", " or a run of blanks.
inline std::string user_line(const survey_record& r, survey_rng& rng) {
    std::string line(rng.below(4) == 0 ? rng.below(6) : 0, ' ');
    const auto separator = [&] {
        switch (rng.below(6)) {
            case 0:
                return std::string("\t");
            case 1:
                return std::string(", ");
            case 2:
                return std::string(2 + rng.below(8), ' ');
            default:
                return std::string(" ");
        }
    };
    const auto spelled = [&](const char* format, auto... values) {
        char text[400];
        const int n = std::snprintf(text, sizeof text, format, values...);
        return std::string(text, static_cast<std::size_t>(n));
    };
    const double positions[] = {r.a, r.b, r.m, r.n};
    for (std::size_t k = 0; k < 4; ++k) {
        line += k == 0 ? "" : separator();
        line += rng.below(4) == 0
                    ? spelled("%.*f", static_cast<int>(1 + rng.below(3)), positions[k])
                    : spelled("%.10g", positions[k]);
    }
    const std::size_t values = rng.below(3);  // after the positions: 0, 1 or 2
    const double unit = std::pow(10.0, static_cast<double>(rng.below(10)) - 6);
    const double sign = rng.below(4) == 0 ? -1.0 : 1.0;
    const double value[] = {sign * r.value * unit, survey_sd(r) * unit};
    for (std::size_t k = 0; k < values; ++k) {
        line += separator() + spelled("%.*f", static_cast<int>(1 + rng.below(8)), value[k]);
    }
    return line;
}

// Dense ranks of values: the index of each among the distinct values in
// ascending order (-0 and +0 are one value), and the number of distinct values.
inline std::pair<std::vector<std::uint32_t>, std::uint32_t> dense_ranks(
    const std::vector<double>& values) {
    std::vector<double> distinct = values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::uint32_t> rank;
    rank.reserve(values.size());
    for (const double x : values) {
        rank.push_back(static_cast<std::uint32_t>(
            std::lower_bound(distinct.begin(), distinct.end(), x) - distinct.begin()));
    }
    return {rank, static_cast<std::uint32_t>(distinct.size())};
}

// The A and B of data lines as electrode numbers, as a reader numbers them: one
// electrode per position, bit for bit (0 and -0 are two electrodes), in order
// of first appearance, A before B on each line.
struct numbered_electrodes {
    std::vector<std::uint32_t> a, b;
    std::vector<double> position;  // per electrode
};

inline numbered_electrodes number_by_first_appearance(const std::vector<double>& xa,
                                                      const std::vector<double>& xb) {
    numbered_electrodes out;
    std::unordered_map<std::uint64_t, std::uint32_t> number_of_bits;
    const auto number = [&](double x) {
        const auto [it, added] = number_of_bits.try_emplace(
            std::bit_cast<std::uint64_t>(x), static_cast<std::uint32_t>(out.position.size()));
        if (added) {
            out.position.push_back(x);
        }
        return it->second;
    };
    for (std::size_t i = 0; i < xa.size() && i < xb.size(); ++i) {
        out.a.push_back(number(xa[i]));
        out.b.push_back(number(xb[i]));
    }
    return out;
}

namespace detail {

// Appends a formatted record to text.
template <typename... Values>
void append(std::string& text, const char* format, Values... values) {
    char record[256];
    const int n = std::snprintf(record, sizeof record, format, values...);
    text.append(record, static_cast<std::size_t>(n));
}

}  // namespace detail

// General layout: a title line, then one line per datum "A B M N value [sd]".
inline std::string general_text(const std::vector<survey_record>& data, bool with_sd,
                                const char* eol = "\n") {
    std::string text;
    text.reserve(64 * data.size() + 64);
    detail::append(text, "Synthetic survey, %zu data%s", data.size(), eol);
    for (const survey_record& r : data) {
        if (with_sd) {
            detail::append(text, "%.10g %.10g %.10g %.10g %.8g %.6g%s", r.a, r.b, r.m, r.n, r.value,
                           survey_sd(r), eol);
        } else {
            detail::append(text, "%.10g %.10g %.10g %.10g %.8g%s", r.a, r.b, r.m, r.n, r.value,
                           eol);
        }
    }
    return text;
}

// Common-current layout with x locations: "COMMON_CURRENT", the number of
// sources, then per source a header "A B count" and its datum lines
// "M N value [sd]". Sources come in the order their pair first appears in
// data, each holding its data in their order in data.
inline std::string common_current_text(const std::vector<survey_record>& data, bool with_sd,
                                       const char* eol = "\n") {
    // Group by pair, stable: sort the record indices by first appearance.
    std::vector<std::size_t> pair_of(data.size());
    std::vector<std::size_t> first_of_pair;
    {
        std::vector<std::pair<std::pair<double, double>, std::size_t>> seen;
        seen.reserve(data.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            seen.push_back({{data[i].a, data[i].b}, i});
        }
        std::stable_sort(seen.begin(), seen.end(),
                         [](const auto& p, const auto& q) { return p.first < q.first; });
        for (std::size_t k = 0; k < seen.size(); ++k) {
            if (k == 0 || seen[k].first != seen[k - 1].first) {
                first_of_pair.push_back(seen[k].second);
            }
            pair_of[seen[k].second] = first_of_pair.size() - 1;
        }
    }
    const std::size_t npairs = first_of_pair.size();
    // Sources in order of first appearance.
    std::vector<std::size_t> source_rank(npairs);
    {
        std::vector<std::size_t> by_first(npairs);
        for (std::size_t p = 0; p < npairs; ++p) {
            by_first[p] = p;
        }
        std::sort(by_first.begin(), by_first.end(), [&](std::size_t p, std::size_t q) {
            return first_of_pair[p] < first_of_pair[q];
        });
        for (std::size_t r = 0; r < npairs; ++r) {
            source_rank[by_first[r]] = r;
        }
    }
    std::vector<std::size_t> count(npairs + 1, 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
        ++count[source_rank[pair_of[i]] + 1];
    }
    std::vector<std::size_t> start(count);
    for (std::size_t r = 0; r < npairs; ++r) {
        start[r + 1] += start[r];
    }
    std::vector<std::size_t> ordered(data.size());
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < data.size(); ++i) {
            ordered[fill[source_rank[pair_of[i]]]++] = i;
        }
    }

    std::string text;
    text.reserve(48 * data.size() + 64);
    detail::append(text, "COMMON_CURRENT%s%zu%s", eol, npairs, eol);
    for (std::size_t r = 0; r < npairs; ++r) {
        const survey_record& head = data[ordered[start[r]]];
        detail::append(text, "%.10g %.10g %zu%s", head.a, head.b, start[r + 1] - start[r], eol);
        for (std::size_t k = start[r]; k < start[r + 1]; ++k) {
            const survey_record& d = data[ordered[k]];
            if (with_sd) {
                detail::append(text, "%.10g %.10g %.8g %.6g%s", d.m, d.n, d.value, survey_sd(d),
                               eol);
            } else {
                detail::append(text, "%.10g %.10g %.8g%s", d.m, d.n, d.value, eol);
            }
        }
    }
    return text;
}

// Writes text as a file; false when it cannot be written.
inline bool write_text_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

inline bool write_general_file(const std::string& path, const std::vector<survey_record>& data,
                               bool with_sd, const char* eol = "\n") {
    return write_text_file(path, general_text(data, with_sd, eol));
}

inline bool write_common_current_file(const std::string& path,
                                      const std::vector<survey_record>& data, bool with_sd,
                                      const char* eol = "\n") {
    return write_text_file(path, common_current_text(data, with_sd, eol));
}

}  // namespace quavlet::surveys
