// Fixed-length text buffers and the rendering of output fields.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/text.hpp"

namespace quavlet {

void copy_fixed(std::span<char> buffer, std::string_view text) {
    const std::size_t n = std::min(text.size(), buffer.size());
    std::copy_n(text.data(), n, buffer.data());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), ' ');
}

std::size_t trimmed_length(std::string_view buffer) {
    std::size_t n = buffer.size();
    while (n > 0 && buffer[n - 1] == ' ') {
        --n;
    }
    return n;
}

std::string_view trimmed(std::string_view buffer) {
    return buffer.substr(0, trimmed_length(buffer));
}

bool blank_padded_equal(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (a.substr(0, common) != b.substr(0, common)) {
        return false;
    }
    const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

namespace {

void right_align(char* out, int w, std::string_view body) {
    const auto width = static_cast<std::size_t>(w);
    if (body.size() > width) {
        std::memset(out, '*', width);
        return;
    }
    const std::size_t pad = width - body.size();
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, body.data(), body.size());
}

// Decimal digits and exponent of |v| rounded to `digits` significant digits,
// ties to even on the exact binary value. v is finite and non-zero.
struct decimal {
    std::array<char, 20> mantissa;  // `digits` characters, the first non-zero
    int exponent;
};

decimal round_to_digits(double magnitude, int digits) {
    // to_chars gives "d.ddde+XX" (or "de+XX" for one digit). A shortest
    // round-trip form with no more digits than wanted is already the correct
    // rounding when at most 15 digits are wanted and the value is normal: it
    // lies within half a binary step of the value, far inside half a step of
    // the 15th decimal digit. (A subnormal's binary steps are too coarse.)
    std::array<char, 64> text{};
    char* end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                              std::chars_format::scientific)
                    .ptr;
    const char* e = std::find(text.data(), end, 'e');
    int available = static_cast<int>(e - text.data()) - (e - text.data() > 1 ? 1 : 0);
    if (available > digits || digits > 15 || magnitude < std::numeric_limits<double>::min()) {
        end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                            std::chars_format::scientific, digits - 1)
                  .ptr;
        e = std::find(text.data(), end, 'e');
        available = digits;
    }
    decimal result{};
    result.mantissa.fill('0');
    int n = 0;
    for (const char* p = text.data(); p < e; ++p) {
        if (*p != '.') {
            result.mantissa[static_cast<std::size_t>(n++)] = *p;
        }
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    result.exponent = exponent;
    return result;
}

}  // namespace

void render_real(char* out, double value, int w, int d) {
    if (std::isnan(value)) {
        right_align(out, w, "NaN");
        return;
    }
    if (std::isinf(value)) {
        right_align(out, w, value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    std::array<char, 40> body{};
    std::size_t n = 0;
    decimal digits{};
    digits.mantissa.fill('0');
    digits.exponent = 0;
    if (value != 0) {
        if (value < 0) {
            body[n++] = '-';
        }
        digits = round_to_digits(std::fabs(value), d + 1);
    }
    body[n++] = digits.mantissa[0];
    body[n++] = '.';
    for (int i = 1; i <= d; ++i) {
        body[n++] = digits.mantissa[static_cast<std::size_t>(i)];
    }
    int x = digits.exponent;
    const bool negative_exponent = x < 0;
    if (negative_exponent) {
        x = -x;
    }
    if (x <= 99) {
        body[n++] = 'E';
    }
    body[n++] = negative_exponent ? '-' : '+';
    if (x > 99) {
        body[n++] = static_cast<char>('0' + x / 100);
    }
    body[n++] = static_cast<char>('0' + x / 10 % 10);
    body[n++] = static_cast<char>('0' + x % 10);
    right_align(out, w, std::string_view(body.data(), n));
}

std::string render_real(double value, int w, int d) {
    std::string field(static_cast<std::size_t>(w), ' ');
    render_real(field.data(), value, w, d);
    return field;
}

void render_int(char* out, std::int64_t value, int w) {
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
