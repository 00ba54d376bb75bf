/*
 * Writes floating-point values as TOML or JSON text with the fewest digits that read back to the
 * same value. `shortest_decimal` splits a number into sign, digits and exponent, and `positional`
 * or `scientific` lays them out again. Callers must deal with NaN and infinity first, since the
 * split relies on finding an exponent.
 */
#include "src/config/float_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace halvoro::config {
namespace {

// The shortest significant digits of a finite value and the decimal exponent of the first one:
// value = 0.d1d2d3... * 10^(exponent + 1).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Stays generic because shortest digits depend on the type: 0.1f gives "1" with exponent -1, but
// widened to double it would give 10000000149011612.
template <typename F>
Decimal shortest_decimal(F value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // 64 bytes hold any shortest scientific form of a double; to_chars cannot fail here.
  (void)ec;
  std::string_view text(buf, static_cast<size_t>(end - buf));
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  size_t e_pos = text.find('e');
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') d.digits.push_back(c);
  }
  std::string_view exp = text.substr(e_pos + 1);
  bool exp_negative = exp.front() == '-';
  exp.remove_prefix(1);  // to_chars always writes the exponent's sign
  int magnitude = 0;
  std::from_chars(exp.data(), exp.data() + exp.size(), magnitude);
  d.exponent = exp_negative ? -magnitude : magnitude;
  return d;
}

std::string positional(const Decimal& d) {
  std::string out;
  if (d.negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  // With digits "125", exponent -3 gives point -2 and "0.00125", while exponent 1 gives point 2
  // and "12.5".
  const int point = d.exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += d.digits;
  } else if (point >= n) {
    out += d.digits;
    out.append(static_cast<size_t>(point - n), '0');
    // The trailing ".0" keeps a whole number a TOML float instead of an integer; 1500 becomes
    // "1500.0" and zero "0.0".
    out += ".0";
  } else {
    out.append(d.digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(point));
  }
  return out;
}

std::string scientific(const Decimal& d) {
  std::string out;
  if (d.negative) out.push_back('-');
  out.push_back(d.digits.front());
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  out.push_back('e');
  out.push_back(d.exponent < 0 ? '-' : '+');
  out += std::to_string(std::abs(d.exponent));
  return out;
}

template <typename F>
std::string toml_float(F value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return positional(shortest_decimal(value));
}

}  // namespace

std::string format_toml_float(double value) { return toml_float(value); }
std::string format_toml_float(float value) { return toml_float(value); }

std::string format_json_number(double value) {
  // JSON has no literal for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  Decimal d = shortest_decimal(value);
  // Both bounds are inclusive: 0.00001 and 1e15 are written out in full, while 0.000001 becomes
  // "1e-6" and 1e16 "1e+16".
  if (d.exponent >= -5 && d.exponent <= 15) return positional(d);
  return scientific(d);
}

}  // namespace halvoro::config
