// Write, read, write: the TOML form in both layouts and the JSON value give back an equal
// configuration and the same bytes, over configurations drawn with a fixed seed from awkward texts
// and whole number ranges. Also the bundled config.toml, which must stay the writer's output.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/config/app_config.h"
#include "src/config/json_text.h"
#include "src/config/json_writer.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"
#include "support/temp_dir.h"

namespace halvoro::config {
namespace {

// Pieces that stress the string forms: quotes and runs of them, backslashes, line ends, control
// characters, TOML punctuation, Hebrew with a final letter, direction marks, astral characters.
const std::vector<std::string>& pieces() {
  // Pieces are picked by index modulo the list's size, so adding, removing or reordering one
  // changes the configurations drawn after it. The NUL needs std::string(1, '\0'): the literal
  // "\0" would convert to an empty string.
  static const std::vector<std::string> p = {
      "",     " ",    "a",    "Z9",   "\"",   "'",     "''",   "'''",    "\"\"",   "\"\"\"\"", "\\",  "\\n",
      "\n",   "\r",   "\r\n", "\t",   "\b",   "\f",    "\x01", "\x1f",   "\x7f",   std::string(1, '\0'),
      "#",    "=",    "[",    "]]",   "{",    "}",     ",",    ".",      "${x}",   "שלום", "ם",    "\xe2\x80\x8f",
      "😀",   "\xc2\xa0", "06:30", "true", "1e5", "inf", "nan",
  };
  return p;
}

// Every draw advances the one rng_, so the order of calls is part of the test data: one more draw
// anywhere shifts everything after it. The standard fixes mt19937_64's output, and the draws use
// plain modulo instead of the library's distributions, whose results may differ between
// implementations.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::string text() {
    std::string out;
    const int n = below(7);
    // Joining pieces makes sequences the list does not hold itself: "''" followed by "'" gives
    // three quotes in a row, "\r" followed by "\n" a line end.
    for (int i = 0; i < n; ++i) out += pieces()[below(static_cast<int>(pieces().size()))];
    return out;
  }
  // A present but empty text can be drawn too, and it differs from an absent one, so both forms
  // must keep the two apart.
  std::optional<std::string> optional_text() { return coin() ? std::optional(text()) : std::nullopt; }
  std::vector<std::string> texts() {
    std::vector<std::string> out(below(4));
    for (auto& t : out) t = text();
    return out;
  }
  bool coin() { return rng_() & 1; }
  // Gives 0 to n - 1, so below(4) is 0, 1, 2 or 3. n must be positive: zero would divide by zero.
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  std::uint64_t u64() {
    // The maximum, 18446744073709551615, lies above the largest signed 64-bit integer, so the
    // forms must carry the full unsigned range.
    switch (below(4)) {
      case 0: return 0;
      case 1: return std::numeric_limits<std::uint64_t>::max();
      case 2: return rng_() % 1000;
      default: return rng_();
    }
  }
  std::int64_t i64() {
    switch (below(4)) {
      case 0: return std::numeric_limits<std::int64_t>::min();
      case 1: return std::numeric_limits<std::int64_t>::max();
      // The remainder 0 to 199 becomes -100 to 99. The cast comes before the subtraction, which
      // would otherwise wrap around in unsigned arithmetic.
      case 2: return static_cast<std::int64_t>(rng_() % 200) - 100;
      default: return static_cast<std::int64_t>(rng_());
    }
  }
  // Finite values only: the JSON value carries a non-finite float as null, which reads back as an
  // error (the TOML form of those is checked on its own below).
  double f64() {
    // Draws 3 and 4 both reach the default, so two in five values come from random bits. Case 2
    // runs from -100 to 149.875 (1999 / 8 - 100) in steps of 0.125, which binary holds exactly.
    switch (below(5)) {
      // -0.0 equals 0.0 under ==, so a sign lost in reading would pass an equality check; the
      // comparison of bytes can still show it.
      case 0: return -0.0;
      case 1: return std::numeric_limits<double>::denorm_min();
      case 2: return static_cast<double>(below(2000)) / 8 - 100;
      default:
        while (true) {
          // Patterns with all exponent bits set are infinities or NaNs, about one in 2048 for a
          // double, so a redraw is rare.
          double d = std::bit_cast<double>(rng_());
          if (std::isfinite(d)) return d;
        }
    }
  }
  float f32() {
    switch (below(5)) {
      // 0.86 has no exact binary form, so the text must carry enough digits to lead back to the
      // same float.
      case 0: return 0.86f;
      case 1: return std::numeric_limits<float>::max();
      case 2: return -std::numeric_limits<float>::denorm_min();
      default:
        while (true) {
          float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
          if (std::isfinite(f)) return f;
        }
    }
  }
  template <ConfigEnum E>
  E pick() {
    // Relies on E's values running from 0 without gaps, as many as the canonical list has entries.
    // An enum numbered otherwise would yield values that name no enumerator.
    return static_cast<E>(below(static_cast<int>(EnumInfo<E>::canonical.size())));
  }

