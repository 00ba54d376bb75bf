#include "src/app/halvoro_app.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <imgui_internal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cfloat>
#include <fstream>
#include <map>
#include <thread>

#include "lib/shell/fake_context.h"
#include "src/app/board/display_controls.h"
#include "src/app/frame_schedule.h"
#include "src/app/settings/system_status_window.h"
#include "src/base/log.h"
#include "src/config/storage.h"
#include "src/config/toml_writer.h"
#include "src/ui/kit/atlas_cache.h"
#include "support/temp_dir.h"

using namespace halvoro;
using namespace std::chrono;
using app::HalvoroApp;
using halvoro::testing::TempDir;

namespace {

// A Dear ImGui context without a GPU, the fake shell context and clocks the test moves.
class AppHarness {
 public:
  explicit AppHarness(config::AppConfig config, std::string path) {
    imgui_ = ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    ImGui::GetIO().IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    app::Clocks clocks;
    clocks.utc_now = [this] { return utc; };
    clocks.monotonic_now = [this] { return mono; };
    clocks.open_audio = nullptr;  // a silent board
    // An apply's and a reload's work done in place, so each frame sees its result at once.
    clocks.beside_frame = [](std::function<void()> task) { task(); };
    app = std::make_unique<HalvoroApp>(ctx, std::move(config), std::move(path), clocks);
    app->kit().fonts().use_fixed_advance(0.5f);
  }
  ~AppHarness() {
    app.reset();
    ImGui::DestroyContext(imgui_);
  }

  // One frame; the fake context's requests stay readable until the next one. `mouse` is what
  // Dear ImGui sees of the pointer (the shell feeds it from the same events).
  void frame(std::vector<shell::Event> input = {}, std::optional<ImVec2> mouse = std::nullopt, bool down = false) {
    if (started_) ctx.next_frame();
    started_ = true;
    ctx.frame_events = std::move(input);
    ImGui::GetIO().MousePos = mouse.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
    ImGui::GetIO().MouseDown[0] = down;
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    app->update(ctx);
    ImGui::Render();
  }

  shell::FakeContext ctx;
  data::Moment utc = data::Moment(sys_days(2026y / December / 16) + hours(15));
  app::HotReload::Clock::time_point mono{};
  std::unique_ptr<HalvoroApp> app;

 private:
  ImGuiContext* imgui_;
  bool started_ = false;
};

config::AppConfig board(bool sample = true) {
  auto c = config::AppConfig::defaults();
  c.sample_mode = sample;
  c.onboarding_completed = true;
  return c;
}

void write_config(const std::filesystem::path& path, const config::AppConfig& c,
                  std::filesystem::file_time_type when) {
  std::ofstream(path, std::ios::trunc) << *config::write_app_config_toml(c, config::TomlLayout::pretty);
  std::filesystem::last_write_time(path, when);
}

// A board on a config.toml written an hour ago, so that a file written now is a change to reload.
struct BoardOnFile {
  static std::string written(const std::filesystem::path& path, std::filesystem::file_time_type when) {
    write_config(path, board(), when);
    return path.string();
  }
  TempDir tmp;
  std::filesystem::path path = tmp / "config.toml";
  std::filesystem::file_time_type t0 = std::filesystem::file_time_type::clock::now() - hours(1);
  AppHarness h{board(), written(path, t0)};
};

}  // namespace

TEST(HalvoroAppFrame, DayDataOncePerWholeSecondAndAgainAfterAnApply) {
  TempDir tmp;
  AppHarness h(board(), (tmp / "config.toml").string());
  h.utc += milliseconds(200);
  h.frame();
  EXPECT_EQ(h.app->provider_calls(), 1u);
  ASSERT_TRUE(h.app->display());
  h.utc += milliseconds(700);  // still the same whole second
  h.frame();
  EXPECT_EQ(h.app->provider_calls(), 1u);
  h.utc += milliseconds(100);  // the next second begins
  h.frame();
  EXPECT_EQ(h.app->provider_calls(), 2u);
  h.app->apply_config(h.ctx, board());
  EXPECT_FALSE(h.app->display());
  h.frame();
  EXPECT_EQ(h.app->provider_calls(), 3u);
  // While the display controls show (ten seconds after the start or the last input) frames run
  // at the frame rate.
  h.frame();
  EXPECT_EQ(h.ctx.earliest_repaint(), std::optional<double>(0.016));
}

