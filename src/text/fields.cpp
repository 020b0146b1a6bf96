/*
 * Lays out fields of a fixed width: integers go through right_align, which shows asterisks when
 * they do not fit, while render_text cuts a long text short. A width must not be negative, since
 * it is cast to an unsigned size.
 */
#include "text/fields.hpp"

#include <array>
#include <charconv>
#include <cstring>

namespace quavlet {

// out needs room for w characters; no terminating zero is added.
void right_align(char* out, int w, std::string_view body) {
    const auto width = static_cast<std::size_t>(w);
    if (body.size() > width) {
        std::memset(out, '*', width);
        return;
    }
    // Plain loops: the pads and bodies are a few characters, too short to be
    // worth a library call.
    const std::size_t pad = width - body.size();
    for (std::size_t i = 0; i < pad; ++i) {
        out[i] = ' ';
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        out[pad + i] = body[i];
    }
}

void render_int(char* out, std::int64_t value, int w) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot fail
    // and ec is left unread.
    std::array<char, 24> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    right_align(out, w, std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
}

std::string render_int(std::int64_t value, int w) {
    std::string field(static_cast<std::size_t>(w), ' ');
    render_int(field.data(), value, w);
    return field;
}

std::string render_text(std::string_view text, int w) {
    const auto width = static_cast<std::size_t>(w);
    if (text.size() >= width) {
        return std::string(text.substr(0, width));
    }
    return std::string(width - text.size(), ' ') + std::string(text);
}

}  // namespace quavlet
