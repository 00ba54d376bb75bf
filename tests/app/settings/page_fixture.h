#pragma once
// One Owner Center page body or Advanced section drawn alone in a tall window, over a fresh editor,
// with the settings window's job results taken in first each frame as the driver does. Also a
// working directory changed for the life of an object, for the packaged-picture folders.

#include <filesystem>
#include <functional>
#include <string_view>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::testing {

class PageFixture : public TestingValues {
 public:
  using Body = std::function<void(app::settings::OwnerCenterEnv&)>;
  explicit PageFixture(Body body, config::AppConfig config = config::AppConfig::defaults());
  // A page body that takes the page's environment.
  static Body page(void (*body)(app::settings::PageEnv&));

  app::EditorState editor;
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h{ImVec2(1400, 2600)};

  // Chooses option `index` of the open list of the drop-down at `path` (opening it first).
  void choose_option(std::string_view path, std::size_t index);
};

class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& dir);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace halvoro::testing
