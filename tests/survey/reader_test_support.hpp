// Running the observation reader on a file written from a string, and
// observing how the run ended and what went to each channel.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "driver/run_end.hpp"
#include "survey/reader.hpp"
#include "survey/survey_data.hpp"
#include "test_support.hpp"

namespace quavlet::testing {

struct read_outcome {
    int status = -1;  // -1: read_observations returned
    std::string out;
    std::string err;
    std::string log;
    survey_data data;
};

inline read_outcome read_path(const std::string& path, bool loc_xz) {
    read_outcome r;
    captured_channels captured;
    r.status = ending_of([&] { read_observations(r.data, path, loc_xz); });
    r.out = captured.out();
    r.err = captured.err();
    r.log = captured.run_log();
    return r;
}

// Writes content to a file in its own temporary directory and reads it.
class reader_fixture {
  public:
    std::string write(std::string_view content, std::string_view file_name = "obs.dat") const {
        const std::string path = dir_ / file_name;
        write_file(path, content);
        return path;
    }
    read_outcome read(std::string_view content, bool loc_xz = false) const {
        return read_path(write(content), loc_xz);
    }
    // Text with "\n" line ends turned into CR LF and every "NAME" replaced by
    // the path that read() uses.
    std::string expected(std::string_view text) const {
        std::string out = crlf(text);
        const std::string name = dir_ / "obs.dat";
        for (std::size_t at = out.find("NAME"); at != std::string::npos;
             at = out.find("NAME", at + name.size())) {
            out.replace(at, 4, name);
        }
        return out;
    }
    const temp_dir& dir() const { return dir_; }

  private:
    temp_dir dir_;
};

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