TEST(HalvoroAppFrame, ABoardWithNothingMovingWaitsForTheClocksNextSecond) {
  TempDir tmp;
  auto config = board();
  config.ticker_text.clear();
  AppHarness h(config, (tmp / "config.toml").string());
  h.utc += milliseconds(250);
  h.frame();
  h.mono += seconds(11);  // the display controls hide
  h.utc += milliseconds(100);
  h.frame();
  ASSERT_FALSE(h.app->controls_shown());
  const auto board = h.app->board_state().next_frame_in();
  const double clock = 0.65 + app::PAST_THE_SECOND;
  ASSERT_TRUE(h.ctx.earliest_repaint());
  EXPECT_NEAR(*h.ctx.earliest_repaint(), board ? std::max(std::min(*board, clock), app::FRAME_SECONDS) : clock, 1e-6);
  if (!board) {
    // The next second's frame shows the clock's new second.
    h.utc += milliseconds(652);
    h.frame();
    EXPECT_EQ(h.app->provider_calls(), 2u);
  }
}

TEST(HalvoroAppFrame, DayOffsetMovesTheMomentShown) {
  TempDir tmp;
  AppHarness h(board(false), (tmp / "config.toml").string());
  h.frame();
  const auto today = h.app->display()->civil_date_text;
  h.app->day_offset = 1;
  h.frame();
  EXPECT_NE(h.app->display()->civil_date_text, today);
}

TEST(HalvoroAppHotReload, ThrottledAppliedOnceWarnedOnceAndPausedWhileSettingsOpen) {
  BoardOnFile board_on_file;
  auto& [tmp, path, t0, h] = board_on_file;
  log::CaptureSink sink;

  auto english = board();
  english.ui.language = config::DisplayLanguage::english;
  write_config(path, english, t0 + seconds(10));
  h.mono += milliseconds(500);  // too soon after start-up
  h.frame();
  EXPECT_EQ(h.app->config().ui.language, config::DisplayLanguage::hebrew);
  h.mono += milliseconds(300);
  h.frame();
  EXPECT_EQ(h.app->config().ui.language, config::DisplayLanguage::english);
  EXPECT_EQ(h.app->editor().draft.ui.language, config::DisplayLanguage::english);  // a fresh editor

  // The same time again: nothing to do, even when the bytes changed behind it.
  write_config(path, board(), t0 + seconds(10));
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.language, config::DisplayLanguage::english);

  // A broken file with no good copy beside it: one warning, the applied configuration stays, and
  // no retry until it changes.
  std::filesystem::remove(tmp / "config.toml.last-good");
  std::ofstream(path, std::ios::trunc) << "[ui\n";
  std::filesystem::last_write_time(path, t0 + seconds(20));
  for (int i = 0; i < 3; ++i) {
    h.mono += seconds(1);
    h.frame();
  }
  std::vector<log::Event> warnings;
  for (const auto& e : sink.events())
    if (e.level == log::Level::Warn && e.target == "halvoro::app") warnings.push_back(e);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].message.starts_with("config hot-reload failed: ")) << warnings[0].message;
  EXPECT_EQ(h.app->config().ui.language, config::DisplayLanguage::english);

  // While the settings window is open the file is not looked at; once it closes it is.
  h.app->editor().settings_open = true;
  auto dark = board();
  dark.ui.theme = config::ThemePreset::classic_dark;
  write_config(path, dark, t0 + seconds(30));
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.theme, config::ThemePreset::heritage);
  h.app->editor().settings_open = false;
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.theme, config::ThemePreset::classic_dark);
}

