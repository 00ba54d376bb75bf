// The settings windows on a 1024 x 600 screen of their own, driven through the X server as a finger
// drives them, and read back from the screen: a tap into a text field of the wizard and of the
// Owner Center draws an outline around that field that stands out at 3:1 or more from what was
// there before, and a quick flick over slow frames (the press and its first moves reach the board
// in one frame, the last moves come with the release) moves the page as far as the finger went.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/kit/registry.h"
#include "support/temp_dir.h"
#include "tests/e2e/app_harness.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::settings_focus_flick {
namespace {

namespace fs = std::filesystem;
namespace kit = app::settings::kit;
using namespace std::chrono_literals;

constexpr int WIDTH = 1024, HEIGHT = 600;
// Each wait of the script, in seconds of the input clock. Only a stuck run is ended: on two cores
// shared with as many busy programs again, a sanitizer build's few frames can take a minute.
constexpr double WAIT_SECONDS = 180;
// The flick: 100 pixels up in ten moves over four frames made slow on purpose.
constexpr float FLICK_STEP = 10;
constexpr auto SLOW_FRAME = 50ms;
constexpr int MOVES_PER_FRAME[] = {3, 3, 3, 1};  // the first with the press, the last with the release

// The pixels 2 px outside a field's rectangle, where its focus outline runs (corners left out).
std::vector<std::pair<int, int>> ring_pixels(const kit::WidgetRect& r) {
  std::vector<std::pair<int, int>> out;
  const int x0 = static_cast<int>(r.x0), y0 = static_cast<int>(r.y0);
  const int x1 = static_cast<int>(r.x1), y1 = static_cast<int>(r.y1);
  for (int x = x0 + 4; x < x1 - 4; ++x) {
    out.emplace_back(x, y0 - 2);
    out.emplace_back(x, y1 + 1);
  }
  for (int y = y0 + 4; y < y1 - 4; ++y) {
    out.emplace_back(x0 - 2, y);
    out.emplace_back(x1 + 1, y);
  }
  return out;
}

kit::Rgb pixel(const shell::Image& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
}

// The colour most of `pixels` have.
kit::Rgb most_common(const shell::Image& image, const std::vector<std::pair<int, int>>& pixels) {
  std::map<std::tuple<int, int, int>, int> counts;
  for (auto [x, y] : pixels) {
    const kit::Rgb c = pixel(image, x, y);
    ++counts[{c.r, c.g, c.b}];
  }
  const auto best = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const auto [r, g, b] = best->first;
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// What the run saw.
struct Seen {
  std::vector<std::string> failures;  // a step that never came about
  struct Focus {
    std::string where, field;
    double changed_share = 0;  // of the ring's pixels
    double contrast = 0;       // the ring's colour after the tap against before
    bool field_has_focus = false;
  };
  std::vector<Focus> focus;
  bool press_came_with_moves = false;
  bool release_came_with_moves = false;
  float room = 0, scrolled = 0;
};

class FingerOnScreen final : public AppHarness {
 public:
  FingerOnScreen(shell::Context& ctx, config::AppConfig config, std::string path,
                 std::map<std::string, shell::Image>& shots, Seen& seen)
      : AppHarness(ctx, std::move(config), std::move(path), shots), shots_(shots), seen_(seen) {
    script();
  }

 private:
  using Step = std::function<bool(shell::Context&)>;

  bool step(shell::Context& ctx) override {
    ctx.request_repaint_after(0.01);
    if (next_ >= steps_.size()) return false;
    if (!step_started_) step_started_ = ctx.time();
    if (steps_[next_].second(ctx)) {
      ++next_;
      step_started_.reset();
    } else if (ctx.time() - *step_started_ > WAIT_SECONDS) {
      seen_.failures.push_back("timed out: " + steps_[next_].first);
      next_ = steps_.size();
    }
    return next_ < steps_.size();
  }

  void add(std::string name, Step s) { steps_.emplace_back(std::move(name), std::move(s)); }
  void wait_frames(const std::string& name, int n) {
    auto frames = std::make_shared<int>(0);
    add(name, [=](shell::Context&) { return ++*frames >= n; });
  }

  const kit::WidgetRecord* shown(std::string_view path) const {
    const auto* w = registry().find(path);
    return w != nullptr && w->visible ? w : nullptr;
  }
  int sx(float x) const { return origin_x_ + static_cast<int>(x); }
  int sy(float y) const { return origin_y_ + static_cast<int>(y); }

  ImGuiWindow* page_area() const {
    for (ImGuiWindow* w : GImGui->Windows)
      if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->Active &&
          std::string_view(w->Name).find("page_area") != std::string_view::npos)
        return w;
    return nullptr;
  }

  void tap(const std::string& path, std::function<bool()> done) {
    auto pressed = std::make_shared<int>(0);
    add("tap " + path, [=, this](shell::Context&) {
      if (*pressed == 0) {
        const auto* w = shown(path);
        if (w == nullptr) return false;
        pointer_.move(sx(w->rect.center_x()), sy(w->rect.center_y()));
        pointer_.button(true);
        *pressed = 1;
        return false;
      }
      if ((*pressed)++ == 3) pointer_.button(false);
      return *pressed > 3 && done();
    });
  }

  // The first text field shown whole in the window, found once the view is up.
  std::optional<kit::WidgetRecord> first_text_field() const {
    for (const auto& w : registry().widgets())
      if (w.kind == kit::WidgetKind::text_field && w.visible && w.enabled && w.rect.width() > 60 && w.rect.y0 > 8 &&
          w.rect.y1 < HEIGHT - 8)
        return w;
    return std::nullopt;
  }

  // Hover a text field, read the screen, tap it, read the screen again.
  void tap_into_a_field(const std::string& where) {
    auto field = std::make_shared<kit::WidgetRecord>();
    auto before = std::make_shared<shell::Image>();
    auto frames = std::make_shared<int>(0);
    add(where + ": a text field shown", [=, this](shell::Context&) {
      const auto f = first_text_field();
      if (!f) return false;
      *field = *f;
      pointer_.move(sx(field->rect.x0 + 12), sy(field->rect.center_y()));
      return true;
    });
    wait_frames(where + ": hovered", 8);
    add(where + ": the screen before", [=, this](shell::Context&) {
      auto shot = capture_window_of(getpid());
      if (!shot) return false;
      *before = std::move(*shot);
      pointer_.button(true);
      return true;
    });
    add(where + ": tap", [=, this](shell::Context&) {
      if (++*frames == 3) pointer_.button(false);
      return *frames > 10;
    });
    add(where + ": the screen after", [=, this](shell::Context&) {
      auto after = capture_window_of(getpid());
      if (!after) return false;
      Seen::Focus f{where, field->path};
      const auto* now = registry().by_path(field->path);
      f.field_has_focus = now != nullptr && now->focus_outline.has_value();
      const auto ring = ring_pixels(field->rect);
      int changed = 0;
      for (auto [x, y] : ring) {
        const kit::Rgb a = pixel(*before, x, y), b = pixel(*after, x, y);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30) ++changed;
      }
      f.changed_share = ring.empty() ? 0 : static_cast<double>(changed) / ring.size();
      f.contrast = kit::contrast_ratio(most_common(*after, ring), most_common(*before, ring));
      seen_.focus.push_back(f);
      shots_[where + " before tap"] = *before;
      shots_[where + " after tap"] = std::move(*after);
      return true;
    });
  }

