// The Owner Center on a 1024 x 600 screen of its own, driven through the X server by pointer
// events as a finger makes them (a press, ten moves 30 ms apart, a release): swipes that start on
// Appearance's scroll speed slider and on a Tefillos minute field scroll the page and change
// nothing, the Weekly content page is only looked at, and a horizontal drag on the slider is the
// one deliberate edit. After SAVE & APPLY, config.toml differs from what it was by that edit alone.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/shell/shell.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/halvoro_app.h"
#include "src/app/settings/kit/registry.h"
#include "src/config/readers/document_readers.h"
#include "support/temp_dir.h"
#include "tests/e2e/app_harness.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::owner_center_touch {
namespace {

namespace fs = std::filesystem;
namespace kit = app::settings::kit;

constexpr int WIDTH = 1024, HEIGHT = 600;
constexpr int MOVES = 10;
constexpr double MOVE_GAP_SECONDS = 0.030;
// Each wait of the script, in seconds of the input clock. Only a stuck run is ended: on two cores
// shared with as many busy programs again, a sanitizer build's few frames can take a minute.
constexpr double WAIT_SECONDS = 180;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ImGuiWindow* page_area() {
  for (ImGuiWindow* w : GImGui->Windows)
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) && std::string_view(w->Name).find("page_area") != std::string_view::npos)
      return w;
  return nullptr;
}

// What the run saw.
struct Seen {
  std::vector<std::string> failures;  // a step that never came about
  struct Swipe {
    std::string on;
    float scrolled = 0;
    bool draft_unchanged = false;
    std::string value_before, value_after;
  };
  std::vector<Swipe> swipes;
  bool weekly_left_draft_alone = false;
  float speed_before = 0, speed_after = 0;
  bool saved = false;
};

// A script of steps, each run every frame until it says it is done; a step that takes longer than
// WAIT_SECONDS ends the run with a failure.
class FingerOnScreen final : public AppHarness {
 public:
  FingerOnScreen(shell::Context& ctx, config::AppConfig config, std::string path,
                 std::map<std::string, shell::Image>& shots, Seen& seen)
      : AppHarness(ctx, std::move(config), std::move(path), shots), seen_(seen) {
    script();
  }

 private:
  using Step = std::function<bool(shell::Context&)>;

  bool step(shell::Context& ctx) override {
    ctx.request_repaint_after(0.01);  // frames keep coming while the script waits for the screen
    if (next_ >= steps_.size()) return false;
    if (!step_started_) {
      step_started_ = ctx.time();
      frames_in_step_ = 0;
    }
    ++frames_in_step_;
    if (steps_[next_].second(ctx)) {
      ++next_;
      step_started_.reset();
    } else if (ctx.time() - *step_started_ > WAIT_SECONDS) {
      seen_.failures.push_back("timed out: " + steps_[next_].first + " (" + std::to_string(frames_in_step_) +
                               " frames in " + std::to_string(static_cast<int>(WAIT_SECONDS)) + " s)");
      next_ = steps_.size();
    }
    return next_ < steps_.size();
  }

  void add(std::string name, Step s) { steps_.emplace_back(std::move(name), std::move(s)); }

  const kit::WidgetRecord* shown(std::string_view path) const {
    const auto* w = registry().find(path);
    return w != nullptr && w->visible ? w : nullptr;
  }
  int sx(float x) const { return origin_x_ + static_cast<int>(x); }
  int sy(float y) const { return origin_y_ + static_cast<int>(y); }

  // A press, ten moves MOVE_GAP_SECONDS apart and a release, from the centre of `path` by (dx, dy).
  void gesture(const std::string& name, std::string path, float dx, float dy, std::function<void()> before = {},
               std::function<void()> after = {}) {
    struct State {
      float x = 0, y = 0;
      int moved = 0;
      double last = 0;
      int frames_after = 0;
    };
    auto state = std::make_shared<State>();
    add(name + ": press", [=, this](shell::Context& ctx) {
      const auto* w = shown(path);
      if (w == nullptr) return false;
      state->x = w->rect.x0 + std::min(24.0f, w->rect.width() / 2);
      state->y = w->rect.center_y();
      if (before) before();
      pointer_.move(sx(state->x), sy(state->y));
      pointer_.button(true);
      state->last = ctx.time();
      return true;
    });
    add(name + ": moves", [=, this](shell::Context& ctx) {
      if (ctx.time() - state->last < MOVE_GAP_SECONDS) return false;
      ++state->moved;
      const float t = static_cast<float>(state->moved) / MOVES;
      pointer_.move(sx(state->x + dx * t), sy(state->y + dy * t));
      state->last = ctx.time();
      return state->moved == MOVES;
    });
    add(name + ": release", [=, this](shell::Context& ctx) {
      if (ctx.time() - state->last < MOVE_GAP_SECONDS) return false;
      pointer_.button(false);
      return true;
    });
    // The release and what it did reach the frame a few frames later.
    add(name + ": settle", [=](shell::Context&) {
      if (++state->frames_after < 8) return false;
      if (after) after();
      return true;
    });
  }

  // A tap on `path`, done once `done` holds.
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

