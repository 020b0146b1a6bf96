// Helpers shared by the tests: temporary directories, whole-file access, and
// capturing what a procedure writes to the program's channels.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/run_end.hpp"

namespace quavlet::testing {

// Text written with "\n" line ends, as the program writes it: CR LF.
inline std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory, removed with everything in it at the end of its scope.
class temp_dir {
  public:
    temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quavlet-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~temp_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string contents_of(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    return text;
}

// Points standard output, standard error and the run log at temporary files
// for its lifetime, so a test can read what was written to each.
class captured_channels {
  public:
    captured_channels()
        : saved_(channels), out_(std::tmpfile()), err_(std::tmpfile()), log_(std::tmpfile()) {
        channels.out = out_;
        channels.err = err_;
        channels.run_log = log_;
    }
    ~captured_channels() {
        channels = saved_;
        std::fclose(out_);
        std::fclose(err_);
        std::fclose(log_);
    }
    captured_channels(const captured_channels&) = delete;
    captured_channels& operator=(const captured_channels&) = delete;

    std::string out() const { return contents_of(out_); }
    std::string err() const { return contents_of(err_); }
    std::string run_log() const { return contents_of(log_); }

  private:
    run_channels saved_;
    std::FILE* out_;
    std::FILE* err_;
    std::FILE* log_;
};

// The exit status with which a procedure ended the run, or -1 when it returned.
template <typename Procedure>
int ending_of(Procedure&& procedure) {
    try {
        procedure();
    } catch (const run_ended& end) {
        return end.status;
    }
    return -1;
}

}  // namespace quavlet::testing
