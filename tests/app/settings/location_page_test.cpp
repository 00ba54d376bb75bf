// The Location page and the Advanced page's Location and Weather (NWS) sections: the ZIP code as
// it is looked up, the lookup against a loopback service, the shared busy state, and the ranges
// the fields move stored values into.
#include <gtest/gtest.h>
#include <httplib.h>

#include "app/settings/section_window.h"
#include "src/app/settings/editor/zip_code.h"
#include "support/loopback_server.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::HandlerGate;
using halvoro::testing::LoopbackServer;
using halvoro::testing::SectionWindow;

TEST(NormalizeUsZip, KeepsTheFirstFiveAsciiDigits) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"11213", "11213"},
      {"11213-1234", "11213"},
      {"1 1 2 1 3", "11213"},
      {" zip: 02134 ", "02134"},
      {"1234", std::nullopt},
      {"", std::nullopt},
      {"١١٢١٣", std::nullopt},            // Arabic-Indic digits do not count
      {"１１２１３", std::nullopt},          // nor do full-width ones
      {"1１2１3 45", "12345"},             // only the ASCII ones, in order
      {"\xff\xfe" "11213", "11213"},       // bad bytes are dropped like any other character
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_us_zip(text), expected) << text;
}

// A loopback ZIP service that holds its answer until the test lets it go.
struct ZipService {
  ZipService() {
    server.server().Get("/us/11213", [hold = gate.waiter()](const httplib::Request&, httplib::Response& res) {
      hold();
      res.set_content(R"({"places":[{"place name":"Brooklyn","state abbreviation":"NY",)"
                      R"("latitude":"40.6709","longitude":"-73.9430"}]})",
                      "application/json");
    });
    server.server().Get("/us/00000", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("{}", "application/json");
    });
    server.start();
    saved = zip_lookup_settings();
    zip_lookup_settings().base_url = server.base_url();
  }
  ~ZipService() { zip_lookup_settings() = saved; }

  net::ZipLookupSettings saved;
  LoopbackServer server;
  HandlerGate gate;
};

SectionWindow location_page() {
  return SectionWindow([](OwnerCenterEnv& env) {
    PageEnv page = env.page();
    location_weather_section(page);
  });
}

TEST(LocationPage, LookupKeepsTheZipItAskedForAndDisablesBothButtonsMeanwhile) {
  ZipService service;
  // The page and the Advanced section side by side share one lookup.
  SectionWindow w([](OwnerCenterEnv& env) {
    PageEnv page = env.page();
    location_weather_section(page);
    location_settings_section(env);
  });
  w.editor.draft.location.zip_code = "11213-1234";
  w.editor.draft.location.elevation_meters = 55;
  w.editor.timezone_text = "America/New_York";
  ASSERT_TRUE(w.h.click("find_location"));
  w.h.frame();
  EXPECT_TRUE(w.editor.zip_busy);
  EXPECT_EQ(w.editor.zip_status, std::optional<std::string>("Looking up ZIP..."));
  EXPECT_EQ(w.h.find("find_location")->label, "Looking up...");
  EXPECT_FALSE(w.h.find("find_location")->enabled);
  EXPECT_EQ(w.h.find("lookup")->label, "Lookup");
  EXPECT_FALSE(w.h.find("lookup")->enabled);
  // The field stays editable; the answer still names the ZIP that was asked for.
  w.editor.draft.location.zip_code = "99";
  service.gate.open();
  ASSERT_TRUE(w.frames_until([&] { return !w.editor.zip_busy; }));
  const auto& location = w.editor.draft.location;
  EXPECT_EQ(location.zip_code, "11213");
  EXPECT_EQ(location.name, "Brooklyn, NY 11213");
  EXPECT_DOUBLE_EQ(location.latitude, 40.6709);
  EXPECT_DOUBLE_EQ(location.longitude, -73.943);
  EXPECT_DOUBLE_EQ(location.elevation_meters, 55);
  EXPECT_EQ(w.editor.timezone_text, "America/New_York");
  EXPECT_EQ(w.editor.zip_status, std::optional<std::string>("Updated location from ZIP 11213"));
  EXPECT_FALSE(w.editor.zip_rx);
  w.h.frame();
  EXPECT_TRUE(w.h.find("find_location")->enabled);
  EXPECT_EQ(w.h.registry().by_label("Updated location from ZIP 11213") != nullptr, true);
}