// A file the loader cannot read (here: over its cap) is as unusable as one that does not parse:
// the reload applies the last good copy beside it.
// The file is read and decoded beside the frame: the check that starts the load returns nothing,
// the first check after the load ended returns its configuration. A load the board's own save
// overtook is dropped, and a file caught blank is looked at again.
TEST(HotReloadBesideTheFrame, TheLoadsResultComesToALaterCheck) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  const auto t0 = std::filesystem::file_time_type::clock::now() - hours(1);
  write_config(path, board(), t0);
  app::HotReload::Clock::time_point now{};
  app::HotReload reload(now, std::filesystem::last_write_time(path));
  std::vector<std::function<void()>> loads;
  const JobStarter queue = [&](std::function<void()> task) { loads.push_back(std::move(task)); };
  const auto run_loads = [&] {
    for (auto& load : std::exchange(loads, {})) load();
  };

  auto english = board();
  english.ui.language = config::DisplayLanguage::english;
  write_config(path, english, t0 + seconds(10));
  now += app::HOT_RELOAD_INTERVAL;
  EXPECT_FALSE(reload.check(path, now, queue));
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_FALSE(reload.check(path, now + seconds(5), queue)) << "still loading";
  EXPECT_EQ(loads.size(), 1u) << "one load at a time";
  run_loads();
  auto reloaded = reload.check(path, now, queue);
  ASSERT_TRUE(reloaded && *reloaded);
  EXPECT_EQ((*reloaded)->ui.language, config::DisplayLanguage::english);

  // The board writes the file itself while a load of an edit runs: the edit is not applied over it.
  write_config(path, board(), t0 + seconds(20));
  now += app::HOT_RELOAD_INTERVAL;
  EXPECT_FALSE(reload.check(path, now, queue));
  write_config(path, english, t0 + seconds(30));
  reload.note_saved(path);
  run_loads();
  now += app::HOT_RELOAD_INTERVAL;
  EXPECT_FALSE(reload.check(path, now, queue));
  EXPECT_TRUE(loads.empty()) << "the board's own write is not loaded";

  // Caught blank while written in place: looked at again at the next check, and loaded once filled.
  std::ofstream(path, std::ios::trunc).close();
  std::filesystem::last_write_time(path, t0 + seconds(40));
  now += app::HOT_RELOAD_INTERVAL;
  EXPECT_FALSE(reload.check(path, now, queue));
  run_loads();
  EXPECT_FALSE(reload.check(path, now, queue));
  write_config(path, board(), t0 + seconds(40));
  now += app::HOT_RELOAD_INTERVAL;
  EXPECT_FALSE(reload.check(path, now, queue));
  run_loads();
  reloaded = reload.check(path, now, queue);
  ASSERT_TRUE(reloaded && *reloaded);
  EXPECT_EQ((*reloaded)->ui.language, config::DisplayLanguage::hebrew);
}

TEST(HalvoroAppHotReload, AFileTooLargeToReadFallsBackToTheLastGoodCopy) {
  BoardOnFile board_on_file;
  auto& [tmp, path, t0, h] = board_on_file;
  auto english = board();
  english.ui.language = config::DisplayLanguage::english;
  write_config(tmp / "config.toml.last-good", english, t0);
  std::ofstream(path, std::ios::trunc) << std::string(config::MAX_CONFIG_FILE_BYTES + 1, '#');
  std::filesystem::last_write_time(path, t0 + seconds(10));

  log::CaptureSink sink;
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.language, config::DisplayLanguage::english);
  // What the log says at its usual level (the apply's own debug line aside).
  std::vector<log::Event> said;
  for (const auto& e : sink.events())
    if (e.level != log::Level::Debug && e.level != log::Level::Trace) said.push_back(e);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].level, log::Level::Error);
  EXPECT_NE(said[0].message.find("configuration file is too large"), std::string::npos) << said[0].message;
}

TEST(HalvoroAppHotReload, TheBoardsOwnSaveIsNotReloadedAndAnUnreadableTimeIsUnknown) {
  BoardOnFile board_on_file;
  auto& [tmp, path, t0, h] = board_on_file;
  h.app->editor().draft.ui.theme = config::ThemePreset::forest;

  // The board wrote the file and applies what it wrote: no second apply, the editor as asked.
  auto english = board();
  english.ui.language = config::DisplayLanguage::english;
  write_config(path, english, t0 + seconds(10));
  auto dark = english;
  dark.ui.theme = config::ThemePreset::classic_dark;  // tells an apply of the file from the helper's
  h.app->apply_saved_config(h.ctx, dark, false);
  EXPECT_EQ(h.app->editor().draft.ui.theme, config::ThemePreset::forest);
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.theme, config::ThemePreset::classic_dark);

  // The file's time cannot be read after the save: the first check that can read it reloads.
  std::filesystem::remove(path);
  h.app->apply_saved_config(h.ctx, dark, true);
  EXPECT_EQ(h.app->editor().draft.ui.theme, config::ThemePreset::classic_dark);
  write_config(path, english, t0 + seconds(10));
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.theme, config::ThemePreset::heritage);
}