  // Ten moves over four slow frames: the press comes with the first three, the release with the
  // last one.
  void flick() {
    auto start = std::make_shared<ImVec2>();
    auto scroll = std::make_shared<float>(0);
    auto frame = std::make_shared<int>(0);
    auto moved = std::make_shared<int>(0);
    add("flick: the page at its top", [=, this](shell::Context&) {
      ImGuiWindow* area = page_area();
      if (area == nullptr || area->ScrollMax.y < 120) return false;
      ImGui::SetScrollY(area, 0);
      *start = ImVec2(area->InnerRect.Min.x + 40, area->InnerRect.Max.y - 30);
      return true;
    });
    wait_frames("flick: settled", 8);
    add("flick", [=, this](shell::Context& ctx) {
      ImGuiWindow* area = page_area();
      if (area == nullptr) return false;
      if (*frame > 0) {
        // What reached the board in the frame just drawn.
        bool press = false, release = false, move = false;
        for (const auto& e : ctx.events()) {
          if (const auto* b = std::get_if<shell::PointerButtonEvent>(&e)) (b->pressed ? press : release) = true;
          if (std::holds_alternative<shell::PointerMovedEvent>(e)) move = true;
        }
        if (press) seen_.press_came_with_moves = move;
        if (release) {
          seen_.release_came_with_moves = move;
          return true;
        }
      } else {
        *scroll = area->Scroll.y;
        seen_.room = area->ScrollMax.y - area->Scroll.y;
      }
      if (*frame < static_cast<int>(std::size(MOVES_PER_FRAME))) {
        if (*frame == 0) {
          pointer_.move(sx(start->x), sy(start->y));
          pointer_.button(true);
        }
        for (int i = 0; i < MOVES_PER_FRAME[*frame]; ++i) {
          ++*moved;
          pointer_.move(sx(start->x + 0.5f * *moved), sy(start->y - FLICK_STEP * *moved));
        }
        if (*frame + 1 == static_cast<int>(std::size(MOVES_PER_FRAME))) pointer_.button(false);
        ++*frame;
      }
      // A slow frame: whatever the finger does meanwhile reaches the next frame at once.
      std::this_thread::sleep_for(SLOW_FRAME);
      return false;
    });
    wait_frames("flick: settle", 8);
    add("flick: measured", [=, this](shell::Context&) {
      ImGuiWindow* area = page_area();
      if (area == nullptr) return false;
      seen_.scrolled = area->Scroll.y - *scroll;
      return true;
    });
  }

