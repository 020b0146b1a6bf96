// Sources of bytes for the line input that only tests need: one that hands
// out a few bytes at a time, and one that fails part-way through.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "text/line_input.hpp"

namespace quavlet::testing {

// The bytes, at most piece of them per read.
class piecewise : public byte_source {
  public:
    piecewise(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, piece_, bytes_.size() - next_});
        std::memcpy(buffer, bytes_.data() + next_, n);
        next_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

  protected:
    std::string bytes_;
    std::size_t piece_;
    std::size_t next_ = 0;
};

inline std::unique_ptr<byte_source> piecewise_source(std::string bytes, std::size_t piece) {
    return std::make_unique<piecewise>(std::move(bytes), piece);
}

// The bytes, one line per read, until `lines` lines have been handed out;
// every read after that fails with the given errno: a disk that breaks under
// the file.
class failing : public byte_source {
  public:
    failing(std::string bytes, std::size_t lines, int error)
        : bytes_(std::move(bytes)), lines_left_(lines), error_(error) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        if (lines_left_ == 0) {
            return -error_;
        }
        const std::size_t lf = bytes_.find('\n', next_);
        const std::size_t line_end = lf == std::string::npos ? bytes_.size() : lf + 1;
        const std::size_t n = std::min(size, line_end - next_);
        std::memcpy(buffer, bytes_.data() + next_, n);
        next_ += n;
        if (n > 0 && next_ == line_end) {
            --lines_left_;
        }
        return static_cast<std::ptrdiff_t>(n);
    }

  private:
    std::string bytes_;
    std::size_t lines_left_;
    int error_;
    std::size_t next_ = 0;
};

inline std::unique_ptr<byte_source> failing_source(std::string bytes, std::size_t lines,
                                                   int error) {
    return std::make_unique<failing>(std::move(bytes), lines, error);
}

}  // namespace quavlet::testing
