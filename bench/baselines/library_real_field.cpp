// The program's real fields written by the library (library_real_field.hpp):
// built in place of src/text/real_field.cpp by bench/variants/to_chars.patch
// and fmt.patch, for whole runs against the program's own renderer.
#include "baselines/library_real_field.hpp"

#include "text/real_field.hpp"

namespace quavlet {

void render_real(char* out, double value, int w, int d) {
#ifdef QUAVLET_BENCH_FMT
    baselines::render_real_by_fmt(out, value, w, d);
#else
    baselines::render_real_by_to_chars(out, value, w, d);
#endif
}

std::string render_real(double value, int w, int d) {
    std::string field(static_cast<std::size_t>(w), ' ');
    render_real(field.data(), value, w, d);
    return field;
}

char* render_positions(char* out, std::span<const double> positions) {
    for (const double x : positions) {
        render_real(out, x, position_width, position_digits);
        out += position_width;
    }
    return out;
}

char* render_data_fields(char* out, std::span<const double> positions, double value, double sd) {
    out = render_positions(out, positions);
    render_real(out, value, value_width, value_digits);
    render_real(out + value_width, sd, value_width, value_digits);
    return out + 2 * value_width;
}

}  // namespace quavlet
