// Every text the settings windows and the System Status window draw reads at 4.5:1 or more against
// what is drawn under it, on every page, in every Advanced section, in every open drop-down list
// (which marks its current option) and on every wizard step.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/wizard.h"
#include "src/app/settings/system_status_window.h"
#include "src/ui/kit/fonts.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using kit::WidgetKind;
using kit::WidgetRecord;

constexpr double MIN_CONTRAST = 4.5;

// A board with something in every status line and an issue, so the lines and marks are drawn too.
config::AppConfig board_with_an_issue() {
  auto c = config::AppConfig::defaults();
  c.onboarding_completed = true;
  c.remote_management.board_id = "board-1";
  c.remote_management.board_token = "token";
  c.payments.enabled = true;  // with no method enabled: an issue
  for (auto p : config::PAYMENT_PROVIDERS) c.payments.account(p).enabled = false;
  return c;
}

struct LegibleSettings : halvoro::testing::TestingValues {
  explicit LegibleSettings(config::AppConfig config, ImVec2 screen = ImVec2(1280, 720))
      : applied(config), editor(editor_draft_from_config(config, "/nonexistent/config.toml")), h(screen) {
    editor.settings_open = true;
    editor.wizard_mode = false;
    editor.status_message = "Failed to save: could not write";
    editor.pairing_status = "Pairing failed: no answer";
    editor.zip_status = "ZIP lookup failed: disconnected";
    editor.qr_status = "QR image import was interrupted.";
    editor.backup_message = "Copied.";
    editor.testing_message = "Testing message";
    h.set_draw([this] {
      if (escape) {
        settings_escape(editor);
        escape = false;
      }
      if (editor.settings_open) settings_window(h.ctx, editor, testing_state(), std::nullopt, pending);
    });
    h.frame();
  }

  // Scrolls the page area until the widget's centre lies well inside it.
  void reveal(std::string_view path_or_label) {
    const WidgetRecord* w = h.find(path_or_label);
    if (w == nullptr) return;
    ImGuiWindow* area = page_area();
    if (area == nullptr) return;
    const float top = area->InnerRect.Min.y + 30, bottom = area->InnerRect.Max.y - 30;
    if (w->rect.center_y() >= top && w->rect.center_y() <= bottom) return;
    ImGui::SetScrollY(area, std::max(0.0f, area->Scroll.y + w->rect.center_y() - (top + bottom) / 2));
    h.frames(2);
  }
  ImGuiWindow* page_area() const {
    ImGuiWindow* window = ImGui::FindWindowByName(editor.wizard_mode ? "Welcome to Halvoro" : "Owner Center");
    if (window == nullptr) return nullptr;
    for (ImGuiWindow* child : window->DC.ChildWindows)
      if (std::string_view(child->Name).find(editor.wizard_mode ? "wizard_step" : "page_area") != std::string_view::npos)
        return child;
    return nullptr;
  }

  config::AppConfig applied;
  EditorState editor;
  std::optional<config::AppConfig> pending;
  bool escape = false;
  SettingsHarness h;
};

// Every text of the last frame reads; `where` names the view in a failure.
void expect_legible(const SettingsHarness& h, const std::string& where) {
  for (const auto& w : h.registry().widgets()) {
    if (!w.enabled || !w.text_color || !w.back_color) continue;
    if (w.label.empty() && w.value.empty()) continue;  // nothing drawn
    const double ratio = kit::contrast_ratio(*w.text_color, *w.back_color);
    EXPECT_GE(ratio, MIN_CONTRAST) << where << ": \"" << w.label << "\" (" << w.path << ") rgb(" << +w.text_color->r
                                   << ", " << +w.text_color->g << ", " << +w.text_color->b << ") on rgb("
                                   << +w.back_color->r << ", " << +w.back_color->g << ", " << +w.back_color->b << ")";
  }
}

std::vector<std::string> combos(const SettingsHarness& h) {
  std::vector<std::string> out;
  for (const auto& w : h.registry().widgets())
    if (w.kind == WidgetKind::combo && w.enabled) out.push_back(w.path);
  return out;
}

// Opens each drop-down list of the view, checks its options and its mark, and closes it with
// Escape (which leaves the window open).
void visit_lists(LegibleSettings& s, const std::string& where) {
  for (const auto& path : combos(s.h)) {
    s.reveal(path);
    const WidgetRecord* face = s.h.find(path);
    ASSERT_NE(face, nullptr) << path;
    const std::string face_text = face->label;
    s.h.click(path);
    std::size_t options = 0, marked = 0;
    for (const auto& w : s.h.registry().widgets()) {
      if (w.kind != WidgetKind::option || !w.path.starts_with(path + "/option/")) continue;
      ++options;
      marked += w.selected ? 1 : 0;
      if (w.selected) {
        EXPECT_NE(*w.back_color, kit::palette::DARK_BROWN) << path << ": the mark shows";
      }
    }
    const std::string list = where + " list " + path;
    expect_legible(s.h, list);
    // Pickers of a file to copy in have no current entry; every other list marks exactly one.
    const bool pick_list = face_text.ends_with("…") || face_text.ends_with("...");
    if (options > 0) {
      EXPECT_EQ(marked, pick_list ? 0u : 1u) << list;
    }
    s.escape = true;
    s.h.frame();
    ASSERT_TRUE(s.editor.settings_open) << list;
    for (const auto& w : s.h.registry().widgets()) ASSERT_NE(w.kind, WidgetKind::option) << list << " stays open";
  }
}