  PaymentAccountConfig account() { return {coin(), text(), text(), text(), optional_text()}; }

  // Fills the fields without regard to validation: a latitude may be 1e300. That is why the round
  // trip reads with parse_app_config and not with from_validated_toml. The braced lists are
  // positional, so a field added at the end of such a struct gets its default here and goes
  // untested until a draw is added for it.
  AppConfig config() {
    AppConfig c;
    c.config_revision = u64();
    c.onboarding_completed = coin();
    c.window_title = text();
    c.fullscreen = coin();
    c.sample_mode = coin();
    c.external_display.mode = pick<ExternalDisplayMode>();
    c.ticker_text = text();
    c.timezone = optional_text();
    c.location = {text(), text(), f64(), f64(), f64(), coin()};
    c.zmanim = {i64(), i64(), i64(), i64(), i64()};
    c.services.shacharis = texts();
    c.services.mincha = texts();
    c.services.maariv = texts();
    c.services.rules.resize(below(4));
    for (ServiceRule& r : c.services.rules) {
      // Narrowing keeps the low 32 bits, so the 64-bit maximum becomes the 32-bit one. The days
      // start empty and are filled below.
      r = {coin(), pick<ServiceKind>(), pick<ScheduleAnchor>(), i64(), pick<ScheduleRounding>(),
           static_cast<std::uint32_t>(u64()), {}};
      r.days.resize(below(4));
      // Days are drawn independently, so they may repeat and come in any order.
      for (ScheduleDay& d : r.days) d = pick<ScheduleDay>();
    }
    c.classes.items.resize(below(4));
    for (ClassItem& item : c.classes.items) item = {text(), text()};
    c.ui = {pick<DisplayLanguage>(), pick<ThemePreset>(), {pick<FontPreset>(), text()}, f32()};
    c.overrides = {coin(), text()};
    c.datasets = {coin(), text(), coin(), text()};
    c.weather = {coin(), u64(), text(), u64()};
    c.branding = {optional_text(), f32(), optional_text(), f32(), f32(), pick<LogoPosition>()};
    c.payments.enabled = coin();
    c.payments.replace = pick<PaymentReplacePanel>();
    c.payments.rotation_seconds = u64();
    c.payments.gateway_enabled = coin();
    c.payments.gateway_base_url = text();
    c.payments.board_id = text();
    c.payments.campaign_id = text();
    c.payments.track_impressions = coin();
    c.payments.zelle = account();
    c.payments.cash_app = account();
    c.payments.venmo = account();
    c.payments.paypal = account();
    c.payments.custom = account();
    c.remote_management = {coin(), text(), text(), text(), text(), u64(), u64(), static_cast<std::uint8_t>(u64())};
    c.alerts = {coin(), u64(), f32(), coin(), u64()};
    c.experimental = {coin(),
                      pick<WebEmbedPreset>(),
                      text(),
                      pick<WebEmbedKind>(),
                      coin(),
                      coin(),
                      pick<WebEmbedReplacePanel>(),
                      static_cast<std::uint32_t>(u64()),
                      static_cast<std::uint32_t>(u64()),
                      static_cast<std::uint8_t>(u64()),
                      u64(),
                      u64()};
    c.content = {text(), text(), text(), text(), text(), text(), text(), text(), coin(), coin(), coin(), texts(), text()};
    return c;
  }

