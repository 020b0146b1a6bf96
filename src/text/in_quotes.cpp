#include "text/in_quotes.hpp"

namespace quavlet {

std::string in_quotes(std::string_view text, std::size_t most) {
    const bool cut = text.size() > most;
    if (cut) {
        text = text.substr(0, most);
    }
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                shown += "\\\"";
                break;
            case '\\':
                shown += "\\\\";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\n':
                shown += "\\n";
                break;
            default:
                if (byte >= 0x20 && byte < 0x7f) {
                    shown += c;
                } else {
                    constexpr std::string_view digits = "0123456789ABCDEF";
                    shown += "\\x";
                    shown += digits[byte >> 4];
                    shown += digits[byte & 0xf];
                }
        }
    }
    shown += '"';
    if (cut) {
        shown += "...";
    }
    return shown;
}

}  // namespace quavlet
