// The real(w,d) output field: a 64-bit real in scientific form with one digit
// before the point and d after it, rounded to nearest with ties to even on the
// exact binary value, right-aligned in w columns; one at a time, or the run of
// fields of a whole data record at once.
#pragma once

#include <span>
#include <string>

namespace quavlet {

// Writes exactly w characters. Requires 0 <= d <= 17.
void render_real(char* out, double value, int w, int d);
std::string render_real(double value, int w, int d);

// The fields of a data record: electrode positions in real(15,7), then the
// value and its standard deviation in real(14,5).
inline constexpr int position_width = 15;
inline constexpr int position_digits = 7;
inline constexpr int value_width = 14;
inline constexpr int value_digits = 5;

// A data record's fields in one step: positions.size() fields real(15,7),
// then value and sd in real(14,5), the same characters as render_real gives
// field by field. Returns the end of the last field, and writes nothing
// beyond it. Two or four positions (the records the program writes) take
// the fast way; any other number is written field by field.
char* render_data_fields(char* out, std::span<const double> positions, double value, double sd);

// A source record's positions: positions.size() fields real(15,7). Returns
// the end of the last field, and writes nothing beyond it.
char* render_positions(char* out, std::span<const double> positions);

}  // namespace quavlet