TEST(LocationPage, UnknownZipAndTextsWithoutFiveDigits) {
  ZipService service;
  {
  SectionWindow w = location_page();
  const std::string name = w.editor.draft.location.name;
  w.editor.draft.location.zip_code = "00000";
  w.h.click("find_location");
  ASSERT_TRUE(w.frames_until([&] { return !w.editor.zip_busy; }));
  EXPECT_EQ(w.editor.zip_status,
            std::optional<std::string>("ZIP lookup failed: " + service.server.base_url() + "/us/00000: status code 404"));
  EXPECT_EQ(w.editor.draft.location.name, name);

  // Neither button asks anything for a text without five ASCII digits; each says so in its words.
  w.editor.draft.location.zip_code = "1234";
  w.h.click("find_location");
  EXPECT_EQ(w.editor.zip_status, std::optional<std::string>("Enter a valid 5-digit US ZIP code."));
  EXPECT_FALSE(w.editor.zip_busy);
  EXPECT_FALSE(w.editor.zip_rx);
  }
  SectionWindow advanced([](OwnerCenterEnv& env) { location_settings_section(env); });
  advanced.editor.draft.location.zip_code = "1234";
  advanced.h.click("lookup");
  EXPECT_EQ(advanced.editor.zip_status, std::optional<std::string>("Enter a 5-digit US ZIP (e.g. 11213)"));
  EXPECT_FALSE(advanced.editor.zip_rx);
}

TEST(LocationPage, ADisconnectedLookupIsReported) {
  SectionWindow w = location_page();
  auto [tx, rx] = one_shot<std::expected<ZipLookupResult, std::string>>();
  w.editor.zip_rx.emplace(std::move(rx));
  w.editor.zip_busy = true;
  { auto gone = std::move(tx); }
  w.h.frame();
  EXPECT_EQ(w.editor.zip_status, std::optional<std::string>("ZIP lookup failed: disconnected"));
  EXPECT_FALSE(w.editor.zip_busy);
}

TEST(LocationPage, WeatherFieldsShowOnlyWhileEnabledAndShowValuesInTheirRangesWithoutWritingThem) {
  auto config = config::AppConfig::defaults();
  config.weather.enabled = false;
  config.weather.refresh_minutes = 1;
  config.weather.max_periods = 30;
  config.location.latitude = 123;
  SectionWindow w([](OwnerCenterEnv& env) {
    PageEnv page = env.page();
    location_weather_section(page);
  }, config);
  EXPECT_EQ(w.h.find("refresh_minutes"), nullptr);
  EXPECT_EQ(w.editor.draft.weather.refresh_minutes, 1u);
  EXPECT_EQ(w.editor.draft.weather.max_periods, 30u);
  w.editor.draft.weather.enabled = true;
  w.editor.draft.weather.user_agent = "Board (set contact here)";
  w.h.frame();
  EXPECT_EQ(w.h.find("refresh_minutes")->value, "5");
  EXPECT_EQ(w.h.find("max_periods")->value, "20");
  EXPECT_EQ(w.editor.draft.weather.refresh_minutes, 1u);  // valid, and nobody changed it
  EXPECT_EQ(w.editor.draft.weather.max_periods, 30u);
  EXPECT_TRUE(w.h.has_label("Weather requires operator contact information in Advanced settings."));
  EXPECT_TRUE(w.editor.draft.weather.enabled);
  EXPECT_DOUBLE_EQ(w.editor.draft.location.latitude, 123);  // the page's coordinates have no range
}

TEST(LocationSections, RangesOfTheirOwn) {

  // The Advanced sections have ranges of their own.
  auto wide = config::AppConfig::defaults();
  wide.location.latitude = 123;
  wide.location.longitude = -200;
  wide.location.elevation_meters = 10000;
  wide.weather.refresh_minutes = 3;
  wide.weather.enabled = true;
  wide.weather.user_agent = "Board (set contact here)";
  SectionWindow a([](OwnerCenterEnv& env) {
    location_settings_section(env);
    weather_settings_section(env);
  }, wide);
  // Shown at the ends of the ranges; the draft keeps what is stored (validation names it).
  EXPECT_EQ(a.h.find("latitude")->value, "90.0000");
  EXPECT_EQ(a.h.find("longitude")->value, "-180.0000");
  EXPECT_EQ(a.h.find("elevation")->value, "9000");
  EXPECT_DOUBLE_EQ(a.editor.draft.location.latitude, 123);
  EXPECT_DOUBLE_EQ(a.editor.draft.location.longitude, -200);
  EXPECT_DOUBLE_EQ(a.editor.draft.location.elevation_meters, 10000);
  EXPECT_EQ(a.editor.draft.weather.refresh_minutes, 3u);
  a.editor.draft.weather.refresh_minutes = 0;
  a.h.frame();
  EXPECT_EQ(a.h.find("refresh_minutes")->value, "1");
  EXPECT_EQ(a.editor.draft.weather.refresh_minutes, 0u);
  EXPECT_FALSE(a.h.has_label("Weather requires operator contact information in Advanced settings."));
}

}  // namespace
}  // namespace halvoro::app::settings
