// The Owner Center in a real window with the board's own fonts, on the smallest and the largest
// screen a shul has: every page, an open drop-down list, the wizard's five steps and the System
// Status window. On each the save bar's buttons lie inside the screen and every recorded text reads
// at 4.5:1 or more. Screenshots are kept under the build directory's artifacts/ for a person to look
// at.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "src/app/editor_state.h"
#include "src/app/halvoro_app.h"
#include "src/app/settings/kit/registry.h"
#include "support/temp_dir.h"
#include "support/test_window.h"
#include "tests/e2e/app_harness.h"

namespace halvoro::e2e {
namespace {

namespace fs = std::filesystem;
namespace kit = app::settings::kit;

struct View {
  std::string name;
  std::function<void(app::HalvoroApp&, const kit::WidgetRegistry&)> show;  // set up, then wait to settle
  std::function<void(const kit::WidgetRegistry&)> then = {};               // once the view has settled
};

// What one view showed: its texts that do not read and whether the save bar was on screen.
struct Seen {
  std::vector<std::string> unreadable;
  bool save_bar_on_screen = true;
  bool settings_open = false;
  bool list_open = false;
};

class Screens final : public AppHarness {
 public:
  Screens(shell::Context& ctx, config::AppConfig config, std::string path, std::vector<View> views,
          std::map<std::string, shell::Image>& shots, std::map<std::string, Seen>& seen)
      : AppHarness(ctx, std::move(config), std::move(path), shots), views_(std::move(views)), seen_(seen) {}

 private:
  bool step(shell::Context& ctx) override {
    if (next_ >= views_.size()) return false;
    const View& v = views_[next_];
    if (frame_ == 0) v.show(app(), registry());
    if (frame_ == 15 && v.then) v.then(registry());
    if (++frame_ < 40) return true;  // fonts baked, lists sized, layout settled
    Seen s;
    const auto rect = ctx.content_rect();
    for (const auto& w : registry().widgets()) {
      if (w.enabled && w.text_color && w.back_color && !(w.label.empty() && w.value.empty()) &&
          kit::contrast_ratio(*w.text_color, *w.back_color) < 4.5)
        s.unreadable.push_back(w.path);
      if (w.window == "Owner Center" &&
          (w.label == "SAVE & APPLY" || w.label == "CLOSE WITHOUT SAVING" || w.label == "RESET CHANGES"))
        s.save_bar_on_screen = s.save_bar_on_screen && w.visible && w.rect.x0 >= rect.min.x &&
                               w.rect.y0 >= rect.min.y && w.rect.x1 <= rect.max.x && w.rect.y1 <= rect.max.y;
    }
    s.settings_open = app().editor().settings_open;
    s.list_open = std::any_of(registry().widgets().begin(), registry().widgets().end(),
                              [](const kit::WidgetRecord& w) { return w.kind == kit::WidgetKind::option; });
    seen_[v.name] = s;
    ctx.request_screenshot(v.name);
    frame_ = 0;
    ++next_;
    return true;
  }

  std::vector<View> views_;
  std::map<std::string, Seen>& seen_;
  std::size_t next_ = 0;
  int frame_ = 0;
};

std::vector<View> views() {
  std::vector<View> out;
  static constexpr const char* PAGES[] = {"home",       "tefillos", "shiurim", "weekly_content", "donations",
                                          "appearance", "location", "remote",  "advanced"};
  for (std::uint8_t page = 0; page < 9; ++page)
    out.push_back({std::string("page_") + PAGES[page], [page](app::HalvoroApp& a, const kit::WidgetRegistry&) {
                     a.editor().settings_open = true;
                     a.editor().wizard_mode = false;
                     a.editor().page = page;
                   }});
  out.push_back({"open_list", [](app::HalvoroApp& a, const kit::WidgetRegistry&) { a.editor().page = 1; },
                 [](const kit::WidgetRegistry& r) {
                   if (const auto* face = r.find("Shacharis/entry/0/clock/hour"))
                     shell::inject::click({face->rect.center_x(), face->rect.center_y()});
                 }});
  out.push_back({"issues", [](app::HalvoroApp& a, const kit::WidgetRegistry&) {
                   shell::inject::key_tap(shell::Key::escape);  // closes the list, not the window
                   a.editor().page = 6;
                   a.editor().timezone_text = "Not/A_Zone";
                   a.editor().status_message = "Failed to save: could not write the file";
                 }});
  for (std::uint8_t step = 0; step < 5; ++step)
    out.push_back({"wizard_step_" + std::to_string(step + 1), [step](app::HalvoroApp& a, const kit::WidgetRegistry&) {
                     a.editor().status_message.reset();
                     a.editor().timezone_text.clear();
                     a.editor().wizard_mode = true;
                     a.editor().wizard_step = step;
                   }});
  out.push_back({"system_status", [](app::HalvoroApp& a, const kit::WidgetRegistry&) {
                   a.editor().settings_open = false;
                   a.status_open = true;
                 }});
  return out;
}

class OwnerCenterOnScreen : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(OwnerCenterOnScreen, EveryViewReadsAndKeepsTheSaveBarOnScreen) {
  const auto [width, height] = GetParam();
  halvoro::testing::TempDir tmp;
  const fs::path path = tmp / "config.toml";
  auto config = config::AppConfig::defaults();
  config.onboarding_completed = true;
  config.weather.enabled = false;  // nothing leaves the machine
  ASSERT_TRUE(config.save(path));

  const auto all = views();
  std::map<std::string, shell::Image> shots;
  std::map<std::string, Seen> seen;
  const auto window = halvoro::testing::test_window("Halvoro owner center", width, height, 2000);
  auto result = shell::run(window, [&](shell::Context& ctx) {
    return std::make_unique<Screens>(ctx, config, path.string(), all, shots, seen);
  });
  ASSERT_TRUE(result.has_value()) << result.error();

  keep_screenshots(shots, "owner_center_" + std::to_string(width) + "x" + std::to_string(height) + "_");
  ASSERT_EQ(seen.size(), all.size());
  for (const auto& v : all) {
    const Seen& s = seen[v.name];
    for (const auto& path : s.unreadable) ADD_FAILURE() << v.name << ": " << path << " does not read";
    if (v.name.starts_with("page_")) {
      EXPECT_TRUE(s.save_bar_on_screen) << v.name;
    }
  }
  // Escape with the list open closed the list and kept the window.
  EXPECT_TRUE(seen["open_list"].list_open);
  EXPECT_FALSE(seen["issues"].list_open);
  EXPECT_TRUE(seen["issues"].settings_open);
}

INSTANTIATE_TEST_SUITE_P(Screens, OwnerCenterOnScreen,
                         ::testing::Values(std::pair{1024, 600}, std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
}  // namespace halvoro::e2e
