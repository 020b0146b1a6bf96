// Reading one number from its text: the forms a value of an observation file
// or a command-line argument may take.
#pragma once

#include <cstdint>
#include <string_view>

namespace quavlet {

// An optional sign and decimal digits, within the signed 32-bit range. The
// whole token must be the number; false leaves value as it was.
bool parse_integer(std::string_view token, std::int32_t& value);

// An optional sign; digits with at most one decimal point (at least one
// digit); an optional exponent: a letter E, D or Q (either case) and an
// optionally signed integer, or a sign and digits straight after the mantissa
// (1.5-3). The result is the correctly rounded double. A value too large for a
// 64-bit real is refused; one too small rounds to the nearest real (down to a
// signed zero). The whole token must be the number; false leaves value as it
// was.
bool parse_real(std::string_view token, double& value);

// number_scan.hpp reads the same forms in place.

}  // namespace quavlet
