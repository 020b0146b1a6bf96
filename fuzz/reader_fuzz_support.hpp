// Runs the observation reader on bytes given by a fuzzer, as the content of a
// file, in both location modes, and checks what it leaves behind: either a
// data set that keeps every rule, or an ending that says why on standard
// error, and, when it is about the data, where.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "survey/general_sources.hpp"
#include "survey/reader.hpp"
#include "survey/survey_check.hpp"
#include "survey/survey_data.hpp"
#include "test_support.hpp"
#include "text/line_input.hpp"
#include "text/run_end.hpp"

namespace quavlet::fuzzing {

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The data set a read returned keeps every rule, and its number of sources
// is that of its A and B pairs.
inline void check_data_set(const survey_data& s) {
    const std::string_view broken = broken_rule(s);
    if (!broken.empty()) {
        std::fprintf(stderr, "rule broken: %.*s\n", static_cast<int>(broken.size()), broken.data());
        std::abort();
    }
    if (const auto* lines = std::get_if<general_layout>(&s.layout)) {
        std::set<std::pair<double, double>> pairs;
        for (std::size_t i = 0; i < lines->a.size(); ++i) {
            // + 0.0 makes -0 and 0 one position
            pairs.insert({s.positions.x[lines->a[i]] + 0.0, s.positions.x[lines->b[i]] + 0.0});
        }
        check(pairs.size() == static_cast<std::size_t>(s.ncur), "ncur is the number of pairs");
        const bulk_vector<std::int32_t> order = grouped_order(*lines);
        std::vector<bool> seen(order.size(), false);
        for (const std::int32_t line : order) {
            check(line >= 0 && static_cast<std::size_t>(line) < seen.size() &&
                      !seen[static_cast<std::size_t>(line)],
                  "the grouped order is a permutation");
            seen[static_cast<std::size_t>(line)] = true;
        }
    }
}

// The last record of what an ending writes to standard error says where in
// the content it was met, once: "quavlet: fuzz input:LINE: ...", LINE a line
// of the content.
inline bool says_where(const std::string& error, std::string_view content) {
    const std::size_t last_break = error.rfind("\r\n");
    const std::string_view record =
        std::string_view(error).substr(last_break == std::string::npos ? 0 : last_break + 2);
    constexpr std::string_view head = "quavlet: fuzz input:";
    if (!record.starts_with(head) || error.find(head) != error.size() - record.size()) {
        return false;
    }
    std::size_t at = head.size();
    std::int64_t line = 0;
    for (; at < record.size() && record[at] >= '0' && record[at] <= '9' && line < (1 << 30); ++at) {
        line = line * 10 + (record[at] - '0');
    }
    std::int64_t lines = 0;
    for (const char c : content) {
        lines += c == '\n' ? 1 : 0;
    }
    if (!content.empty() && content.back() != '\n') {
        ++lines;
    }
    return record.substr(at).starts_with(": ") && line >= 1 && line <= lines &&
           record.find_first_of("\r\n") == std::string_view::npos;
}

inline void run_reader_on(const std::uint8_t* bytes, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(bytes), size);
    for (const bool loc_xz : {false, true}) {
        line_input input(memory_source(content));
        survey_data s;
        const std::optional<run_end> end =
            testing::ending_of([&] { read_observations(s, input, "fuzz input", loc_xz); });
        if (!end) {
            check_data_set(s);
            continue;
        }
        check(end->kind == end_kind::malformed_data || end->kind == end_kind::io_failure,
              "only data errors or an empty input end a read from memory");
        check(
            end->kind != end_kind::io_failure || (end->to_output.empty() && !end->to_error.empty()),
            "an input failure is reported, not shown");
        check(!end->to_error.empty(), "every ending says why on standard error");
        if (end->kind == end_kind::malformed_data) {
            check(says_where(end->to_error, content), "an ending about the data says where");
        }
        check(
            end->to_output.size() < 2 || end->to_output.substr(end->to_output.size() - 2) == "\r\n",
            "records end in CR LF");
    }
}

}  // namespace quavlet::fuzzing
