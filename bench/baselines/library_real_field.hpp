// The real(w,d) field written by a library's scientific notation instead of
// the program's own rounding and digit tables: std::to_chars, and {fmt} where
// the build has it (QUAVLET_BENCH_FMT). What the program's renderer is
// measured against, in real_field_bench and in whole runs (bench/variants/).
// The same characters as render_real: NaN, Infinity and -Infinity as words,
// -0 as 0, asterisks when the body does not fit.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#ifdef QUAVLET_BENCH_FMT
#include <fmt/format.h>
#endif

#include "text/fields.hpp"

namespace quavlet::baselines {

// Writes the field with the body that scientific(text, magnitude, d) gives
// for |value|, in the library's form d.ddde+XX (no point when d is 0; a third
// exponent digit where needed), rewritten as the field's d.dddE+XX and
// d.ddd+XXX.
template <class scientific_fn>
void render_real_by(char* out, double value, int w, int d, scientific_fn scientific) {
    using namespace std::string_view_literals;
    if (std::isnan(value)) {
        return right_align(out, w, "NaN"sv);
    }
    if (std::isinf(value)) {
        return right_align(out, w, value < 0 ? "-Infinity"sv : "Infinity"sv);
    }
    const bool negative = value < 0;  // not -0
    if (w < d + 6 || (w == d + 6 && negative)) {
        std::memset(out, '*', static_cast<std::size_t>(w));
        return;
    }
    std::array<char, 48> text{};
    char* p = text.data();
    if (negative) {
        *p++ = '-';
    }
    char* const digits = p;
    p = scientific(p, text.data() + text.size(), std::fabs(value), d);
    char* e = digits + (d == 0 ? 1 : d + 2);
    if (d == 0) {
        std::memmove(e + 1, e, static_cast<std::size_t>(p - e));
        *e++ = '.';
        ++p;
    }
    if (p - e == 5) {  // e+XXX: the sign takes the letter's place
        std::memmove(e, e + 1, 4);
        --p;
    } else {
        *e = 'E';
    }
    right_align(out, w, std::string_view(text.data(), static_cast<std::size_t>(p - text.data())));
}

inline void render_real_by_to_chars(char* out, double value, int w, int d) {
    render_real_by(out, value, w, d, [](char* first, char* last, double magnitude, int digits) {
        return std::to_chars(first, last, magnitude, std::chars_format::scientific, digits).ptr;
    });
}

#ifdef QUAVLET_BENCH_FMT
inline void render_real_by_fmt(char* out, double value, int w, int d) {
    render_real_by(out, value, w, d, [](char* first, char* last, double magnitude, int digits) {
        return fmt::format_to_n(first, static_cast<std::size_t>(last - first), "{:.{}e}", magnitude,
                                digits)
            .out;
    });
}
#endif

}  // namespace quavlet::baselines