TEST(HalvoroAppHotReload, AFileCaughtEmptyIsNotYetWritten) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  const auto t0 = std::filesystem::file_time_type::clock::now() - hours(1);
  auto english = board();
  english.ui.language = config::DisplayLanguage::english;
  write_config(path, english, t0);
  AppHarness h(english, path.string());
  log::CaptureSink sink;
  // Truncated by an editor that writes in place: neither the defaults nor a warning.
  std::ofstream(path, std::ios::trunc).close();
  std::filesystem::last_write_time(path, t0 + seconds(10));
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config(), english);
  EXPECT_TRUE(sink.events().empty());
  // Filled in under the same time: looked at again, and applied.
  auto dark = english;
  dark.ui.theme = config::ThemePreset::classic_dark;
  write_config(path, dark, t0 + seconds(10));
  h.mono += seconds(1);
  h.frame();
  EXPECT_EQ(h.app->config().ui.theme, config::ThemePreset::classic_dark);
}

TEST(HalvoroAppHotReload, ANewFontTakesEffectForTheNextFrames) {
  BoardOnFile board_on_file;
  auto& [tmp, path, t0, h] = board_on_file;
  h.app->kit().fonts().use_fixed_advance(0);  // the real fonts
  // Which font draws a Latin letter, told apart by its advance.
  const auto advance = [&] {
    return h.app->kit().fonts().resolve(ui::kit::FontId::proportional(20)).advance(U'W');
  };
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i) {
      h.mono += milliseconds(400);
      h.frame();
      h.ctx.run_font_rebuilds(*ImGui::GetIO().Fonts);
    }
  };
  settle();
  const float noto = advance();
  ASSERT_GT(noto, 0);

  auto david = board();
  david.ui.font.preset = config::FontPreset::david_libre;
  write_config(path, david, t0 + seconds(10));
  settle();
  ASSERT_EQ(h.app->config().ui.font.preset, config::FontPreset::david_libre);
  EXPECT_NE(advance(), noto);
}

// A start finds the atlas the last one kept (read while its window opened): the board asks for
// its bake before the first frame, and the bake takes what was read, rasterising nothing.
TEST(HalvoroAppFonts, TheAtlasKeptByTheLastStartIsBakedBeforeTheFirstFrame) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  write_config(path, board(), std::filesystem::file_time_type::clock::now() - hours(1));
  const auto cache = app::atlas_cache_path(path.string());
  ASSERT_TRUE(cache);
  {
    AppHarness last(board(), path.string());
    last.app->kit().fonts().use_fixed_advance(0);  // the real fonts
    for (int i = 0; i < 3; ++i) {
      last.frame();
      last.ctx.run_font_rebuilds(*ImGui::GetIO().Fonts);
    }
    ASSERT_EQ(last.app->kit().fonts().atlases_rasterised(), 1u);
    ASSERT_TRUE(std::filesystem::exists(*cache));
  }
  const auto start = [&](bool with_file) {
    auto h = std::make_unique<AppHarness>(board(), path.string());
    h->app->kit().fonts().use_fixed_advance(0);
    h->app->take_read_atlas(h->ctx, with_file ? ui::kit::read_atlas_cache(*cache) : nullptr);
    return h;
  };
  {
    auto h = start(true);
    ASSERT_EQ(h->ctx.font_rebuilds.size(), 1u) << "asked for before the first frame";
    h->ctx.run_font_rebuilds(*ImGui::GetIO().Fonts);
    EXPECT_EQ(h->app->kit().fonts().atlases_rasterised(), 0u);
    h->frame();
    EXPECT_FALSE(h->app->kit().fonts().needs_rebuild()) << "the first frame has every font it draws";
    EXPECT_TRUE(h->ctx.font_rebuilds.empty());
  }
  // Nothing read: nothing asked for before the first frame, which then asks as before.
  auto h = start(false);
  EXPECT_TRUE(h->ctx.font_rebuilds.empty());
  h->frame();
  EXPECT_EQ(h->ctx.font_rebuilds.size(), 1u);
}

TEST(HalvoroAppSettings, FirstStartOpensTheWizardAndEscapeClosesIt) {
  TempDir tmp;
  auto c = board();
  c.onboarding_completed = false;
  AppHarness h(c, (tmp / "config.toml").string());
  EXPECT_TRUE(h.app->editor().settings_open);
  EXPECT_TRUE(h.app->editor().wizard_mode);
  h.frame();
  h.app->editor().status_message = "typed";
  h.frame({shell::KeyEvent{shell::Key::escape, true}});
  EXPECT_FALSE(h.app->editor().settings_open);
  EXPECT_FALSE(h.app->editor().status_message);
}

