#include "text/line_input.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quavlet {

namespace {

constexpr std::size_t chunk_size = 1 << 16;

constexpr std::size_t no_line_feed = SIZE_MAX;

class string_source final : public byte_source {
  public:
    explicit string_source(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t size_hint() const override { return bytes_.size(); }
    input_outcome read(char* buffer, std::size_t size, std::size_t& got) override {
        got = std::min(size, bytes_.size() - next_);
        std::memcpy(buffer, bytes_.data() + next_, got);
        next_ += got;
        return got == 0 ? input_outcome::end() : input_outcome::done();
    }

  private:
    std::string bytes_;
    std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<byte_source> memory_source(std::string bytes) {
    return std::make_unique<string_source>(std::move(bytes));
}

line_input::line_input(std::unique_ptr<byte_source> source)
    : source_(std::move(source)), chunk_(new char[chunk_size]), capacity_(chunk_size) {}

line_input::~line_input() = default;

input_outcome line_input::read_line(std::span<char> buffer, std::size_t& stored) {
    std::string_view line;
    const input_outcome outcome = next_line(buffer.size(), line);
    if (outcome.is_done()) {
        if (!line.empty()) {
            std::memcpy(buffer.data(), line.data(), line.size());
        }
        stored = line.size();
    }
    return outcome;
}

input_outcome line_input::read_line(std::span<char> buffer) {
    std::size_t stored = 0;
    const input_outcome outcome = read_line(buffer, stored);
    if (outcome.is_done()) {
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(stored), buffer.end(), ' ');
    }
    return outcome;
}

// The first line feed from begin_ on among the bytes at hand, or
// no_line_feed.
std::size_t line_input::next_line_feed() {
    const void* const lf = std::memchr(chunk_.get() + begin_, '\n', end_ - begin_);
    return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk_.get())
                         : no_line_feed;
}

// A record that ends within the bytes at hand is given where it stands.
input_outcome line_input::next_line(std::size_t limit, std::string_view& line) {
    const std::size_t lf = next_line_feed();
    if (lf == no_line_feed) {
        return next_line_across_reads(limit, line);
    }
    const char* const start = chunk_.get() + begin_;
    std::size_t length = lf - begin_;
    begin_ = lf + 1;
    if (length > 0 && start[length - 1] == '\r') {
        --length;
    }
    line = {start, std::min(length, limit)};
    ++records_;
    return input_outcome::done();
}

// A record that goes on past the bytes at hand: its first `limit` characters
// are gathered at the start of the chunk, and more is read after them.
input_outcome line_input::next_line_across_reads(std::size_t limit, std::string_view& line) {
    std::size_t kept = 0;    // characters gathered at the start of the chunk
    std::size_t length = 0;  // characters of the record seen so far
    bool any = false;        // the record has at least its line end
    bool ended_by_lf = false;
    char last = '\0';
    while (true) {
        if (begin_ == end_) {
            if (at_end_) {
                break;
            }
            if (capacity_ - kept < chunk_size / 2) {
                grow(kept);
            }
            std::size_t got = 0;
            const input_outcome outcome = source_->read(chunk_.get() + kept, capacity_ - kept, got);
            if (outcome.is_failure()) {
                return outcome;
            }
            if (outcome.is_end()) {
                at_end_ = true;
                break;
            }
            begin_ = kept;
            end_ = kept + got;
        }
        any = true;
        char* const chunk = chunk_.get();
        const char* const start = chunk + begin_;
        const std::size_t available = end_ - begin_;
        const auto* const lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t piece = lf != nullptr ? static_cast<std::size_t>(lf - start) : available;
        // (kept <= begin_: what is moved lands before what is still unread)
        const std::size_t take = std::min(piece, limit - kept);
        if (take > 0 && start != chunk + kept) {
            std::memmove(chunk + kept, start, take);
        }
        kept += take;
        if (piece > 0) {
            last = start[piece - 1];
        }
        length += piece;
        if (lf != nullptr) {
            begin_ += piece + 1;
            ended_by_lf = true;
            break;
        }
        begin_ = end_;
    }
    if (!any) {
        return input_outcome::end();
    }
    if (ended_by_lf && length > 0 && last == '\r') {
        --length;
    }
    line = {chunk_.get(), std::min(length, limit)};
    ++records_;
    return input_outcome::done();
}

// A larger chunk, for a record whose first `kept` characters (gathered at
// the start of the chunk) leave too little room for a read of a good size.
void line_input::grow(std::size_t kept) {
    const std::size_t capacity = kept + chunk_size;
    std::unique_ptr<char[]> chunk(new char[capacity]);
    std::memcpy(chunk.get(), chunk_.get(), kept);
    chunk_ = std::move(chunk);
    capacity_ = capacity;
}

}  // namespace quavlet
