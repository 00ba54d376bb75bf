/*
 * Draws one settings page body per frame in a window that fills the display. Background job
 * results are taken in before the body runs, so it sees them in the same frame. The environment is
 * rebuilt each frame over the same editor and pending_apply, so edits last. Options are chosen by
 * a computed click position, and the directory guard restores the previous directory on
 * destruction.
 */
#include "app/settings/page_fixture.h"

#include <gtest/gtest.h>

#include "src/app/settings/driver.h"
#include "src/app/settings/kit/kit.h"

namespace halvoro::testing {

PageFixture::PageFixture(Body body, config::AppConfig config)
    : editor(app::editor_draft_from_config(config, "unused/config.toml")) {
  h.set_draw([this, body = std::move(body)] {
    app::collect_settings_jobs(editor);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
    {
      // The inner scope ends the style and then the frame before ImGui::End closes their window.
      app::settings::kit::KitFrame frame(nullptr);
      app::settings::kit::SettingsStyle style;
      app::settings::OwnerCenterEnv env{h.ctx, editor, testing_state(), std::nullopt, pending_apply};
      body(env);
    }
    ImGui::End();
  });
}

PageFixture::Body PageFixture::page(void (*body)(app::settings::PageEnv&)) {
  return [body](app::settings::OwnerCenterEnv& env) {
    app::settings::PageEnv page = env.page();
    body(page);
  };
}

void PageFixture::choose_option(std::string_view path, std::size_t index) {
  if (!h.click(path)) return;
  const auto* face = h.find(path);
  ASSERT_NE(face, nullptr);
  // The list opens under the face: the popup's top padding, then one row per option.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = ImGui::GetTextLineHeight() + style.ItemSpacing.y;
  // Aims at the middle of the row: index 2 lies two row heights below the first option.
  const float y = face->rect.y1 + style.WindowPadding.y + row * static_cast<float>(index) +
                  ImGui::GetTextLineHeight() / 2;
  h.click_at(ImVec2(face->rect.x0 + 20, y));
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
ScopedWorkingDirectory::~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }

}  // namespace halvoro::testing