namespace {

shell::Event touch() { return shell::TouchEvent{0, 0, shell::TouchPhase::start, {600, 400}, 1.0f}; }
shell::Event tap_at(shell::Vec2 p, bool pressed) { return shell::PointerButtonEvent{p, shell::PointerButton::primary, pressed}; }

// Clicks at a point of the screen in three frames, as Dear ImGui needs: hover, press, release.
void click(AppHarness& h, ImVec2 at) {
  h.frame({}, at, false);
  h.frame({}, at, true);
  h.frame({}, at, false);
}

ImGuiWindow* controls_window() { return ImGui::FindWindowByName(app::DISPLAY_CONTROLS_WINDOW); }

}  // namespace

TEST(HalvoroAppInput, KeysStepTheTestDayUnlessATextFieldHasFocus) {
  TempDir tmp;
  AppHarness h(board(), (tmp / "config.toml").string());
  auto key = [](shell::Key k) { return shell::KeyEvent{k, true}; };
  h.frame({key(shell::Key::page_up)});
  h.frame({key(shell::Key::page_up)});
  EXPECT_EQ(h.app->day_offset, 2);
  h.frame({key(shell::Key::page_down)});
  EXPECT_EQ(h.app->day_offset, 1);
  h.app->time_override = data::LocalTime::hms(7, 0);
  h.frame({key(shell::Key::home)});
  EXPECT_EQ(h.app->day_offset, 0);
  EXPECT_TRUE(h.app->time_override);  // Home leaves the test time alone
  h.app->day_offset = std::numeric_limits<std::int32_t>::max();
  h.frame({key(shell::Key::page_up)});
  EXPECT_EQ(h.app->day_offset, std::numeric_limits<std::int32_t>::max());

  // A text field taking the keys (the frame before set it) keeps them.
  h.app->day_offset = 0;
  ImGui::GetCurrentContext()->WantTextInputNextFrame = 1;
  h.frame({key(shell::Key::page_up)});
  EXPECT_EQ(h.app->day_offset, 0);
}

TEST(HalvoroAppInput, SwipeAndShortcutAndCornerTaps) {
  TempDir tmp;
  AppHarness h(board(), (tmp / "config.toml").string());
  h.frame({tap_at({400, 100}, true)});
  h.frame({shell::PointerMovedEvent{{300, 110}}});
  h.frame({tap_at({300, 110}, false)});
  EXPECT_EQ(h.app->day_offset, 1);

  shell::Modifiers ctrl;
  ctrl.ctrl = true;
  h.frame({shell::KeyEvent{shell::Key::comma, true, false, ctrl}});
  EXPECT_TRUE(h.app->editor().settings_open);
  h.frame({shell::KeyEvent{shell::Key::f1, true}});
  EXPECT_FALSE(h.app->editor().settings_open);

  // Five taps in the corner open the settings window; a tap elsewhere does not break the count.
  for (int i = 0; i < 5; ++i) {
    if (i == 2) {
      h.frame({tap_at({600, 600}, true)});
      h.frame({tap_at({600, 600}, false)});
    }
    h.mono += milliseconds(300);
    h.frame({tap_at({20, 20}, true)});
    EXPECT_EQ(h.app->editor().settings_open, i == 4) << i;
    h.frame({tap_at({20, 20}, false)});
  }
  EXPECT_EQ(h.app->corner_taps(), 0);
  // The same five while the window is open close it again.
  for (int i = 0; i < 5; ++i) {
    h.mono += milliseconds(300);
    h.frame({tap_at({20, 20}, true)});
    h.frame({tap_at({20, 20}, false)});
  }
  EXPECT_FALSE(h.app->editor().settings_open);
}

