#include "text/line_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace quavlet {

namespace {

constexpr std::size_t chunk_size = 1 << 16;

class string_source final : public byte_source {
  public:
    explicit string_source(std::string bytes) : bytes_(std::move(bytes)) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - next_);
        std::memcpy(buffer, bytes_.data() + next_, n);
        next_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    int rewind() override {
        next_ = 0;
        return 0;
    }

  private:
    std::string bytes_;
    std::size_t next_ = 0;
};

// read(2) that goes on when a signal interrupts it: the count, or -errno.
std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -errno : got;
}

class file_source final : public byte_source {
  public:
    file_source(int fd, off_t start) : fd_(fd), start_(start) {}
    ~file_source() override { ::close(fd_); }
    file_source(const file_source&) = delete;
    file_source& operator=(const file_source&) = delete;

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        return read_some(fd_, buffer, size);
    }
    int rewind() override { return ::lseek(fd_, start_, SEEK_SET) < 0 ? errno : 0; }

  private:
    int fd_;
    off_t start_;  // where the input started: standard input may not be at 0
};

// An input that cannot be rewound: every byte read from it is kept, in blocks
// that never move, so that after a rewind the bytes are served again from
// memory, and from the input once those run out.
class kept_source final : public byte_source {
  public:
    explicit kept_source(int fd) : fd_(fd) {}
    ~kept_source() override { ::close(fd_); }
    kept_source(const kept_source&) = delete;
    kept_source& operator=(const kept_source&) = delete;

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        if (next_ == kept_) {
            if (at_end_) {
                return 0;
            }
            if (const std::ptrdiff_t got = read_more(); got <= 0) {
                return got;
            }
        }
        const std::size_t offset = next_ % block_size;
        const std::size_t n = std::min({size, kept_ - next_, block_size - offset});
        std::memcpy(buffer, blocks_[next_ / block_size].get() + offset, n);
        next_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    int rewind() override {
        next_ = 0;
        return 0;
    }

  private:
    static constexpr std::size_t block_size = 1 << 20;

    // Reads from the input into the free end of the last block, or a new one.
    std::ptrdiff_t read_more() {
        if (kept_ % block_size == 0) {
            std::unique_ptr<char[]> block(new (std::nothrow) char[block_size]);
            if (!block) {
                return -ENOMEM;
            }
            try {
                blocks_.push_back(std::move(block));
            } catch (const std::bad_alloc&) {
                return -ENOMEM;
            }
        }
        const std::size_t offset = kept_ % block_size;
        const std::ptrdiff_t got =
            read_some(fd_, blocks_.back().get() + offset, block_size - offset);
        if (got == 0) {
            at_end_ = true;
        } else if (got > 0) {
            kept_ += static_cast<std::size_t>(got);
        }
        return got;
    }

    int fd_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t kept_ = 0;  // bytes read from the input so far
    std::size_t next_ = 0;  // the next byte to serve
    bool at_end_ = false;
};

}  // namespace

std::unique_ptr<byte_source> memory_source(std::string bytes) {
    return std::make_unique<string_source>(std::move(bytes));
}

int open_input_source(const std::string& path, std::unique_ptr<byte_source>& source) {
    const int fd = path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                               : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (S_ISREG(info.st_mode) && start >= 0) {
        source = std::make_unique<file_source>(fd, start);
    } else {
        source = std::make_unique<kept_source>(fd);
    }
    return 0;
}

line_input::line_input(std::unique_ptr<byte_source> source)
    : source_(std::move(source)), chunk_(new char[chunk_size]) {}

line_input::~line_input() = default;

int line_input::rewind() {
    if (const int error = source_->rewind(); error != 0) {
        return error;
    }
    begin_ = end_ = 0;
    at_end_ = false;
    return 0;
}

int line_input::read_line(std::span<char> buffer, std::size_t& stored) {
    std::size_t length = 0;  // characters of the record seen so far
    bool any = false;        // the record has at least its line end
    bool ended_by_lf = false;
    char last = '\0';
    while (true) {
        if (begin_ == end_) {
            if (at_end_) {
                break;
            }
            const std::ptrdiff_t got = source_->read(chunk_.get(), chunk_size);
            if (got < 0) {
                return static_cast<int>(-got);
            }
            if (got == 0) {
                at_end_ = true;
                break;
            }
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        any = true;
        const char* start = chunk_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t piece = lf ? static_cast<std::size_t>(lf - start) : available;
        if (length < buffer.size()) {
            const std::size_t take = std::min(piece, buffer.size() - length);
            std::memcpy(buffer.data() + length, start, take);
        }
        if (piece > 0) {
            last = start[piece - 1];
        }
        length += piece;
        if (lf) {
            begin_ += piece + 1;
            ended_by_lf = true;
            break;
        }
        begin_ = end_;
    }
    if (!any) {
        return -1;
    }
    if (ended_by_lf && length > 0 && last == '\r') {
        --length;
    }
    stored = std::min(length, buffer.size());
    return 0;
}

int line_input::read_line(std::span<char> buffer) {
    std::size_t stored = 0;
    const int status = read_line(buffer, stored);
    if (status == 0) {
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(stored), buffer.end(), ' ');
    }
    return status;
}

}  // namespace quavlet
