// The output file as the writer sees it: opened as the system decides
// (output/target.hpp), written, and made final, in one of three ways.
//
// - A target that is not a regular file, or a descriptor the caller gave, is
//   written directly, the bytes as they come.
// - A regular file is replaced by a new one (output/replacement.hpp) where
//   the new file can keep everything the old one has (output/
//   kept_attributes.hpp): readers see the old file or the new one whole, even
//   after a crash, and a failure leaves the old file as it was.
// - Elsewhere it is written in place (output/in_place.hpp): the same file,
//   with everything it had, its space reserved before a byte changes.
//
// A file the run itself created and could not complete is removed. Every
// failure ends the run with the fatal report naming the file: as an output
// that cannot be created, or as an input/output failure when writing it
// fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/in_place.hpp"
#include "output/replacement.hpp"
#include "output/target.hpp"
#include "system/door.hpp"

namespace quavlet {

struct safe_file {
    enum class way : unsigned char { direct, replaced, in_place };
    target where;
    way how = way::direct;
    replacement temporary;  // way::replaced
    in_place rewrite;       // way::in_place

    safe_file() = default;
    safe_file(const safe_file&) = delete;
    safe_file& operator=(const safe_file&) = delete;
};

// Opens the output for size bytes of content, every call to the system made
// through system.
void open_safe_file(const door& system, safe_file& file, std::string_view name, std::uint64_t size);

void write_safe_file(safe_file& file, const char* data, std::size_t size);

// Makes the output final.
void commit_safe_file(safe_file& file);

}  // namespace quavlet