TEST(HalvoroAppInput, ATouchShowsTheControlsUntilTenIdleSeconds) {
  TempDir tmp;
  AppHarness h(board(), (tmp / "config.toml").string());
  h.mono += seconds(11);  // long after start-up: hidden
  h.frame();
  EXPECT_FALSE(h.app->controls_shown());
  h.frame({touch()});
  EXPECT_TRUE(h.app->controls_shown());
  EXPECT_FALSE(h.app->controls_expanded);
  ASSERT_NE(controls_window(), nullptr);

  // MENU expands the panel; no click flag is set by it.
  h.frame();
  const ImGuiWindow* w = controls_window();
  EXPECT_NEAR(w->Pos.x + w->Size.x, 1280 - 12, 0.5);
  EXPECT_NEAR(w->Pos.y, 12, 0.5);
  click(h, ImVec2(w->Pos.x + w->Size.x / 2, w->Pos.y + w->Size.y / 2));
  EXPECT_TRUE(h.app->controls_expanded);
  EXPECT_EQ(h.app->day_offset, 0);
  EXPECT_FALSE(h.app->status_open);

  // "< DAY" is the second button of the row, after SETTINGS (82 wide) and the item spacing. The
  // window fits its new content over two frames; in the first it is hidden, so no button of the
  // panel lies under the finger where the collapsed window was (STATUS where MENU was).
  h.frame();
  EXPECT_TRUE(controls_window()->Hidden);
  h.frame();
  w = controls_window();
  EXPECT_FALSE(w->Hidden);
  EXPECT_NEAR(w->Pos.x + w->Size.x, 1280 - 12, 0.5);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float row_y = w->Pos.y + 4 + 19;
  click(h, ImVec2(w->Pos.x + 4 + 82 + spacing + 27, row_y));
  EXPECT_EQ(h.app->day_offset, -1);
  // STATUS, the fifth.
  click(h, ImVec2(w->Pos.x + 4 + 82 + 54 + 72 + 54 + 4 * spacing + 41, row_y));
  EXPECT_TRUE(h.app->status_open);
  // TODAY (reading RESET now) clears both test offsets.
  h.app->time_override = data::LocalTime::hms(7, 0);
  h.app->time_override_text = "07:00";
  click(h, ImVec2(w->Pos.x + 4 + 82 + 54 + 2 * spacing + 36, row_y));
  EXPECT_EQ(h.app->day_offset, 0);
  EXPECT_FALSE(h.app->time_override);
  EXPECT_EQ(h.app->time_override_text, "");

  // Ten whole seconds after the last activity (the touch; Dear ImGui's pointer here is no shell
  // event) the overlay hides and collapses.
  h.mono += milliseconds(9900);
  h.frame();
  EXPECT_TRUE(h.app->controls_shown());
  EXPECT_TRUE(h.app->controls_expanded);
  h.mono += milliseconds(100);
  h.frame();
  EXPECT_FALSE(h.app->controls_shown());
  EXPECT_FALSE(h.app->controls_expanded);

  // Never over the settings window.
  h.app->editor().settings_open = true;
  h.frame({touch()});
  EXPECT_FALSE(h.app->controls_shown());
}

TEST(HalvoroAppStatus, TheWindowShowsWhileOpenRefreshesAndItsCloseButtonClearsTheFlag) {
  TempDir tmp;
  AppHarness h(board(), (tmp / "config.toml").string());
  h.frame();
  EXPECT_EQ(ImGui::FindWindowByName(app::SYSTEM_STATUS_WINDOW), nullptr);
  h.app->status_open = true;
  h.frame();
  ImGuiWindow* w = ImGui::FindWindowByName(app::SYSTEM_STATUS_WINDOW);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Active);
  EXPECT_NEAR(w->Size.x, 560, 0.5);
  // The close button sits at the right end of the title bar.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float size = ImGui::GetFontSize();
  // "Refresh data sources" applies the same configuration again and leaves the editor alone.
  h.app->editor().draft.ui.theme = config::ThemePreset::forest;
  const ImGuiID refresh = ImHashStr("###Refresh data sources", 0, w->ID);
  std::optional<ImVec2> at;
  for (float y = w->Pos.y; y < w->Pos.y + w->Size.y && !at; y += 3) {
    h.frame({}, ImVec2(w->Pos.x + 30, y));
    if (ImGui::GetCurrentContext()->HoveredId == refresh) at = ImVec2(w->Pos.x + 30, y);
  }
  ASSERT_TRUE(at);
  const auto calls = h.app->provider_calls();
  h.frame({}, *at, true);
  h.frame({}, *at, false);  // the click: applied at the end of this frame
  EXPECT_EQ(h.app->provider_calls(), calls);
  EXPECT_FALSE(h.app->display());
  h.frame();
  EXPECT_EQ(h.app->provider_calls(), calls + 1);
  EXPECT_EQ(h.app->editor().draft.ui.theme, config::ThemePreset::forest);
  EXPECT_TRUE(h.app->status_open);

  click(h, ImVec2(w->Pos.x + w->Size.x - style.FramePadding.x - size / 2, w->Pos.y + style.FramePadding.y + size / 2));
  EXPECT_FALSE(h.app->status_open);
  h.frame();
  EXPECT_FALSE(ImGui::FindWindowByName(app::SYSTEM_STATUS_WINDOW)->Active);
}

