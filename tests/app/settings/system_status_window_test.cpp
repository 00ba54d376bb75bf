// The System Status window's title row names the product, its version and the system the board
// runs on, as that system names itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/settings/harness.h"
#include "src/app/settings/system_status_window.h"
#include "src/ui/kit/fonts.h"

namespace halvoro::app {
namespace {

TEST(SystemStatusWindow, TheTitleRowNamesTheSystemTheBoardRunsOn) {
  // The kernel's own name for itself, read where it keeps it.
  std::string ostype;
  std::getline(std::ifstream("/proc/sys/kernel/ostype"), ostype);
  ASSERT_FALSE(ostype.empty());

  const auto config = config::AppConfig::defaults();
  data::DisplayData display;
  display.civil_date_text = "December 16, 2026";
  ui::kit::FontBook fonts;
  halvoro::testing::SettingsHarness h;
  bool open = true, refresh = false;
  h.set_draw([&] {
    const StatusInputs in{config, display, data::WeatherState{data::WeatherStatus::ok}, 0, std::nullopt,
                          std::chrono::sys_days{}};
    system_status_panel(fonts, in, open, refresh);
  });
  h.frames(2);
  const auto labels = h.registry().labels();
  const auto at = [&](const std::string& text) { return std::find(labels.begin(), labels.end(), text) - labels.begin(); };
  ASSERT_LT(at("Halvoro"), static_cast<long>(labels.size()));
  EXPECT_EQ(at("v0.7.2"), at("Halvoro") + 1);
  EXPECT_EQ(at(ostype), at("Halvoro") + 2) << "the platform follows the version";
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "iOS"), 0);
}

}  // namespace
}  // namespace halvoro::app
