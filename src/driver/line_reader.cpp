// Sequential reading of a text file, one record at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/text.hpp"

namespace quavlet {

namespace {
constexpr std::size_t read_chunk = 1 << 16;
}

input_file::~input_file() {
    close_input(*this);
}

// The fields are set only after both checks pass, so a failed open leaves the object closed, with
// fd -1 and no buffer. A file that was open before is closed even then.
int open_input(input_file& file, const std::string& path) {
    close_input(file);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // info starts zeroed, so S_ISDIR is false when fstat failed and errno is taken. It is
        // saved here because close may change errno.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return error;
    }
    file.fd = fd;
    file.buffer = new char[read_chunk];
    file.begin = file.end = 0;
    file.at_eof = false;
    return 0;
}

int rewind_input(input_file& file) {
    if (::lseek(file.fd, 0, SEEK_SET) < 0) {
        return errno;
    }
    file.begin = file.end = 0;
    file.at_eof = false;
    return 0;
}

// Resetting fd and buffer makes a second call harmless, as when the destructor follows an explicit
// close.
void close_input(input_file& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
        file.fd = -1;
    }
    delete[] file.buffer;
    file.buffer = nullptr;
    file.begin = file.end = 0;
}

int read_line(input_file& file, std::span<char> buffer, std::size_t* stored,
              std::size_t blank_from) {
    std::size_t length = 0;  // characters of the record seen so far
    bool any = false;        // the record has at least its line end
    bool ended_by_lf = false;
    char last = '\0';
    while (true) {
        if (file.begin == file.end) {
            if (file.at_eof) {
                break;
            }
            ssize_t got;
            do {
                got = ::read(file.fd, file.buffer, read_chunk);
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                return errno;
            }
            if (got == 0) {
                // Remembered, so that later calls report the end without another read until the
                // file is rewound or reopened.
                file.at_eof = true;
                break;
            }
            file.begin = 0;
            file.end = static_cast<std::size_t>(got);
        }
        any = true;
        const char* start = file.buffer + file.begin;
        const std::size_t available = file.end - file.begin;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t chunk = lf ? static_cast<std::size_t>(lf - start) : available;
        // Once the buffer is full the loop goes on only to find the line end, and length still
        // counts the skipped characters.
        if (length < buffer.size()) {
            const std::size_t take = std::min(chunk, buffer.size() - length);
            std::memcpy(buffer.data() + length, start, take);
        }
        if (chunk > 0) {
            // Kept across chunks: a CR may close one chunk and its LF open the next, where chunk
            // is 0.
            last = start[chunk - 1];
        }
        length += chunk;
        if (lf) {
            file.begin += chunk + 1;
            ended_by_lf = true;
            break;
        }
        file.begin = file.end;
    }
    // After "a\n" the next call gets no bytes and ends here, so a final LF starts no empty record.
    if (!any) {
        return -1;
    }
    // A CR is dropped only before an LF: "ab\r\n" goes from length 3 to 2, while a last line
    // "ab\r" keeps 3.
    if (ended_by_lf && length > 0 && last == '\r') {
        --length;
    }
    const std::size_t kept = std::min(length, buffer.size());
    const std::size_t pad_end = std::min(blank_from, buffer.size());
    if (kept < pad_end) {
        std::memset(buffer.data() + kept, ' ', pad_end - kept);
    }
    if (stored != nullptr) {
        *stored = kept;
    }
    return 0;
}

}  // namespace quavlet
