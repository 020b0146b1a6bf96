// Running the observation reader on bytes in memory (or on a file), and
// observing how the run ended and what went to each channel.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "survey/reader.hpp"
#include "survey/survey_data.hpp"
#include "test_support.hpp"
#include "text/line_input.hpp"

namespace quavlet::testing {

struct read_outcome {
    int status = -1;  // -1: read_observations returned
    std::string out;
    std::string err;  // the report of the ending, as the driver writes it
    std::string log;
    survey_data data;
};

// Reads with read, which is given the data set and the channels.
template <typename Read>
read_outcome read_with(Read&& read) {
    read_outcome r;
    captured_channels captured;
    const ending end = ending_of([&] { read(r.data, captured.channels()); });
    r.status = end.status;
    r.out = captured.out();
    r.err = end.report.empty() ? "" : crlf(end.report + "\n");
    r.log = captured.run_log();
    return r;
}

// The name under which read_text presents its bytes.
inline constexpr std::string_view text_name = "survey.dat";

inline read_outcome read_input(line_input& input, bool loc_xz = false) {
    return read_with([&](survey_data& s, const run_channels& channels) {
        read_observations(s, input, text_name, loc_xz, channels);
    });
}

inline read_outcome read_text(std::string content, bool loc_xz = false) {
    line_input input(memory_source(std::move(content)));
    return read_input(input, loc_xz);
}

inline read_outcome read_path(const std::string& path, bool loc_xz = false) {
    return read_with([&](survey_data& s, const run_channels& channels) {
        read_observations(s, path, loc_xz, channels);
    });
}

// Text with "\n" line ends turned into CR LF and every "NAME" replaced by the
// name of the file read.
inline std::string expected(std::string_view text, std::string_view name = text_name) {
    std::string out = crlf(text);
    for (std::size_t at = out.find("NAME"); at != std::string::npos;
         at = out.find("NAME", at + name.size())) {
        out.replace(at, 4, name);
    }
    return out;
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