// Opens the view's closed collapsing sections.
void open_sections(LegibleSettings& s) {
  std::vector<std::string> sections;
  for (const auto& w : s.h.registry().widgets())
    if (w.kind == WidgetKind::collapsing && w.value == "closed") sections.push_back(w.path);
  for (const auto& section : sections) {
    s.reveal(section);
    s.h.click(section);
    ASSERT_EQ(s.h.find(section)->value, "open") << section;
  }
  s.h.frame();
}

TEST(Legibility, EveryPageSectionAndListOfTheOwnerCenterReads) {
  LegibleSettings s(board_with_an_issue());
  static constexpr const char* PAGES[] = {"Home",       "Tefillos", "Shiurim", "Weekly content", "Donations",
                                          "Appearance", "Location", "Remote",  "Advanced"};
  for (std::uint8_t page = 0; page < 8; ++page) {
    s.h.click(std::string("page_bar/") + PAGES[page]);
    ASSERT_EQ(s.editor.page, page);
    // The issue list with its marked field shows on every page.
    ASSERT_TRUE(s.h.has_label("- Enable at least one payment method when the payment panel is enabled."));
    open_sections(s);
    expect_legible(s.h, PAGES[page]);
    visit_lists(s, PAGES[page]);
  }

  s.h.click("page_bar/Advanced");
  std::vector<std::string> titles;
  for (const auto& w : s.h.registry().widgets())
    if (w.kind == WidgetKind::collapsing) titles.push_back(w.path);
  ASSERT_EQ(titles.size(), 15u);
  // One section open at a time.
  for (const auto& title : titles)
    if (s.h.find(title)->value == "open") {
      s.reveal(title);
      s.h.click(title);
    }
  for (const auto& title : titles) {
    s.reveal(title);
    s.h.click(title);
    ASSERT_EQ(s.h.find(title)->value, "open") << title;
    s.h.frame();
    expect_legible(s.h, "Advanced " + title);
    visit_lists(s, "Advanced " + title);
    s.reveal(title);
    s.h.click(title);
    ASSERT_EQ(s.h.find(title)->value, "closed") << title;
    s.h.frames(2);  // the page area settles to its shorter content
  }
}

TEST(Legibility, EveryWizardStepReadsValidOrNot) {
  for (bool valid : {true, false}) {
    auto config = board_with_an_issue();
    config.onboarding_completed = false;
    if (valid) config.payments.enabled = false;
    LegibleSettings s(config);
    s.editor.wizard_mode = true;
    for (std::uint8_t step = 0; step < 5; ++step) {
      s.editor.wizard_step = step;
      s.h.frames(2);
      open_sections(s);
      const std::string where = "wizard step " + std::to_string(step + 1) + (valid ? "" : " with issues");
      expect_legible(s.h, where);
      if (valid) visit_lists(s, where);
    }
    EXPECT_EQ(s.h.has_label("READY TO START"), valid);
  }
}

TEST(Legibility, SystemStatusWindowReadsWithEveryBadge) {
  auto config = config::AppConfig::defaults();
  config.location.latitude = 100;  // an issue: CHECK, and the issue list
  data::DisplayData display;
  display.civil_date_text = "December 16, 2026";
  display.zmanim = {{"6:10", "a", {}}};
  std::int32_t offset = 2;
  const std::optional<data::LocalTime> time = data::LocalTime{};
  ui::kit::FontBook fonts;
  SettingsHarness h;
  bool open = true, refresh = false;
  h.set_draw([&] {
    const StatusInputs in{config, display, data::WeatherState{data::WeatherStatus::ok}, offset, time,
                          std::chrono::sys_days{}};
    system_status_panel(fonts, in, open, refresh);
  });
  h.frames(3);
  ASSERT_NE(h.registry().by_label("OK"), nullptr);
  ASSERT_NE(h.registry().by_label("CHECK"), nullptr);
  ASSERT_TRUE(h.has_label("Configuration issues"));
  ASSERT_TRUE(h.has_label("test offset: +2 day(s)"));
  expect_legible(h, "System Status");
  h.click("Refresh data sources");
  EXPECT_TRUE(refresh);
}

}  // namespace
}  // namespace halvoro::app::settings
