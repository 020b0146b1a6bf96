/*
 * Two escapers walk a text byte by byte and share one writer of escapes; they differ in what they
 * let through, since the quoting one escapes bytes from 0x80 up and the other keeps them.
 */
#include "text/in_quotes.hpp"

namespace quavlet {

namespace {

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

void add_escaped(std::string& shown, char c) {
    switch (c) {
        case '\t':
            shown += "\\t";
            return;
        case '\r':
            shown += "\\r";
            return;
        case '\n':
            shown += "\\n";
            return;
        default: {
            constexpr std::string_view digits = "0123456789ABCDEF";
            // Where char is signed, 0xEF would be negative and index outside digits; as unsigned
            // it gives digits[14] and digits[15], so \xEF.
            const auto byte = static_cast<unsigned char>(c);
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xf];
        }
    }
}

}  // namespace

std::string in_quotes(std::string_view text, std::size_t most) {
    // Settled before text is shortened, as its size no longer tells afterwards. The limit counts
    // input bytes: one may take four characters shown.
    const bool cut = text.size() > most;
    if (cut) {
        text = text.substr(0, most);
    }
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            add_escaped(shown, c);
        }
    }
    shown += '"';
    if (cut) {
        shown += "...";
    }
    return shown;
}

std::string controls_escaped(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Doubled so that a backslash followed by t differs from an escaped tab.
        if (c == '\\') {
            shown += "\\\\";
        } else if (is_control(static_cast<unsigned char>(c))) {
            add_escaped(shown, c);
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace quavlet
