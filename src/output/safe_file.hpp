// An output file that replaces its target only once it has been written in
// full.
//
// A target that does not exist or is a regular file is written through a new
// temporary file in the target's directory, which is flushed to disk, given
// the old file's permission bits (and, where allowed, its owner and group) and
// then renamed over the target. Until then the target is untouched, so a
// failed write loses nothing, even when the output is the input file itself.
// A symbolic link is followed: the file it names is replaced and the link
// stays. A target that exists but is not a regular file (a terminal, a FIFO,
// /dev/null) is opened and written directly, and so is standard output, named
// "-".
//
// Every failure ends the run with the fatal report naming the file: as an
// output that cannot be created, or as an input/output failure when writing
// it fails. The temporary file is removed
// whenever the run ends before commit_safe_file, also when run_ended passes
// through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quavlet {

struct safe_file {
    std::string name;       // the path as given, for reports
    std::string target;     // the path that the temporary file replaces
    std::string temporary;  // while it exists; empty when writing directly
    int fd = -1;
    std::uint64_t written = 0;   // bytes written so far
    std::uint64_t flushing = 0;  // bytes whose write-back to disk has been started
    bool keep_owner = false;     // target existed: give its owner, group and mode
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;

    safe_file() = default;
    safe_file(const safe_file&) = delete;
    safe_file& operator=(const safe_file&) = delete;
    ~safe_file();  // closes and removes what has not been committed
};

// Opens the output for writing: a new temporary file beside the target, or
// the target itself when that is not a regular file.
void open_safe_file(safe_file& file, std::string_view name);

// Writes all the bytes. While a temporary file grows, the write-back to disk
// of what it holds is started every few megabytes, so that the flush before
// the rename has little left to wait for.
void write_safe_file(safe_file& file, const char* data, std::size_t size);

// Makes the output final: flushes it to disk, sets owner, group and mode,
// closes it and renames it over the target.
void commit_safe_file(safe_file& file);

}  // namespace quavlet
