// A first start in a real window, set up through the wizard as an owner at the screen would: BEGIN
// SETUP, a ZIP code typed and looked up on a loopback service, a theme, a Mincha time added, and
// FINISH & START DISPLAY. The saved config.toml holds the choices with owner-only permissions and
// a last-good copy, and the next start shows the board. Screenshots of each step are kept under
// the build directory's artifacts/ for a person to look at.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/halvoro_app.h"
#include "src/app/settings/kit/registry.h"
#include "src/app/settings/editor/zip_code.h"
#include "src/config/readers/document_readers.h"
#include "src/config/storage.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_window.h"
#include "tests/e2e/app_harness.h"

namespace halvoro::e2e::wizard_first_start {
namespace {

namespace fs = std::filesystem;
namespace kit = app::settings::kit;

// One thing the owner does once the screen shows what it needs: `ready` looks at this frame's
// widgets and the application, `act` pushes the input (it reaches the next frames).
struct Action {
  std::string name;
  std::function<bool(const kit::WidgetRegistry&, app::HalvoroApp&)> ready;
  std::function<void(const kit::WidgetRegistry&, app::HalvoroApp&, shell::Context&)> act;
};

// Plays the actions in order, each after the layout has settled for a few frames.
class OwnerAtTheScreen final : public AppHarness {
 public:
  OwnerAtTheScreen(shell::Context& ctx, config::AppConfig config, std::string path, std::vector<Action> actions,
                   std::map<std::string, shell::Image>& shots, std::vector<std::string>& done)
      : AppHarness(ctx, std::move(config), std::move(path), shots), actions_(std::move(actions)), done_(done) {}

 private:
  bool step(shell::Context& ctx) override {
    if (next_ >= actions_.size()) return false;
    const Action& a = actions_[next_];
    if (!a.ready(registry(), app())) {
      settled_ = 0;
      return true;
    }
    if (++settled_ < 6) return true;  // the step area follows its content one frame late
    a.act(registry(), app(), ctx);
    done_.push_back(a.name);
    settled_ = 0;
    ++next_;
    return true;
  }

  std::vector<Action> actions_;
  std::vector<std::string>& done_;
  std::size_t next_ = 0;
  int settled_ = 0;
};

const kit::WidgetRecord* widget(const kit::WidgetRegistry& r, std::string_view path_or_label) {
  const auto* w = r.find(path_or_label);
  return w != nullptr && w->visible && w->enabled ? w : nullptr;
}
void click(const kit::WidgetRegistry& r, std::string_view path_or_label) {
  const auto* w = widget(r, path_or_label);
  if (w != nullptr) shell::inject::click({w->rect.center_x(), w->rect.center_y()});
}
auto present(std::string what) {
  return [what](const kit::WidgetRegistry& r, app::HalvoroApp&) { return widget(r, what) != nullptr; };
}
auto press(std::string what, std::string shot = {}) {
  return [what, shot](const kit::WidgetRegistry& r, app::HalvoroApp&, shell::Context& ctx) {
    if (!shot.empty()) ctx.request_screenshot(shot);
    click(r, what);
  };
}

}  // namespace

TEST(WizardOnScreen, FirstStartIsSetUpSavedAndTheNextStartShowsTheBoard) {
  halvoro::testing::TempDir tmp;
  const fs::path path = tmp / "config.toml";
  auto first = config::AppConfig::defaults();
  first.onboarding_completed = false;
  first.weather.enabled = false;  // nothing leaves the machine
  const std::size_t mincha_before = first.services.mincha.size();
  ASSERT_TRUE(first.save(path));

  halvoro::testing::LoopbackServer zip_service;
  zip_service.server().Get("/us/11213", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"places":[{"place name":"Brooklyn","state abbreviation":"NY",)"
                    R"("latitude":"40.6709","longitude":"-73.9430"}]})",
                    "application/json");
  });
  zip_service.start();
  const auto saved_settings = app::settings::zip_lookup_settings();
  app::settings::zip_lookup_settings().base_url = zip_service.base_url();

