// Output fields of integers and texts, and the right alignment every field
// shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quavlet {

// Writes exactly w characters: blanks and then body, or w asterisks when the
// body is longer than w.
void right_align(char* out, int w, std::string_view body);

// int(w): exactly w characters.
void render_int(char* out, std::int64_t value, int w);
std::string render_int(std::int64_t value, int w);

// text(w): right-aligned in w columns, or the first w characters.
std::string render_text(std::string_view text, int w);

}  // namespace quavlet