  void script() {
    add("window on screen", [this](shell::Context&) {
      ScreenArea area;
      if (!capture_window_of(getpid(), &area)) return false;
      origin_x_ = area.x;
      origin_y_ = area.y;
      return true;
    });
    // The wizard opens on a first start.
    tap("BEGIN SETUP", [this] { return app().editor().wizard_step == 1; });
    tap_into_a_field("wizard");
    tap("SET UP LATER", [this] { return !app().editor().settings_open; });
    // Five taps in the top-left corner open the Owner Center.
    for (int i = 0; i < 5; ++i) {
      auto frames = std::make_shared<int>(0);
      add("corner tap", [=, this](shell::Context&) {
        if (*frames == 0) {
          pointer_.move(sx(20), sy(20));
          pointer_.button(true);
        }
        if (*frames == 3) pointer_.button(false);
        return ++*frames > 6;
      });
    }
    tap("page_bar/Location", [this] { return app().editor().settings_open && app().editor().page == 6; });
    tap_into_a_field("owner center");
    tap("page_bar/Tefillos", [this] { return app().editor().page == 1; });
    flick();
  }

  std::map<std::string, shell::Image>& shots_;
  Seen& seen_;
  XPointer pointer_;
  int origin_x_ = 0, origin_y_ = 0;
  std::vector<std::pair<std::string, Step>> steps_;
  std::size_t next_ = 0;
  std::optional<double> step_started_;
};

TEST(SettingsOnScreen, ATapOutlinesTheTextFieldAndAFlickOverSlowFramesFollowsTheFinger) {
  OwnScreen screen(WIDTH, HEIGHT);
  ASSERT_FALSE(screen.name().empty()) << screen.error();
  const halvoro::testing::ScopedEnv display("DISPLAY", screen.name().c_str());
  ScreenSession session;
  ASSERT_TRUE(session.open());

  halvoro::testing::TempDir tmp;
  const fs::path path = tmp / "config.toml";
  auto config = config::AppConfig::defaults();
  config.onboarding_completed = false;  // the wizard first
  config.weather.enabled = false;       // nothing leaves the machine
  ASSERT_TRUE(config.save(path));

  std::map<std::string, shell::Image> shots;
  Seen seen;
  shell::Options options;
  options.title = "Halvoro settings focus and flick";
  options.width = WIDTH;
  options.height = HEIGHT;
  options.vsync = false;
  options.max_frames = 20000;  // a stuck run still ends
  auto result = shell::run(options, [&](shell::Context& ctx) {
    return std::make_unique<FingerOnScreen>(ctx, config, path.string(), shots, seen);
  });
  ASSERT_TRUE(result.has_value()) << result.error();

  keep_screenshots(shots, "settings_focus_");
  for (const auto& f : seen.failures) ADD_FAILURE() << f;
  ASSERT_EQ(seen.focus.size(), 2u);
  for (const auto& f : seen.focus) {
    SCOPED_TRACE(f.where + " " + f.field);
    std::cerr << f.where << " " << f.field << ": " << f.changed_share * 100 << "% of the outline changed, contrast "
              << f.contrast << "\n";
    EXPECT_TRUE(f.field_has_focus);
    EXPECT_GE(f.changed_share, 0.9) << "the outline's pixels did not change";
    EXPECT_GE(f.contrast, 3.0);
  }
  EXPECT_TRUE(seen.press_came_with_moves) << "the press reached a frame of its own";
  EXPECT_TRUE(seen.release_came_with_moves);
  std::cerr << "the flick of 100 px scrolled " << seen.scrolled << " px\n";
  ASSERT_GE(seen.room, 100.0f);
  EXPECT_GE(seen.scrolled, 95.0f);
  EXPECT_LE(seen.scrolled, 100.5f);
}

}  // namespace
}  // namespace halvoro::e2e::settings_focus_flick
