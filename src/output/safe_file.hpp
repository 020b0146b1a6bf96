// An output file that replaces its target only once it has been written in
// full.
//
// An output named "-", or a path that names a descriptor the process holds
// (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N, /proc/self/fd/N, or a
// symbolic link leading to one of them), is written through that descriptor,
// as it is: its open file and offset are shared, its mode (append included)
// counts, and nothing is created, truncated or renamed.
//
// Any other path is followed, link by link, relative to an open descriptor of
// each link's directory, so that every name the system accepts works however
// long, and a directory renamed during the run is still the one written in.
// A target that does not exist or is a regular file is written through a new
// temporary file in the target's directory, which is flushed to disk, given
// the old file's permission bits (and, where allowed, its owner and group) and
// then renamed over the target; the directory is flushed after the rename.
// Until then the target is untouched, so a failed write loses nothing, even
// when the output is the input file itself. An existing file is replaced only
// if this process may write it, as a plain open for writing would decide. A
// symbolic link is followed: the file it names is replaced and the link
// stays. A target that exists but is not a regular file (a terminal, a FIFO,
// /dev/null) is opened and written directly.
//
// Every failure ends the run with the fatal report naming the file: as an
// output that cannot be created, or as an input/output failure when writing
// it fails. The temporary file is removed whenever the run ends before
// commit_safe_file: when run_ended passes through, when the process is ended
// by a signal that can be caught (it then ends by that signal, as it would
// have), and when remove_unfinished_output is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/file_system.hpp"

namespace quavlet {

struct safe_file {
    const file_system* files = nullptr;
    std::string name;       // the path as given, for reports
    std::string shown;      // the path of the file replaced, links followed, for reports
    int directory = -1;     // the target's directory, while a temporary file is used
    std::string base;       // the target's name in that directory
    std::string temporary;  // its name in that directory while it exists; empty when writing
                            // directly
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

// Opens the output for writing: a descriptor it names, a new temporary file
// beside the target, or the target itself when that is not a regular file.
// Every file-system call goes through files.
void open_safe_file(safe_file& file, std::string_view name,
                    const file_system& files = system_files());

// Writes all the bytes. While a temporary file grows, the write-back to disk
// of what it holds is started every few megabytes, so that the flush before
// the rename has little left to wait for.
void write_safe_file(safe_file& file, const char* data, std::size_t size);

// Makes the output final: sets owner, group and mode, flushes it to disk,
// closes it, renames it over the target and flushes the directory.
void commit_safe_file(safe_file& file);

// Removes the temporary file of the output being written, if there is one,
// for a process that is about to end without unwinding (no storage left).
// Needs no storage and is safe in a signal handler.
void remove_unfinished_output() noexcept;

}  // namespace quavlet
