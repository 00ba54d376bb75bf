// Every Hebrew text the settings kit draws reads in order: labels, button faces, drop-down faces and
// options, section titles and the hints of empty fields, read back from the registry's record of
// the glyphs as drawn. A wrapped right-to-left label breaks in reading order, its rows top-down.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/kit/kit.h"
#include "src/text/bidi.h"
#include "tests/ui/reading_order.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using ui::testing::misread_words;

void reading_window(const char* title, const std::function<void()>& body, ImVec2 size) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoTitleBar);
  {
    kit::SettingsStyle style;
    body();
  }
  ImGui::End();
}

// The Hebrew texts of the last frame: each must read in order, and one drawn on a single row is
// exactly the visual form of what the page gave.
std::size_t expect_hebrew_reads(const SettingsHarness& h, const std::string& where) {
  std::size_t seen = 0;
  for (const auto& w : h.registry().widgets()) {
    if (!text::has_hebrew(w.label)) continue;
    ++seen;
    EXPECT_EQ(misread_words(w.drawn), std::vector<std::string>{}) << where << ": " << w.path << " drawn \"" << w.drawn << "\"";
    if (w.drawn.find('\n') == std::string::npos) {
      EXPECT_EQ(w.drawn, text::visual(w.label).str()) << where << ": " << w.path;
    }
  }
  return seen;
}

TEST(SettingsReadingOrder, EveryHebrewTextOfTheOwnerCenterReadsInOrder) {
  auto config = halvoro::testing::onboarded_config();
  config.location.name = "בית הכנסת חב״ד, ניו יורק";
  config.classes.items = {{"19:00", "שיעור גמרא"}, {"20:00", ""}};  // the empty title shows the hint
  config.ui.language = config::DisplayLanguage::hebrew;
  halvoro::testing::TestingValues values;
  EditorState editor = editor_draft_from_config(config, "/nonexistent/config.toml");
  editor.settings_open = true;
  editor.wizard_mode = false;
  editor.zip_status = "נמצא: ניו יורק";
  std::optional<config::AppConfig> pending;
  SettingsHarness h(ImVec2(1280, 720));
  h.set_draw([&] { settings_window(h.ctx, editor, values.testing_state(), std::nullopt, pending); });
  h.frame();
  static constexpr const char* PAGES[] = {"Home", "Tefillos", "Shiurim", "Weekly content",
                                          "Donations", "Appearance", "Location", "Remote"};
  std::size_t seen = 0;
  for (std::uint8_t page = 0; page < 8; ++page) {
    h.click(std::string("page_bar/") + PAGES[page]);
    ASSERT_EQ(editor.page, page);
    seen += expect_hebrew_reads(h, PAGES[page]);
  }
  // The location on Home and Location, the status of the ZIP lookup, the class's hint on Shiurim.
  EXPECT_GE(seen, 3u);
}

TEST(SettingsReadingOrder, KitTextsReadInOrderAndAWrappedLabelBreaksInReadingOrder) {
  const std::string paragraph = "שלום לכם חברים יקרים בבית הכנסת שלנו ברוכים הבאים תמיד";
  std::size_t selected = 1;
  bool on = true;
  std::string empty_field;
  const std::string_view options[] = {"שחרית", "מנחה ערבית"};
  SettingsHarness h;
  h.set_draw([&] {
    reading_window("texts", [&] {
      kit::label("זמנים לשבת");
      kit::label(paragraph);
      kit::button("שמור שינויים");
      kit::check_box("הצג זמנים", on, "show");
      kit::text_field("title", empty_field, kit::TextFieldOptions{.hint = "לדוגמה: חסידות", .width = 200});
      kit::combo("prayer", selected, options);
    }, ImVec2(240, 500));
  });
  h.frame();
  h.click("prayer");  // the open list's options are recorded too
  EXPECT_GE(expect_hebrew_reads(h, "kit"), 7u);

  const auto* wrapped = h.registry().by_label(paragraph);
  ASSERT_NE(wrapped, nullptr);
  const std::string& rows = wrapped->drawn;
  ASSERT_NE(rows.find('\n'), std::string::npos) << "wraps in a narrow window: " << rows;
  // The first row holds the paragraph's first words, the last row its last.
  const std::string first_row = rows.substr(0, rows.find('\n'));
  const std::string last_row = rows.substr(rows.rfind('\n') + 1);
  EXPECT_NE(first_row.find(text::visual("שלום לכם").str()), std::string::npos) << rows;
  EXPECT_NE(last_row.find(text::visual("תמיד").str()), std::string::npos) << rows;
}

}  // namespace
}  // namespace halvoro::app::settings