 private:
  std::mt19937_64 rng_;
};

std::string toml_of(const AppConfig& c, TomlLayout layout) {
  Result<std::string> text = write_app_config_toml(c, layout);
  // ASSERT macros return without a value and so cannot be used in a function that returns a
  // string. The failure is recorded here and the caller goes on with an empty text.
  if (!text) ADD_FAILURE() << text.error().to_string();
  return text.value_or("");
}

TEST(ConfigRoundTrip, WriteReadWriteGivesTheSameBytes) {
  Generator gen(0x4861766f726f);
  // One generator serves the whole loop, so configuration 57 can be drawn again only after the 57
  // before it.
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE("configuration " + std::to_string(i));
    const AppConfig c = gen.config();
    for (TomlLayout layout : {TomlLayout::pretty, TomlLayout::compact}) {
      const std::string first = toml_of(c, layout);
      TomlResult<AppConfig> back = parse_app_config(first);
      // Must end the test on failure, since the next lines dereference the result. The document is
      // printed because the seed alone does not show which text broke.
      ASSERT_TRUE(back) << back.error().text() << "\n" << first;
      EXPECT_TRUE(*back == c) << first;
      EXPECT_EQ(toml_of(*back, layout), first);
    }

    Result<nlohmann::json> value = write_app_config_json(c);
    ASSERT_TRUE(value) << value.error().to_string();
    const std::string json_text = write_json_text(*value);
    // Goes through the text instead of handing the value straight to the reader, so that string
    // escapes and the digits of numbers are tested as well.
    JsonResult<AppConfig> from_json = read_app_config_json(nlohmann::json::parse(json_text));
    ASSERT_TRUE(from_json) << from_json.error().message << "\n" << json_text;
    EXPECT_TRUE(*from_json == c) << json_text;
    EXPECT_EQ(write_json_text(write_app_config_json(*from_json).value()), json_text);
  }
}

// A NaN is unequal to itself, so comparing whole configurations would fail even after a perfect
// round trip. The bytes are compared instead, with a few fields checked one by one; for the
// longitude and the scroll speed the bytes are the only check.
TEST(ConfigRoundTrip, NonFiniteFloatsSurviveTheTomlForm) {
  AppConfig c;
  c.location.latitude = std::numeric_limits<double>::infinity();
  c.location.longitude = -std::numeric_limits<double>::infinity();
  c.location.elevation_meters = std::numeric_limits<double>::quiet_NaN();
  c.ui.scroll_speed_multiplier = -std::numeric_limits<float>::quiet_NaN();
  c.branding.logo_height = -std::numeric_limits<float>::infinity();
  for (TomlLayout layout : {TomlLayout::pretty, TomlLayout::compact}) {
    const std::string first = toml_of(c, layout);
    TomlResult<AppConfig> back = parse_app_config(first);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(toml_of(*back, layout), first);
    EXPECT_EQ(back->location.latitude, c.location.latitude);
    EXPECT_TRUE(std::isnan(back->location.elevation_meters));
    EXPECT_EQ(back->branding.logo_height, c.branding.logo_height);
  }
}

TEST(BundledConfig, IsThePrettyDocumentOfTheDefaults) {
  const std::string bundled =
      halvoro::testing::read_file(std::filesystem::path(HALVORO_SOURCE_DIR) / "assets" / "config.toml");
  // Byte for byte, so a changed default or a changed writer layout also needs a new
  // assets/config.toml.
  EXPECT_EQ(bundled, toml_of(AppConfig::defaults(), TomlLayout::pretty));
  // This path validates too, which shows that the shipped defaults pass their own checks.
  Result<AppConfig> loaded = AppConfig::from_validated_toml(bundled);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_EQ(*loaded, AppConfig::defaults());
  // The comparison above only ties the file to the defaults; this pins the default itself.
  EXPECT_FALSE(loaded->onboarding_completed);
}

}  // namespace
}  // namespace halvoro::config