TEST(HalvoroAppImpressions, OnePerRotationSlotAndAgainAfterTheFlagsReturn) {
  TempDir tmp;
  auto c = board();
  auto& p = c.payments;
  p.enabled = p.gateway_enabled = p.track_impressions = true;
  p.gateway_base_url = "https://gateway.example.org/";
  p.board_id = " main ";
  p.rotation_seconds = 10;
  p.zelle.enabled = p.cash_app.enabled = p.venmo.enabled = p.paypal.enabled = false;
  p.custom.enabled = true;
  p.custom.payment_url = "https://example.org/give";
  std::vector<std::pair<std::string, net::PaymentImpression>> sent;
  // The harness's set-up with a recorder of the reports.
  shell::FakeContext ctx;
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  ImGui::GetIO().IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, hgt = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &hgt);
  app::Clocks clocks;
  clocks.open_audio = nullptr;
  clocks.start_impression = [&](std::string url, net::PaymentImpression i) { sent.emplace_back(std::move(url), std::move(i)); };
  {
    HalvoroApp a(ctx, c, (tmp / "config.toml").string(), clocks);
    a.kit().fonts().use_fixed_advance(0.5f);
    auto frame = [&](double at) {
      ctx.next_frame();
      ctx.clock = at;
      ImGui::NewFrame();
      a.update(ctx);
      ImGui::Render();
      ctx.run_between_frames_tasks();
    };
    // The code is made off the main thread and uploaded between frames.
    for (int i = 0; i < 5000 && !a.textures()[6]; ++i) {
      frame(0);
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(a.textures()[6]);
    for (double t : {1.0, 2.0, 9.9, 10.0, 15.0, 20.5}) frame(t);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, "https://gateway.example.org/api/payments/impression");
    EXPECT_EQ(sent[0].second, (net::PaymentImpression{"main", "general", "custom", "board_panel", "0.7.2"}));
    EXPECT_EQ(a.last_impression_key(), " main :general:custom:2");

    auto off = c;
    off.payments.track_impressions = false;
    a.apply_config(ctx, off);
    frame(21);
    EXPECT_FALSE(a.last_impression_key());
    a.apply_config(ctx, c);
    for (int i = 0; i < 5000 && !a.textures()[6]; ++i) {
      frame(22);
      std::this_thread::sleep_for(10ms);
    }
    frame(22);
    EXPECT_EQ(sent.size(), 4u);  // the same slot once more, once its code is shown again
  }
  ImGui::DestroyContext(imgui);
}

TEST(HalvoroAppPictures, APictureServerThatNeverAnswersHoldsNothingUp) {
  // A server that takes connections and never answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/picture.png";

  TempDir tmp;
  const auto logo = shell::encode_png(shell::Image::filled(4, 4, {9, 9, 9, 255}));
  tmp.write("logo.png", std::string(logo->begin(), logo->end()));
  auto c = board();
  c.branding.background_image = silent;
  c.branding.logo_image = (tmp / "logo.png").string();
  AppHarness h(c, (tmp / "config.toml").string());
  // The first frame is the whole board, without the pictures.
  h.frame();
  EXPECT_TRUE(h.app->display());
  EXPECT_FALSE(h.app->textures()[app::BACKGROUND_TEXTURE]);
  EXPECT_TRUE(h.app->pictures_pending());
  // The logo comes in between frames when it is ready; the background is still on its way.
  for (int i = 0; i < 5000 && !h.app->textures()[app::LOGO_TEXTURE]; ++i) {
    std::this_thread::sleep_for(10ms);
    h.frame();
    h.ctx.run_between_frames_tasks();
  }
  EXPECT_TRUE(h.app->textures()[app::LOGO_TEXTURE]);
  EXPECT_FALSE(h.app->textures()[app::BACKGROUND_TEXTURE]);
  EXPECT_TRUE(h.app->pictures_pending());
  // A configuration applied meanwhile starts afresh: nothing of the old one is installed.
  h.app->apply_config(h.ctx, board());
  h.frame();
  h.ctx.run_between_frames_tasks();
  EXPECT_FALSE(h.app->pictures_pending());
  EXPECT_FALSE(h.app->textures()[app::LOGO_TEXTURE]);
  ::close(listener);
}

