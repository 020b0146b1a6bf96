// Running the observation reader on bytes in memory (or on a file), and
// observing how the run ended and what went to each channel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "survey/reader.hpp"
#include "survey/survey_check.hpp"
#include "survey/survey_data.hpp"
#include "system/door.hpp"
#include "test_support.hpp"
#include "text/line_input.hpp"

namespace quavlet::testing {

// A read, and what the driver would make of it.
struct read_outcome {
    std::optional<end_kind> end;     // nothing: read_observations returned
    std::string out;                 // standard output
    std::string err;                 // standard error
    std::string log;                 // the run log
    std::vector<std::string> notes;  // of a read that ends well
    survey_data data;
};

// Reads with read, which is given the data set and returns its report.
template <typename Read>
read_outcome read_with(Read&& read) {
    read_outcome r;
    try {
        read_report report = read(r.data);
        r.log = std::move(report.summary);
        r.notes = std::move(report.notes);
    } catch (const run_end& end) {
        r.end = end.kind;
        r.out = end.to_output;
        r.err = end.to_error.empty() ? "" : end.to_error + "\r\n";
        r.log = end.to_log + end.to_output;
    } catch (const std::bad_alloc&) {
        r.end = end_kind::out_of_memory;  // as the driver reports any storage
        r.err = "quavlet: out of memory\r\n";
    }
    return r;
}

// The name under which read_text presents its bytes.
inline constexpr std::string_view text_name = "survey.dat";

inline read_outcome read_input(line_input& input, bool loc_xz = false) {
    return read_with(
        [&](survey_data& s) { return read_observations(s, input, text_name, loc_xz); });
}

inline read_outcome read_text(std::string content, bool loc_xz = false) {
    line_input input(memory_source(std::move(content)));
    return read_input(input, loc_xz);
}

inline read_outcome read_path(const std::string& path, bool loc_xz = false) {
    return read_with(
        [&](survey_data& s) { return read_observations(running_system(), s, path, loc_xz); });
}

// Reads content that must read: no ending, nothing shown, a data set that
// keeps every rule.
inline survey_data read_ok(std::string content, bool loc_xz = false) {
    read_outcome r = read_text(std::move(content), loc_xz);
    EXPECT_EQ(r.end, std::nullopt) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    if (!r.end) {
        EXPECT_EQ(broken_rule(r.data), "");
    }
    return std::move(r.data);
}

// Text with "\n" line ends turned into CR LF and every "NAME" replaced by the
// name of the file read.
// An ending about the data says where it was met: one record on standard
// error, "quavlet: NAME:LINE: what is wrong", LINE a line of content.
inline ::testing::AssertionResult says_where(const std::string& err, std::string_view content,
                                             std::string_view name = text_name) {
    const std::string head = "quavlet: " + std::string(name) + ":";
    std::size_t at = head.size();
    std::int64_t line = 0;
    while (at < err.size() && err[at] >= '0' && err[at] <= '9') {
        line = line * 10 + (err[at++] - '0');
    }
    const auto lines =
        static_cast<std::int64_t>(std::count(content.begin(), content.end(), '\n') +
                                  (!content.empty() && !content.ends_with('\n') ? 1 : 0));
    if (!err.starts_with(head) || err.compare(at, 2, ": ") != 0 || at + 2 >= err.size() - 2 ||
        err.find("\r\n") != err.size() - 2 || line < 1 || line > lines) {
        return ::testing::AssertionFailure() << "not located in one record: \"" << err << '"';
    }
    return ::testing::AssertionSuccess();
}

inline std::string expected(std::string_view text, std::string_view name = text_name) {
    std::string out = crlf(text);
    for (std::size_t at = out.find("NAME"); at != std::string::npos;
         at = out.find("NAME", at + name.size())) {
        out.replace(at, 4, name);
    }
    return out;
}

using positions = std::vector<double>;

// The x (or z) positions of the electrodes with these numbers.
inline positions x_of(const survey_data& s, std::span<const electrode_id> ids) {
    positions x;
    for (const electrode_id id : ids) {
        x.push_back(s.positions.x.at(id));
    }
    return x;
}
inline positions z_of(const survey_data& s, std::span<const electrode_id> ids) {
    positions z;
    for (const electrode_id id : ids) {
        z.push_back(s.positions.z.at(id));
    }
    return z;
}

inline const general_layout& lines_of(const survey_data& s) {
    return std::get<general_layout>(s.layout);
}
inline const common_current_layout& sources_of(const survey_data& s) {
    return std::get<common_current_layout>(s.layout);
}

// The sources of a common-current data set, field by field.
struct source_fields {
    positions xa, za, xb, zb;
    std::vector<std::int32_t> ndat;
};
inline source_fields source_fields_of(const survey_data& s) {
    source_fields f;
    for (const source& k : sources_of(s).sources) {
        f.xa.push_back(s.positions.x.at(k.a));
        f.xb.push_back(s.positions.x.at(k.b));
        if (s.loc_xz) {
            f.za.push_back(s.positions.z.at(k.a));
            f.zb.push_back(s.positions.z.at(k.b));
        }
        f.ndat.push_back(k.ndat);
    }
    return f;
}

inline positions values_of(const survey_data& s) {
    return positions(s.dobs.begin(), s.dobs.end());
}

// Names parameterised cases after their "what" text.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
    std::string name;
    for (const char c : std::string(param_info.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

}  // namespace quavlet::testing
