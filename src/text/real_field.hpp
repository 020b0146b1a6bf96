// The real(w,d) output field: a 64-bit real in scientific form with one digit
// before the point and d after it, rounded to nearest with ties to even on the
// exact binary value, right-aligned in w columns.
#pragma once

#include <string>

namespace quavlet {

// Writes exactly w characters. Requires 0 <= d <= 17.
void render_real(char* out, double value, int w, int d);
std::string render_real(double value, int w, int d);

}  // namespace quavlet
