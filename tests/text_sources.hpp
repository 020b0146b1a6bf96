// Sources of bytes for the line input that only tests need: one that hands
// out a few bytes at a time, and one that fails part-way through.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/line_input.hpp"

namespace quavlet::testing {

// The bytes, at most piece of them per read.
class piecewise : public byte_source {
  public:
    piecewise(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    input_outcome read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::min({size, piece_, bytes_.size() - next_});
        std::memcpy(buffer, bytes_.data() + next_, got);
        next_ += got;
        return got == 0 ? input_outcome::end() : input_outcome::done();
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
    input_outcome read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (lines_left_ == 0) {
            return input_outcome::failed(error_);
        }
        const std::size_t lf = bytes_.find('\n', next_);
        const std::size_t line_end = lf == std::string::npos ? bytes_.size() : lf + 1;
        got = std::min(size, line_end - next_);
        std::memcpy(buffer, bytes_.data() + next_, got);
        next_ += got;
        if (got > 0 && next_ == line_end) {
            --lines_left_;
        }
        return got == 0 ? input_outcome::end() : input_outcome::done();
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

// The records of the bytes as a line input must give them, cut at limit
// characters: a record ends at a line feed, one carriage return just before
// it is dropped, and bytes after the last line feed are a last record.
inline std::vector<std::string> reference_records(const std::string& bytes, std::size_t limit) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t lf = bytes.find('\n', start);
        std::string record =
            bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (lf != std::string::npos && !record.empty() && record.back() == '\r') {
            record.pop_back();
        }
        records.push_back(record.substr(0, limit));
        if (lf == std::string::npos) {
            break;
        }
        start = lf + 1;
    }
    return records;
}

}  // namespace quavlet::testing
