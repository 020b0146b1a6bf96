// The new content written into the pinned file itself, as the shell's ">"
// writes it, where a new file could not keep everything the old one has: a
// directory in which no file can be made or renamed, an owner, group, access
// list, attribute or flag this user cannot give, other hard links to the
// file, a file mounted on its name. The file stays what it was, with its
// identity, links and access.
//
// Its space is reserved first, where the file system can, so that a full
// disk or a size limit refuses the run before a byte changes; the file is
// cut to the new length and flushed at the end. A failure during the writing
// itself (a failing disk, a crash) can leave the file cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/target.hpp"

namespace quavlet {

struct in_place {
    const target* where = nullptr;
    std::uint64_t written = 0;
};

// Reserves size bytes for the content of the pinned file of t; a refusal
// ends the run with "cannot write output file".
void reserve_in_place(in_place& w, const target& t, std::uint64_t size);

// Writes all the bytes after those written before, from the file's start.
void write_in_place(in_place& w, const char* data, std::size_t size);

// Cuts the file after the bytes written and flushes it to disk, where it
// can be flushed.
void commit_in_place(in_place& w);

}  // namespace quavlet
