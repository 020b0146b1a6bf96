// The real(w,d) output field built by its rules on std::to_chars' exact
// rounding: the reference the renderers are checked against. It shares no
// code with the renderers, and is written to be cheap enough for checks of
// billions of fields.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quavlet::testing {

// Writes exactly w characters: the body right-aligned, or w asterisks when it
// does not fit. Requires 0 <= d <= 17.
inline void reference_field(char* out, double value, int w, int d) {
    std::array<char, 64> body{};
    std::size_t length = 0;
    const auto append = [&](std::string_view text) {
        std::memcpy(body.data() + length, text.data(), text.size());
        length += text.size();
    };
    if (std::isnan(value)) {
        append("NaN");
    } else if (std::isinf(value)) {
        append(value < 0 ? "-Infinity" : "Infinity");
    } else if (value == 0) {  // either sign
        append("0.");
        append(std::string(static_cast<std::size_t>(d), '0'));
        append("E+00");
    } else {
        // d.ddde+XX (-d.ddde-XXX, ...); no point when d is 0
        std::array<char, 64> text{};
        const char* end = std::to_chars(text.data(), text.data() + text.size(), value,
                                        std::chars_format::scientific, d)
                              .ptr;
        const char* e = std::find(static_cast<const char*>(text.data()), end, 'e');
        append(std::string_view(text.data(), static_cast<std::size_t>(e - text.data())));
        if (d == 0) {
            append(".");
        }
        int x = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end, x);
        const int magnitude = std::abs(x);
        const char digits[3] = {static_cast<char>('0' + magnitude / 100),
                                static_cast<char>('0' + magnitude / 10 % 10),
                                static_cast<char>('0' + magnitude % 10)};
        if (magnitude <= 99) {
            append("E");
            append(x < 0 ? "-" : "+");
            append(std::string_view(digits + 1, 2));
        } else {
            append(x < 0 ? "-" : "+");
            append(std::string_view(digits, 3));
        }
    }
    const auto width = static_cast<std::size_t>(w);
    if (length > width) {
        std::memset(out, '*', width);
        return;
    }
    std::memset(out, ' ', width - length);
    std::memcpy(out + (width - length), body.data(), length);
}

inline std::string reference_field(double value, int w, int d) {
    std::string field(static_cast<std::size_t>(w), '?');
    reference_field(field.data(), value, w, d);
    return field;
}

}  // namespace quavlet::testing
