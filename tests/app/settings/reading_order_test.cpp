// Every Hebrew text the settings kit draws reads in order: labels, button faces, drop-down faces and
// options, section titles, the owner's own text in fields and the hints of empty ones, read back
// from the registry's record of the glyphs as drawn. A wrapped right-to-left label breaks in reading
// order, its rows top-down.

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

bool is_field(const kit::WidgetRecord& w) {
  return w.kind == kit::WidgetKind::text_field || w.kind == kit::WidgetKind::multiline;
}

// The Hebrew texts of the last frame: each must read in order, and one drawn on a single row is
// exactly the visual form of what the page gave (a field's own text, or its hint while empty).
std::size_t expect_hebrew_reads(const SettingsHarness& h, const std::string& where) {
  std::size_t seen = 0;
  for (const auto& w : h.registry().widgets()) {
    const std::string& shown = is_field(w) && !w.value.empty() ? w.value : w.label;
    if (!text::has_hebrew(shown)) continue;
    ++seen;
    EXPECT_EQ(misread_words(w.drawn), std::vector<std::string>{}) << where << ": " << w.path << " drawn \"" << w.drawn << "\"";
    if (w.drawn.find('\n') == std::string::npos || w.kind == kit::WidgetKind::multiline) {
      EXPECT_EQ(w.drawn, text::visual(shown).str()) << where << ": " << w.path;
    }
  }
  return seen;
}

TEST(SettingsReadingOrder, EveryHebrewTextOfTheOwnerCenterAndTheWizardReadsInOrder) {
  auto config = halvoro::testing::onboarded_config();
  config.location.name = "בית הכנסת חב״ד, ניו יורק";
  config.classes.items = {{"19:00", "שיעור גמרא"}, {"20:00", ""}, {"21:00", "חסידות"}};  // "": the hint
  config.content.mispalelim_he = {"ראובן בן שרה", "לעילוי נשמת שמעון בן לאה", "Moshe ben Yosef"};
  config.ticker_text = "שבת שלום\nקידוש אחרי התפילה";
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
  // The location on Home and Location, the status of the ZIP lookup, the classes' titles and hint on
  // Shiurim, the names and the ticker on Weekly content.
  EXPECT_GE(seen, 9u);
  // The wizard's steps: its location name among them.
  editor.wizard_mode = true;
  std::size_t in_wizard = 0;
  for (std::uint8_t step = 0; step < 5; ++step) {
    editor.wizard_step = step;
    h.frames(2);
    in_wizard += expect_hebrew_reads(h, "wizard step " + std::to_string(step + 1));
  }
  EXPECT_GE(in_wizard, 1u);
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

// A Hebrew field reads in order while it is not edited; once tapped, the owner edits the stored
// order (typing and the End key work on the bytes as stored) and a line under the field shows the
// text as the board reads it, gone again once the field lets go. Single and multi-line fields.
TEST(SettingsReadingOrder, AFieldReadsInOrderAndWhileEditedALineShowsItsReadingOrder) {
  for (const bool multiline : {false, true}) {
    SCOPED_TRACE(multiline ? "multi-line" : "single-line");
    std::string text = "שלום";
    std::string other;
    SettingsHarness h;
    h.set_draw([&] {
      reading_window("fields", [&] {
        if (multiline)
          kit::multiline_text("note", text, kit::MultilineOptions{.width = 300});
        else
          kit::text_field("note", text, kit::TextFieldOptions{.width = 300});
        kit::vertical_space(60);
        kit::text_field("other", other, kit::TextFieldOptions{.width = 300});
      }, ImVec2(400, 400));
    });
    h.frame();
    const auto* field = h.find("note");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->drawn, text::visual("שלום").str());
    EXPECT_EQ(h.find("note/reading_order"), nullptr);

    h.click_at(ImVec2(field->rect.x0 + 12, field->rect.y0 + 10));
    h.press_key(ImGuiKey_End);
    h.frame();
    h.type(" 5");
    h.frames(2);
    EXPECT_EQ(text, "שלום 5");  // appended to the stored bytes
    field = h.find("note");
    const auto* line = h.find("note/reading_order");
    ASSERT_NE(line, nullptr) << "no reading-order line while editing";
    EXPECT_EQ(line->drawn, text::visual("שלום 5").str());
    EXPECT_EQ(misread_words(line->drawn), std::vector<std::string>{});
    EXPECT_GE(line->rect.y0, field->rect.y1) << "under the field";
    EXPECT_LE(line->rect.y1, h.find("other")->rect.y1) << "beside what follows, not beyond the window";
    EXPECT_GE(kit::contrast_ratio(*line->text_color, *line->back_color), 4.5);

    h.click("other");  // the field lets go
    h.frame();
    EXPECT_EQ(h.find("note/reading_order"), nullptr);
    EXPECT_EQ(h.find("note")->drawn, text::visual("שלום 5").str());
    EXPECT_EQ(text, "שלום 5");
  }
}

}  // namespace
}  // namespace halvoro::app::settings