// An atlas put in between two frames moves nothing on the board at once only to move it back: an
// atlas that only adds a size moves no text at all; one of another font (by hot reload) lays the
// board out anew in the frame it is put in, and the frames after leave every text where it went.
class AtlasPutIn : public ::testing::TestWithParam<bool> {};

TEST_P(AtlasPutIn, MovesNothingThatTheNextFramesMoveBack) {
  const bool font_change = GetParam();
  BoardOnFile board_on_file;
  auto& [tmp, path, t0, h] = board_on_file;
  h.app->kit().fonts().use_fixed_advance(0);  // the real fonts
  h.ctx.frame_dt = 0;                         // nothing scrolls on its own
  // Every size the board draws baked, between frames as before the first is shown.
  for (int i = 0; i < 10 && (i < 2 || h.app->kit().fonts_need_rebuild() || !h.ctx.font_rebuilds.empty()); ++i) {
    h.frame();
    h.ctx.run_font_rebuilds(*ImGui::GetIO().Fonts);
  }
  ASSERT_FALSE(h.app->kit().fonts_need_rebuild());
  h.ctx.stats.rendered = 1;  // on the screen: the next atlas is baked beside the frames
  using Placed = std::map<std::string, ui::kit::Vec2>;
  const auto placed = [&] {
    Placed out;
    for (const auto& layer : h.app->kit().layers())
      for (const auto& s : layer.shapes)
        if (const auto* t = std::get_if<ui::kit::TextShape>(&s.shape)) out[t->galley->text()] = t->pos;
    return out;
  };
  h.frame();
  const Placed before = placed();
  ASSERT_FALSE(before.empty());
  if (font_change) {
    auto david = board();
    david.ui.font.preset = config::FontPreset::david_libre;
    write_config(path, david, t0 + seconds(10));
    h.mono += seconds(1);
    h.frame();  // read, applied, and the new set's bake ordered
    ASSERT_EQ(h.app->config().ui.font.preset, config::FontPreset::david_libre);
  } else {
    // A size the board does not draw yet: its atlas holds every size drawn so far.
    (void)h.app->kit().fonts().resolve(ui::kit::FontId::proportional(123));
    h.app->kit().schedule_fonts(h.ctx);
  }
  ASSERT_TRUE(h.app->kit().fonts_baking());
  // The bake's result is polled as each frame's end does, no frame drawn meanwhile.
  const auto deadline = steady_clock::now() + seconds(60);
  while (h.ctx.font_rebuilds.empty() && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
    h.app->kit().schedule_fonts(h.ctx);
  }
  ASSERT_FALSE(h.ctx.font_rebuilds.empty()) << "the bake never finished";
  const auto generation = h.app->kit().fonts().generation();
  h.ctx.run_font_rebuilds(*ImGui::GetIO().Fonts);
  ASSERT_EQ(h.app->kit().fonts().generation(), generation + 1) << "the atlas went in";
  // Another font can be fitted to sizes its first atlas did not hold: the atlas that adds them
  // (baked in place here, so at once) is put in too, and moves nothing either.
  std::vector<Placed> after;
  int added = 0;
  for (int frame = 0; frame < 6; ++frame) {
    h.frame();
    if (!h.ctx.font_rebuilds.empty()) {
      ++added;
      h.ctx.run_font_rebuilds(*ImGui::GetIO().Fonts);
    }
    after.push_back(placed());
  }
  EXPECT_LE(added, font_change ? 1 : 0) << "the atlases after the put-in kept asking for more";
  const Placed& settled = font_change ? after.back() : before;
  for (int frame = 0; frame < 6; ++frame) {
    for (const auto& [text, pos] : settled) {
      auto it = after[frame].find(text);
      if (it == after[frame].end()) continue;
      EXPECT_EQ(it->second.x, pos.x) << "frame " << frame << " after the put-in: " << text;
      EXPECT_EQ(it->second.y, pos.y) << "frame " << frame << " after the put-in: " << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SizeAddedOrFontChanged, AtlasPutIn, ::testing::Bool());
