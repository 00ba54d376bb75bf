// The Owner Center in a real window with the board's own fonts, on the smallest and the largest
// screen a shul has: every page, an open drop-down list, the wizard's five steps and the System
// Status window. On each the save bar's buttons lie inside the screen and every recorded text reads
// at 4.5:1 or more. Screenshots are kept under the build directory's artifacts/ for a person to look
// at.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/halvoro_app.h"
#include "src/app/settings/kit/registry.h"
#include "support/temp_dir.h"
#include "support/test_window.h"
#include "tests/e2e/app_harness.h"

namespace halvoro::e2e::owner_center_screens {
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
  // The open list's current option and what the list shows of itself; READY TO START and the
  // fill under it.
  std::optional<kit::WidgetRect> current_option, list_area, ready;
  std::optional<kit::Rgb> ready_back;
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
    for (const auto& w : registry().widgets()) {
      if (w.kind == kit::WidgetKind::option && w.selected) s.current_option = w.rect;
      if (w.label == "READY TO START") {
        s.ready = w.rect;
        s.ready_back = w.back_color;
      }
    }
    for (ImGuiWindow* w : GImGui->Windows)
      if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active && !(w->Flags & ImGuiWindowFlags_Tooltip))
        s.list_area = kit::WidgetRect{w->InnerClipRect.Min.x, w->InnerClipRect.Min.y, w->InnerClipRect.Max.x,
                                      w->InnerClipRect.Max.y};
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
                   },
                   [step](const kit::WidgetRegistry&) {
                     if (step != 4) return;
                     // The ready check stands at the end of the review: scrolled into view.
                     for (ImGuiWindow* w : GImGui->Windows)
                       if ((w->Flags & ImGuiWindowFlags_ChildWindow) &&
                           std::string_view(w->Name).find("wizard_step") != std::string_view::npos)
                         ImGui::SetScrollY(w, w->ScrollMax.y);
                   }});
  out.push_back({"system_status", [](app::HalvoroApp& a, const kit::WidgetRegistry&) {
                   a.editor().settings_open = false;
                   a.status_open = true;
                 }});
  return out;
}

// Columns of the rectangle (clipped to `within`) whose pixels are nearly all gold: the bar that
// marks the current option, as the screen shows it.
int gold_columns(const shell::Image& image, const kit::WidgetRect& r, const kit::WidgetRect& within) {
  const int x0 = static_cast<int>(std::max(r.x0, within.x0)), x1 = static_cast<int>(std::min(r.x1, within.x1));
  const int y0 = static_cast<int>(std::max(r.y0, within.y0)) + 1, y1 = static_cast<int>(std::min(r.y1, within.y1)) - 1;
  const auto gold = kit::palette::GOLD;
  int columns = 0;
  for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
    int hits = 0, all = 0;
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
      const auto p = image.pixel(x, y);
      ++all;
      hits += std::abs(p[0] - gold.r) <= 12 && std::abs(p[1] - gold.g) <= 12 && std::abs(p[2] - gold.b) <= 12;
    }
    if (all > 0 && hits * 10 >= all * 9) ++columns;
  }
  return columns;
}

// The contrast of a text as drawn: of its strongest ink (the 95th percentile of the pixels that
// differ from the fill, so one stray pixel does not decide) against the fill.
double drawn_contrast(const shell::Image& image, const kit::WidgetRect& r, kit::Rgb back) {
  std::vector<double> ink;
  for (int y = std::max(0, static_cast<int>(r.y0)); y < std::min(image.height, static_cast<int>(r.y1)); ++y)
    for (int x = std::max(0, static_cast<int>(r.x0)); x < std::min(image.width, static_cast<int>(r.x1)); ++x) {
      const auto p = image.pixel(x, y);
      const double c = kit::contrast_ratio(kit::Rgb{p[0], p[1], p[2]}, back);
      if (c > 1.3) ink.push_back(c);
    }
  if (ink.empty()) return 1.0;
  std::sort(ink.begin(), ink.end());
  return ink[ink.size() * 95 / 100];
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
  // The open list marks its current option with a gold bar inside what it shows.
  const Seen& list = seen["open_list"];
  ASSERT_TRUE(list.current_option && list.list_area && shots.contains("open_list"));
  EXPECT_GE(gold_columns(shots.at("open_list"), *list.current_option, *list.list_area), 3);
  // READY TO START reads at 4.5:1 or more as its antialiased strokes are drawn.
  const Seen& finish = seen["wizard_step_5"];
  ASSERT_TRUE(finish.ready && finish.ready_back && shots.contains("wizard_step_5"));
  const double ready = drawn_contrast(shots.at("wizard_step_5"), *finish.ready, *finish.ready_back);
  EXPECT_GE(ready, 4.5) << "READY TO START as drawn";
  RecordProperty("ready_to_start_contrast", std::to_string(ready));
  EXPECT_FALSE(seen["issues"].list_open);
  EXPECT_TRUE(seen["issues"].settings_open);
}

INSTANTIATE_TEST_SUITE_P(Screens, OwnerCenterOnScreen,
                         ::testing::Values(std::pair{1024, 600}, std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
}  // namespace halvoro::e2e::owner_center_screens
