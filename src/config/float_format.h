#pragma once
// Shortest round-trip spelling of floats for the written forms of the configuration.
//
// The digits always come from std::to_chars (shortest form for the value's own precision); only the
// layout differs between the TOML and the JSON text.

#include <string>

namespace halvoro::config {

// Positional notation, never an exponent; ".0" after whole numbers; "0.0", "-0.0", "inf", "-inf" and
// "nan" (sign dropped). The float overload uses the shortest digits of the single-precision value,
// so 0.86f gives "0.86".
std::string format_toml_float(double value);
std::string format_toml_float(float value);

// JSON number text of a double: positional with ".0" after whole numbers when the decimal exponent
// of the first significant digit lies in -5..15, else "d.ddde+X" / "de-X". Non-finite values have no
// JSON number and give "null".
std::string format_json_number(double value);

}  // namespace halvoro::config
