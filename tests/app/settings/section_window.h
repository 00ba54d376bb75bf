#pragma once
// A page body or Advanced section drawn alone in a tall window over a fresh editor, with the
// settings driver's job step before it, as the Owner Center runs them every frame.

#include <imgui.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::testing {

struct SectionWindow : TestingValues {
  using Body = std::function<void(app::settings::OwnerCenterEnv&)>;

  explicit SectionWindow(Body body, config::AppConfig config = config::AppConfig::defaults())
      : editor(app::editor_draft_from_config(config, "/nonexistent/config.toml")), body_(std::move(body)) {
    editor.settings_open = true;
    editor.wizard_mode = false;
    h.set_draw([this] {
      app::collect_settings_jobs(editor);
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 1400));
      ImGui::Begin("Section", nullptr, ImGuiWindowFlags_NoTitleBar);
      {
        app::settings::kit::SettingsStyle style;
        app::settings::OwnerCenterEnv env{h.ctx, editor, testing_state(zone), shema_time, pending_apply};
        body_(env);
      }
      ImGui::End();
    });
    h.frame();
  }

  // Frames until `done` holds, for at most 20 s (a background job answering).
  bool frames_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      h.frame();
    }
    return true;
  }

  app::EditorState editor;
  const date::time_zone* zone = nullptr;
  std::optional<data::LocalTime> shema_time;
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h{ImVec2(1280, 1500)};

 private:
  Body body_;
};

}  // namespace halvoro::testing
