// The output file as the writer sees it: opened where the system allows
// (output/target.hpp), written, and made final. A target written directly
// gets the bytes as they come; a new or replaced file is written through a
// temporary file that takes the target's name only once it is complete
// (output/replacement.hpp), with what the replaced file keeps
// (output/kept_attributes.hpp). So a failure leaves an existing file as it
// was, even when the output is the input file itself. Other hard links to a
// replaced file keep the old content: the name gets a new file.
//
// Every failure ends the run with the fatal report naming the file: as an
// output that cannot be created, or as an input/output failure when writing
// it fails.
#pragma once

#include <cstddef>
#include <string_view>

#include "output/kept_attributes.hpp"
#include "output/replacement.hpp"
#include "output/target.hpp"
#include "system/door.hpp"

namespace quavlet {

struct safe_file {
    target where;
    kept_attributes kept;   // when a file is replaced
    replacement temporary;  // when a file is made or replaced

    safe_file() = default;
    safe_file(const safe_file&) = delete;
    safe_file& operator=(const safe_file&) = delete;
};

// Opens the output for writing, every call to the system made through
// system.
void open_safe_file(const door& system, safe_file& file, std::string_view name);

void write_safe_file(safe_file& file, const char* data, std::size_t size);

// Makes the output final: a direct target closed, a temporary file given
// what the replaced file keeps and put in its place.
void commit_safe_file(safe_file& file);

}  // namespace quavlet