  void swipe_scrolls(const std::string& on, float dy) {
    auto scroll = std::make_shared<float>(0);
    auto draft = std::make_shared<std::string>();
    auto value = std::make_shared<std::string>();
    gesture(
        "swipe on " + on, on, 6, dy,
        [=, this] {
          *scroll = page_area() ? page_area()->Scroll.y : 0;
          *draft = app::baseline_toml_of(app().editor().draft);
          *value = registry().find(on)->value;
        },
        [=, this] {
          Seen::Swipe s;
          s.on = on;
          s.scrolled = (page_area() ? page_area()->Scroll.y : 0) - *scroll;
          s.draft_unchanged = app::baseline_toml_of(app().editor().draft) == *draft;
          s.value_before = *value;
          const auto* w = registry().find(on);
          s.value_after = w ? w->value : "(gone)";
          seen_.swipes.push_back(s);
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
    add("Owner Center open", [this](shell::Context&) { return shown("page_bar/Appearance") != nullptr; });
    tap("page_bar/Appearance", [this] { return app().editor().page == 5 && shown("scroll_speed") != nullptr; });
    swipe_scrolls("scroll_speed", -100);
    // The one deliberate edit: a horizontal drag on the slider.
    gesture(
        "drag on scroll_speed", "scroll_speed", 80, 3,
        [this] { seen_.speed_before = app().editor().draft.ui.scroll_speed_multiplier; },
        [this] { seen_.speed_after = app().editor().draft.ui.scroll_speed_multiplier; });
    auto draft = std::make_shared<std::string>();
    add("remember the draft", [=, this](shell::Context&) {
      *draft = app::baseline_toml_of(app().editor().draft);
      return true;
    });
    tap("page_bar/Weekly content", [this] { return app().editor().page == 3; });
    auto frames = std::make_shared<int>(0);
    add("look at Weekly content", [=, this](shell::Context&) {
      if (++*frames < 10) return false;
      seen_.weekly_left_draft_alone = app::baseline_toml_of(app().editor().draft) == *draft;
      return true;
    });
    tap("page_bar/Tefillos", [this] { return app().editor().page == 1; });
    swipe_scrolls("Shacharis/entry/0/clock/minute", -100);
    tap("SAVE & APPLY", [this] { return !app().editor().settings_open; });
    add("saved", [this](shell::Context&) {
      seen_.saved = true;
      return true;
    });
  }

  Seen& seen_;
  XPointer pointer_;
  int origin_x_ = 0, origin_y_ = 0;
  std::vector<std::pair<std::string, Step>> steps_;
  std::size_t next_ = 0;
  std::optional<double> step_started_;
  int frames_in_step_ = 0;
};

TEST(OwnerCenterTouchOnScreen, SwipesScrollAndSaveWritesOnlyTheDeliberateEdit) {
  OwnScreen screen(WIDTH, HEIGHT);
  ASSERT_FALSE(screen.name().empty()) << screen.error();
  const halvoro::testing::ScopedEnv display("DISPLAY", screen.name().c_str());
  ScreenSession session;
  ASSERT_TRUE(session.open());

  halvoro::testing::TempDir tmp;
  const fs::path path = tmp / "config.toml";
  auto config = config::AppConfig::defaults();
  config.onboarding_completed = true;
  config.weather.enabled = false;  // nothing leaves the machine
  config.content.mispalelim_he.clear();
  config.ui.scroll_speed_multiplier = 0.5f;
  ASSERT_TRUE(config.save(path));
  const std::string before = read_file(path);
  auto original = config::parse_app_config(std::string_view(before));
  ASSERT_TRUE(original.has_value());

  std::map<std::string, shell::Image> shots;
  Seen seen;
  shell::Options options;
  options.title = "Halvoro owner center touch";
  options.width = WIDTH;
  options.height = HEIGHT;
  options.vsync = false;
  options.max_frames = 20000;  // a stuck run still ends
  auto result = shell::run(options, [&](shell::Context& ctx) {
    return std::make_unique<FingerOnScreen>(ctx, *original, path.string(), shots, seen);
  });
  ASSERT_TRUE(result.has_value()) << result.error();

  for (const auto& f : seen.failures) ADD_FAILURE() << f;
  ASSERT_EQ(seen.swipes.size(), 2u);
  for (const auto& s : seen.swipes) {
    SCOPED_TRACE(s.on);
    EXPECT_NEAR(s.scrolled, 100, 4);
    EXPECT_TRUE(s.draft_unchanged);
    EXPECT_EQ(s.value_after, s.value_before);
  }
  EXPECT_TRUE(seen.weekly_left_draft_alone);
  EXPECT_GT(seen.speed_after, seen.speed_before + 0.2f);
  ASSERT_TRUE(seen.saved);

  const std::string after = read_file(path);
  auto saved = config::parse_app_config(std::string_view(after));
  ASSERT_TRUE(saved.has_value());
  auto expected = *original;
  expected.ui.scroll_speed_multiplier = seen.speed_after;
  EXPECT_EQ(*saved, expected);
  EXPECT_NE(after.find("mispalelim_he = []"), std::string::npos) << after;
}

}  // namespace
}  // namespace halvoro::e2e::owner_center_touch
