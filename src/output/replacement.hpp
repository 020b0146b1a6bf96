// The new file that takes the output's name only once it has been written in
// full: a temporary file beside the pinned file, given everything that file
// keeps while still empty, written, flushed to disk, and then exchanged with
// it by one call of the system, so that the name always holds one whole file.
// What the exchange takes away must be the pinned file; anything else is put
// back and the run refused, so that no other file is ever replaced.
//
// The temporary file is made exclusively (never through a name someone else
// holds) and stays private until it is complete. Before a byte is written it
// is renamed once to another fresh name, which shows that the directory lets
// it be renamed, and so removed. Whenever the run ends before the exchange,
// the temporary file is removed: on a failure here (the report then names the
// file when it cannot be removed), when run_end passes through, and when the
// process is ended by a signal that can be caught or for want of storage (see
// system/signal_cleanup.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/kept_attributes.hpp"
#include "output/target.hpp"
#include "system/door.hpp"
#include "text/run_end.hpp"

namespace quavlet {

struct replacement {
    const target* where = nullptr;  // the pinned file, its directory and name
    std::string temporary;          // its name in that directory while it exists
    int fd = -1;
    std::uint64_t written = 0;   // bytes written so far
    std::uint64_t flushing = 0;  // bytes whose write-back to disk has been started
    // What the pinned file kept besides its owner, group and mode when the
    // new file was given it.
    kept_extras kept;

    replacement() = default;
    replacement(const replacement&) = delete;
    replacement& operator=(const replacement&) = delete;
    ~replacement();  // closes and removes what has not taken the name
};

// Makes the temporary file beside the pinned file of t, whose name the walk
// found, gives it everything that file keeps, and reserves room for size
// bytes in it. False when this cannot be done, with nothing left behind: the
// output is then written in place. A temporary file that can be neither
// renamed nor removed ends the run with "cannot create output file", naming
// the directory and the file; room refused for another reason than a full
// disk or quota (a size limit) ends it with "cannot write output file".
bool create_replacement(replacement& r, const target& t, std::uint64_t size);

// Writes all the bytes. The write-back to disk of what the file holds is
// started every few megabytes, so that the flush before the exchange has
// little left to wait for.
void write_replacement(replacement& r, const char* data, std::size_t size);

// Flushes the file to disk, gives it the final mode (and what the pinned
// file keeps again, where that changed meanwhile), exchanges it with the
// pinned file, removes that file's old name and flushes the directory.
void commit_replacement(replacement& r);

// Ends the run with the fatal report "quavlet: <failure>: <name>: <reason>",
// the temporary file removed first; if it cannot be, the report names it.
[[noreturn]] void stop_replacement(replacement& r, end_kind kind, std::string_view failure,
                                   std::string_view reason);

}  // namespace quavlet
