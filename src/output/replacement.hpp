// The new file that takes the target's name only once it has been written in
// full: a temporary file beside the target, flushed to disk, renamed over it,
// and the directory flushed after the rename.
//
// The temporary file is made exclusively (never through a name someone else
// holds) and, when it replaces a file, private until it is renamed. Before a
// byte is written it is renamed once to another fresh name, which shows that
// the directory lets it be renamed, and so removed (an append-only directory
// does not): a run that cannot finish must leave nothing behind. Whenever the
// run ends before the final rename, the temporary file is removed: on a
// failure here (the report then names the file when it cannot be removed),
// when run_end passes through, and when the process is ended by a signal that
// can be caught or for want of storage (see system/signal_cleanup.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/target.hpp"
#include "system/door.hpp"
#include "text/run_end.hpp"

namespace quavlet {

struct replacement {
    const target* where = nullptr;  // the target's directory, name and reports
    std::string temporary;          // its name in that directory while it exists
    int fd = -1;
    std::uint64_t written = 0;   // bytes written so far
    std::uint64_t flushing = 0;  // bytes whose write-back to disk has been started

    replacement() = default;
    replacement(const replacement&) = delete;
    replacement& operator=(const replacement&) = delete;
    ~replacement();  // closes and removes what has not been renamed
};

// Makes the temporary file beside the target t (a new file or a replaced
// one) and checks that it can be renamed; a failure ends the run with
// "cannot create output file" naming the directory.
void create_replacement(replacement& r, const target& t);

// Writes all the bytes. The write-back to disk of what the file holds is
// started every few megabytes, so that the flush before the rename has little
// left to wait for.
void write_replacement(replacement& r, const char* data, std::size_t size);

// Flushes the file to disk, closes it and renames it over the target (over a
// replaced file only while it is still the one found; a new file never over
// one made meanwhile), then flushes the directory.
void commit_replacement(replacement& r);

// Ends the run with the fatal report "quavlet: <failure>: <name>: <reason>",
// the temporary file removed first; if it cannot be, the report names it.
[[noreturn]] void stop_replacement(replacement& r, end_kind kind, std::string_view failure,
                                   std::string_view reason);

}  // namespace quavlet
