/*
 * Checks the text written for floating-point numbers in TOML and JSON. TOML output stays
 * positional and spells out nan and inf, while JSON turns these into null and uses exponents for
 * very large or small values. Single-precision values have their own TOML digits, and the last
 * test parses the output back to the same value.
 */
#include "src/config/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace halvoro::config {
namespace {

struct FloatCase {
  const char* name;
  double f64;                // written as a double-precision field
  const char* toml;          // format_toml_float(double)
  const char* json;          // format_json_number(double)
};

TEST(FloatFormat, DoublePrecisionInTomlAndJson) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FloatCase cases[] = {
      {"whole", 22.0, "22.0", "22.0"},
      {"zero", 0.0, "0.0", "0.0"},
      {"negative zero", -0.0, "-0.0", "-0.0"},
      {"latitude", 40.7128, "40.7128", "40.7128"},
      {"west longitude", -74.006, "-74.006", "-74.006"},
      {"sum off by one ulp", 0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {"1e23 is not 9.999e22", 1e23, "100000000000000000000000.0", "1e+23"},
      {"nan", nan, "nan", "null"},
      {"negative nan drops its sign", -nan, "nan", "null"},
      {"inf", inf, "inf", "null"},
      {"-inf", -inf, "-inf", "null"},
      // JSON switches to an exponent outside first-digit exponents -5..15.
      {"1e-5 stays positional", 0.00001, "0.00001", "0.00001"},
      {"1.5e-6", 0.0000015, "0.0000015", "1.5e-6"},
      {"1.5e-7", 1.5e-7, "0.00000015", "1.5e-7"},
      {"1e15 stays positional", 1e15, "1000000000000000.0", "1000000000000000.0"},
      {"1e16", 1e16, "10000000000000000.0", "1e+16"},
      {"1.25e16", -1.25e16, "-12500000000000000.0", "-1.25e+16"},
      {"fraction above 1e15", 1234567890123456.7, "1234567890123456.8", "1234567890123456.8"},
      {"smallest subnormal", 5e-324, nullptr, "5e-324"},
      {"largest", std::numeric_limits<double>::max(), nullptr, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two extreme values have TOML texts of over 300 characters, so their rows hold null and
    // the texts are built after the loop.
    if (c.toml != nullptr) {
      EXPECT_EQ(format_toml_float(c.f64), c.toml);
    }
    EXPECT_EQ(format_json_number(c.f64), c.json);
  }
  // The 5 stands in the 324th decimal place, after 323 zeros. The largest double has 309 digits
  // before the point: 17 significant ones and 292 zeros.
  EXPECT_EQ(format_toml_float(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(format_toml_float(std::numeric_limits<double>::max()),
            "17976931348623157" + std::string(292, '0') + ".0");
}

TEST(FloatFormat, SinglePrecisionUsesItsOwnShortestDigits) {
  struct Case {
    float f32;
    const char* toml;
    const char* json_widened;  // the exact single-precision value carried as a double
  };
  const Case cases[] = {
      {0.86f, "0.86", "0.8600000143051147"},
      {0.35f, "0.35", "0.3499999940395355"},
      {0.5f, "0.5", "0.5"},
      {22.0f, "22.0", "22.0"},
      {2.0f, "2.0", "2.0"},
      {1e-6f, "0.000001", "9.999999974752427e-7"},
      {1e30f, "1000000000000000000000000000000.0", "1.0000000150474662e+30"},
      {-0.0f, "-0.0", "-0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "nan", "null"},
      {std::numeric_limits<float>::infinity(), "inf", "null"},
      {-std::numeric_limits<float>::infinity(), "-inf", "null"},
  };
  // The float overload writes 0.86f as 0.86. Widened to double, the same value needs
  // 0.8600000143051147, because the shortest digits must now tell it apart from neighbouring
  // doubles.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    EXPECT_EQ(format_toml_float(c.f32), c.toml);
    EXPECT_EQ(format_json_number(static_cast<double>(c.f32)), c.json_widened);
  }
}

TEST(FloatFormat, WrittenDigitsReadBackToTheSameValue) {
  // Positional digits of awkward values parse back bit for bit, in both precisions.
  const double doubles[] = {0.1, 1.0 / 3.0, 123456.789e-300, 9007199254740993.0, 2.5e-310, 6.02214076e23};
  for (double d : doubles) {
    EXPECT_EQ(std::strtod(format_toml_float(d).c_str(), nullptr), d) << d;
    EXPECT_EQ(std::strtod(format_json_number(d).c_str(), nullptr), d) << d;
  }
  // 16777217 does not fit a float and is already rounded to 16777216 here, so the test compares
  // against the stored value.
  const float floats[] = {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, 16777217.0f};
  for (float f : floats) {
    // Reading with strtof matters: "0.1" parsed as a double would not equal 0.1f.
    EXPECT_EQ(std::strtof(format_toml_float(f).c_str(), nullptr), f) << f;
  }
}

}  // namespace
}  // namespace halvoro::config
