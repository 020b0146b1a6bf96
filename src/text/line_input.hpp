// Line input: the records of an input read one after the other, from any
// source of bytes.
//
// A record ends at a line feed, and one carriage return just before it is
// dropped, so lines may end in LF or CR LF; a last line without a line feed is
// still a record. Characters pass unchanged, NULs and tabs included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quavlet {

// What a step of reading an input gave, from the source of bytes to the
// readers: what was asked for (the input opened, bytes, a line), the end of
// the input, or a failure with its system error.
struct input_outcome {
    enum class kind : std::uint8_t { done, end, failed };
    kind what = kind::done;
    int error = 0;  // the errno of a failure, else 0

    static constexpr input_outcome done() { return {}; }
    static constexpr input_outcome end() { return {kind::end, 0}; }
    static constexpr input_outcome failed(int error) { return {kind::failed, error}; }
    bool is_done() const { return what == kind::done; }
    bool is_end() const { return what == kind::end; }
    bool is_failure() const { return what == kind::failed; }
    friend bool operator==(const input_outcome&, const input_outcome&) = default;
};

// Where the bytes of an input come from.
class byte_source {
  public:
    virtual ~byte_source() = default;
    // Reads up to size bytes into buffer: done with got > 0 bytes, the end of
    // the input, or a failure.
    virtual input_outcome read(char* buffer, std::size_t size, std::size_t& got) = 0;
    // How many bytes the input holds when it is opened, if that is known
    // (a file), else 0 (a pipe). Only a hint for the storage of what is read.
    virtual std::size_t size_hint() const { return 0; }
};

// The bytes of a string.
std::unique_ptr<byte_source> memory_source(std::string bytes);

class line_input {
  public:
    explicit line_input(std::unique_ptr<byte_source> source);
    ~line_input();
    line_input(const line_input&) = delete;
    line_input& operator=(const line_input&) = delete;

    // Reads the next record's characters into buffer, cut at its size (the
    // rest of a longer record is skipped), and sets stored to their number.
    // The rest of the buffer is left as it was. Gives done, the end of the
    // input (no record left) or the failure of the source.
    input_outcome read_line(std::span<char> buffer, std::size_t& stored);

    // The same, and the rest of the buffer filled with blanks.
    input_outcome read_line(std::span<char> buffer);

    // Reads the next record without copying it: line is set to its first
    // `limit` characters (the rest of a longer record is skipped), without
    // the carriage return of a CR LF, in the line input's own storage, and
    // stays valid until the next read of a record. The records, their cuts
    // and the outcomes are those of read_line into a buffer of `limit`
    // characters, which copies what this gives.
    input_outcome next_line(std::size_t limit, std::string_view& line);

    // The source's size hint.
    std::size_t size_hint() const { return source_->size_hint(); }

    // The number of the last record read, counted from 1 (0 before the
    // first): where a message about that record places it. A read that
    // finds the end of the input or fails reads no record: the number, like
    // the storage of the last record given, stays as it was.
    std::int64_t line_number() const { return records_; }

  private:
    input_outcome next_line_across_reads(std::size_t limit, std::string_view& line);
    void grow(std::size_t kept);
    std::size_t next_line_feed();

    std::unique_ptr<byte_source> source_;
    std::unique_ptr<char[]> chunk_;
    std::size_t capacity_;   // of the chunk
    std::size_t begin_ = 0;  // the unread bytes of the chunk: begin_ ... end_ - 1
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::int64_t records_ = 0;  // records given so far
};

}  // namespace quavlet