  // The theme: the Appearance step's list of themes, when it offers one.
  bool theme_offered = false;
  std::vector<Action> actions = {
      {"begin setup", present("BEGIN SETUP"), press("BEGIN SETUP", "welcome")},
      {"zip field", present("find_location"), press("zip")},
      {"type zip", present("find_location"),
       [](const kit::WidgetRegistry&, app::HalvoroApp&, shell::Context&) { shell::inject::text("11213"); }},
      {"find location", present("find_location"), press("find_location")},
      {"looked up",
       [](const kit::WidgetRegistry&, app::HalvoroApp& a) {
         return a.editor().zip_status == std::optional<std::string>("Updated location from ZIP 11213");
       },
       press("NEXT", "location")},
      {"theme list", [](const kit::WidgetRegistry& r, app::HalvoroApp& a) { return a.editor().wizard_step == 2 && r.find("NEXT"); },
       [&theme_offered](const kit::WidgetRegistry& r, app::HalvoroApp&, shell::Context& ctx) {
         ctx.request_screenshot(std::string("appearance"));
         for (const auto& w : r.widgets())
           if (w.kind == kit::WidgetKind::combo && w.path.find("theme") != std::string::npos) {
             theme_offered = true;
             shell::inject::click({w.rect.center_x(), w.rect.center_y()});
             return;
           }
       }},
      {"theme", [](const kit::WidgetRegistry& r, app::HalvoroApp&) { return r.find("NEXT") != nullptr; },
       [&theme_offered](const kit::WidgetRegistry& r, app::HalvoroApp&, shell::Context&) {
         if (theme_offered) click(r, "Forest");
       }},
      {"to tefillos", [](const kit::WidgetRegistry& r, app::HalvoroApp&) { return r.find("NEXT") != nullptr; },
       press("NEXT")},
      {"add mincha", present("+ Add Mincha time"), press("+ Add Mincha time")},
      {"to review",
       [mincha_before](const kit::WidgetRegistry&, app::HalvoroApp& a) {
         return a.editor().draft.services.mincha.size() == mincha_before + 1;
       },
       press("NEXT", "tefillos")},
      {"finish", present("FINISH & START DISPLAY"), press("FINISH & START DISPLAY", "review")},
      {"board",
       [](const kit::WidgetRegistry&, app::HalvoroApp& a) { return !a.editor().settings_open; },
       [](const kit::WidgetRegistry&, app::HalvoroApp&, shell::Context& ctx) { ctx.request_screenshot(std::string("board")); }},
  };

  std::map<std::string, shell::Image> shots;
  std::vector<std::string> done;
  const auto window = halvoro::testing::test_window("Halvoro first start", 1280, 720, 1500);
  auto result = shell::run(window, [&](shell::Context& ctx) {
    return std::make_unique<OwnerAtTheScreen>(ctx, first, path.string(), actions, shots, done);
  });
  app::settings::zip_lookup_settings() = saved_settings;
  ASSERT_TRUE(result.has_value()) << result.error();

  keep_screenshots(shots, "wizard_");
  ASSERT_EQ(done.size(), actions.size()) << "stopped before: " << actions[done.size()].name;

  // The saved file: the choices, owner-only, a last-good copy beside it and no temporary file.
  auto saved = config::parse_app_config(std::string_view(halvoro::testing::read_file(path)));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_TRUE(saved->onboarding_completed);
  EXPECT_EQ(saved->location.zip_code, "11213");
  EXPECT_EQ(saved->location.name, "Brooklyn, NY 11213");
  EXPECT_DOUBLE_EQ(saved->location.latitude, 40.6709);
  EXPECT_DOUBLE_EQ(saved->location.longitude, -73.943);
  EXPECT_EQ(saved->services.mincha.size(), mincha_before + 1);
  if (theme_offered) {
    EXPECT_EQ(saved->ui.theme, config::ThemePreset::forest);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::exists(config::last_good_config_path(path)));
  EXPECT_FALSE(fs::exists(config::temp_config_path(path)));

  // The next start opens on the board, not the wizard.
  auto next = config::AppConfig::load_or_default(path);
  ASSERT_TRUE(next);
  const auto editor = app::editor_draft_from_config(*next, path.string());
  EXPECT_FALSE(editor.settings_open);
  EXPECT_FALSE(editor.wizard_mode);
}

}  // namespace halvoro::e2e::wizard_first_start
