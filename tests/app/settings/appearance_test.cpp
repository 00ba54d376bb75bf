// The look of the board in the Owner Center: the Appearance page's theme buttons, language, scroll
// speed and picture fields; the Branding section's clamps and pick lists; the UI, Alerts and Other
// sections' clamps and font rows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/settings/page_fixture.h"
#include "src/base/log.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::PageFixture;
using halvoro::testing::ScopedWorkingDirectory;
using halvoro::testing::TempDir;

// Starts from the defaults and lets the test change just the fields it is about. The result is
// returned by value, so no two pages share a configuration.
config::AppConfig with(const std::function<void(config::AppConfig&)>& setup) {
  auto c = config::AppConfig::defaults();
  setup(c);
  return c;
}

TEST(AppearancePage, TheSelectedThemeIsMarkedAndAClickMovesTheMark) {
  // The mark is part of the button's label text. The label lookup matches the complete text, which
  // is why "Forest" is not found while "Forest  selected" is on the page.
  PageFixture page(PageFixture::page(appearance_section), with([](auto& c) { c.ui.theme = config::ThemePreset::forest; }));
  page.h.frame();
  EXPECT_TRUE(page.h.has_label("Forest  selected"));
  EXPECT_TRUE(page.h.has_label("Paper light"));
  EXPECT_FALSE(page.h.has_label("Forest"));
  page.h.click("Paper light");
  // Draws again from the changed draft, so that the labels checked next reflect the new theme.
  page.h.frame();
  EXPECT_EQ(page.editor.draft.ui.theme, config::ThemePreset::paper_light);
  EXPECT_TRUE(page.h.has_label("Paper light  selected"));
  EXPECT_TRUE(page.h.has_label("Forest"));
  // A click on the theme already selected must leave it selected, so the button does not act as an
  // on/off switch.
  page.h.click("Paper light  selected");
  EXPECT_EQ(page.editor.draft.ui.theme, config::ThemePreset::paper_light);
}

TEST(AppearancePage, LanguageShowsItsNameAndIsChosenFromTheList) {
  PageFixture page(PageFixture::page(appearance_section));
  page.h.frame();
  EXPECT_EQ(page.h.find("display_language")->label, "Hebrew");
  // Options are chosen by a zero-based index, here the second entry, English.
  page.choose_option("display_language", 1);
  page.h.frame();
  EXPECT_EQ(page.editor.draft.ui.language, config::DisplayLanguage::english);
  EXPECT_EQ(page.h.find("display_language")->label, "English");
}

TEST(AppearancePage, ScrollSpeedShownNeverRewritesTheStoredValue) {
  // The slider reaches 2.0; whatever is stored stays as it is until the owner moves the slider.
  const float cases[] = {2.5f, 3.0f, 3.5f, 0.05f, 1.0f};
  // The cases cover values above the slider's end (2.5, 3.0, 3.5), below its start (0.05) and
  // inside it (1.0). Exact float comparison is right here, because the stored number must come
  // back untouched rather than recomputed.
  for (const float stored : cases) {
    PageFixture page(PageFixture::page(appearance_section), with([s = stored](auto& c) { c.ui.scroll_speed_multiplier = s; }));
    page.h.frame();
    EXPECT_EQ(page.editor.draft.ui.scroll_speed_multiplier, stored) << stored;
  }
  {
    // NaN has to survive drawing too. It compares unequal to itself, so the draft is checked with
    // isnan, while the slider shows its lower end, 0.1.
    PageFixture page(PageFixture::page(appearance_section),
                     with([](auto& c) { c.ui.scroll_speed_multiplier = std::numeric_limits<float>::quiet_NaN(); }));
    page.h.frame();
    EXPECT_TRUE(std::isnan(page.editor.draft.ui.scroll_speed_multiplier));
    EXPECT_EQ(page.h.find("scroll_speed")->value, "0.1");
  }
  PageFixture page(PageFixture::page(appearance_section), with([](auto& c) { c.ui.scroll_speed_multiplier = 1.0f; }));
  page.h.frame();
  EXPECT_EQ(page.h.find("scroll_speed")->value, "1.0");
}

TEST(AppearancePage, PictureFieldsStoreAnEmptyTextAsNone) {
  // Never touched: none stays none.
  {
    PageFixture page(PageFixture::page(appearance_section));
    // Two frames without input, because merely drawing the text field must not turn nullopt into
    // an empty string.
    page.h.frames(2);
    EXPECT_EQ(page.editor.draft.branding.logo_image, std::nullopt);
    // With nothing stored, the field's label is its placeholder text.
    EXPECT_EQ(page.h.find("owner_logo/path")->label, "No image selected");
  }
  // Typed, then deleted.
  {
    PageFixture page(PageFixture::page(appearance_section));
    // The click gives the field the keyboard focus that the typing and the Backspace below depend
    // on.
    page.h.click("owner_logo/path");
    page.h.type("x");
    page.h.frame();
    EXPECT_EQ(page.editor.draft.branding.logo_image, std::optional<std::string>("x"));
    page.h.press_key(ImGuiKey_Backspace);
    page.h.frames(2);
    // Deleting the last character stores nullopt, so a cleared field equals one that was never
    // touched.
    EXPECT_EQ(page.editor.draft.branding.logo_image, std::nullopt);
    // The background picture stays unset, which shows that typing in the logo field does not reach
    // its neighbour.
    EXPECT_EQ(page.editor.draft.branding.background_image, std::nullopt);
  }
  // Blanks are a text.
  {
    // Three spaces are kept exactly. The field does not trim, so just a text of length zero
    // becomes nullopt.
    PageFixture page(PageFixture::page(appearance_section), with([](auto& c) { c.branding.logo_image = "   "; }));
    page.h.frames(2);
    EXPECT_EQ(page.editor.draft.branding.logo_image, std::optional<std::string>("   "));
  }
  // Clear.
  {
    PageFixture page(PageFixture::page(appearance_section),
                     with([](auto& c) { c.branding.background_image = "assets/backgrounds/shul.jpg"; }));
    page.h.frame();
    EXPECT_EQ(page.h.find("owner_background/path")->value, "assets/backgrounds/shul.jpg");
    page.h.click("owner_background/Clear");
    page.h.frame();
    EXPECT_EQ(page.editor.draft.branding.background_image, std::nullopt);
    EXPECT_EQ(page.h.find("owner_background/path")->value, "");
  }
}

TEST(AppearancePage, ChooseImageOnlyWarnsThatNoPickerExists) {
  PageFixture page(PageFixture::page(appearance_section));
  // Created after the page and right before the click, so the single event expected below belongs
  // to the button.
  log::CaptureSink sink;
  page.h.click("owner_logo/Choose image");
  EXPECT_EQ(page.editor.draft.branding.logo_image, std::nullopt);
  const auto events = sink.events();
  // Stops the test on a wrong count, since the lines below index the first event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Warn);
  EXPECT_EQ(events[0].target, "halvoro::app");
  EXPECT_EQ(events[0].message, "file pickers are not available on mobile; please type paths manually.");
}

TEST(BrandingSection, NumbersShowInsideTheirRangesAndTheDraftKeepsWhatIsStored) {
  PageFixture page(branding_section, with([](auto& c) {
                     // Each of the three values lies outside what its control can show. The checks
                     // below compare the draft with these same numbers to prove that clamping
                     // happens in the display alone.
                     c.branding.logo_height = 100;
                     c.branding.background_opacity = 1.5f;
                     c.branding.logo_opacity = -0.5f;
                   }));
  page.h.frame();
  EXPECT_EQ(page.editor.draft.branding.logo_height, 100.0f);
  EXPECT_EQ(page.editor.draft.branding.background_opacity, 1.5f);
  EXPECT_EQ(page.editor.draft.branding.logo_opacity, -0.5f);
  const auto* height = page.h.find("logo_height");
  ASSERT_NE(height, nullptr);
  // The height control runs from 8 to 64, so a stored 100 shows as 64. Parsing the text keeps the
  // check independent of how many decimals are printed.
  EXPECT_EQ(std::stof(height->value), 64.0f);
  // Changes the draft directly between frames to test the lower end: 2 is shown as 8 and stays 2
  // in the draft.
  page.editor.draft.branding.logo_height = 2;
  page.h.frame();
  EXPECT_EQ(std::stof(page.h.find("logo_height")->value), 8.0f);
  EXPECT_EQ(page.editor.draft.branding.logo_height, 2.0f);
}

TEST(BrandingSection, PickListsOfferTheFoldersPicturesOrATip) {
  TempDir tmp;
  // Makes a backgrounds folder but no logos folder, so one list and one tip appear in the same
  // frame. The text file must be left out, and the upper-case extension must still count as a
  // picture.
  for (const char* name : {"b.png", "a.JPG", "notes.txt"}) tmp.write(std::string("assets/backgrounds/") + name, "x");
  // The section looks up its folders relative to the working directory, so this has to be in place
  // before the first frame. Being declared after tmp, it is destroyed before the folder is.
  ScopedWorkingDirectory cwd(tmp.path());
  PageFixture page(branding_section, with([](auto& c) { c.branding.logo_image = "logo.png"; }));
  page.h.frame();
  EXPECT_TRUE(page.h.has_label("Tip: put images in assets/logos/ to pick them from a list."));
  EXPECT_FALSE(page.h.has_label("Tip: put images in assets/backgrounds/ to pick them from a list."));
  EXPECT_EQ(page.h.find("bg_assets")->label, "Pick from assets/backgrounds…");
  // Index 0 is a.JPG, because the list is sorted and notes.txt is not in it.
  page.choose_option("bg_assets", 0);
  page.h.frame();
  EXPECT_EQ(page.editor.draft.branding.background_image, std::optional<std::string>("assets/backgrounds/a.JPG"));
  page.h.frame();
  // The drop-down goes back to its prompt after a choice. It fills in the path field and keeps no
  // selection of its own.
  EXPECT_EQ(page.h.find("bg_assets")->label, "Pick from assets/backgrounds…");
  EXPECT_EQ(page.h.find("background_image/path")->value, "assets/backgrounds/a.JPG");

  page.h.click("logo_image/Clear");
  EXPECT_EQ(page.editor.draft.branding.logo_image, std::nullopt);
  EXPECT_EQ(page.h.find("logo_pos")->label, "Center");
  // Index 2 is the right-hand position, while the label before the choice was Center.
  page.choose_option("logo_pos", 2);
  EXPECT_EQ(page.editor.draft.branding.logo_position, config::LogoPosition::right);
}

TEST(UiSections, FieldsShowInsideTheirOwnRangesAndNeverRewriteTheDraft) {
  {
  // The stored 0.05 is below the control's lower end and shows as 0.1. The later 2.5 tests a high
  // value on the same page, and neither may be written back.
  PageFixture ui(ui_settings_section, with([](auto& c) { c.ui.scroll_speed_multiplier = 0.05f; }));
  ui.h.frame();
  EXPECT_EQ(ui.editor.draft.ui.scroll_speed_multiplier, 0.05f);
  EXPECT_EQ(std::stof(ui.h.find("scroll_speed")->value), 0.1f);
  ui.editor.draft.ui.scroll_speed_multiplier = 2.5f;
  ui.h.frame();
  EXPECT_EQ(ui.editor.draft.ui.scroll_speed_multiplier, 2.5f);
  }
  // Numbers far outside the controls: 500 seconds of sound shows as 120. For the lead time and the
  // flash rate the test checks just that the draft keeps them.
  PageFixture alerts(alerts_section, with([](auto& c) {
                       c.alerts.sof_zman_ksh_sound_seconds = 500;
                       c.alerts.sof_zman_ksh_lead_seconds = 100000;
                       c.alerts.sof_zman_ksh_flash_hz = -2.0f;
                     }));
  alerts.h.frame();
  EXPECT_EQ(alerts.editor.draft.alerts.sof_zman_ksh_sound_seconds, 500u);
  EXPECT_EQ(alerts.h.find("sound_seconds")->value, "120");
  EXPECT_EQ(alerts.editor.draft.alerts.sof_zman_ksh_lead_seconds, 100000u);
  EXPECT_EQ(alerts.editor.draft.alerts.sof_zman_ksh_flash_hz, -2.0f);
}

TEST(UiSections, TheFontPresetDecidesTheRowBelowIt) {
  // Stores a custom path while a built-in font is selected, to show that the path survives
  // although its row is hidden.
  PageFixture ui(ui_settings_section, with([](auto& c) { c.ui.font.custom_path = "fonts/mine.ttf"; }));
  ui.h.frame();
  EXPECT_EQ(ui.h.find("font_preset")->label, "Noto Sans Hebrew (built-in)");
  EXPECT_FALSE(ui.h.has_label("Font file (.ttf/.otf):"));
  // Index 3 is the custom font, the one preset tried here that brings up the file row, already
  // filled with the stored path.
  ui.choose_option("font_preset", 3);
  ui.h.frame();
  EXPECT_EQ(ui.editor.draft.ui.font.preset, config::FontPreset::custom);
  EXPECT_TRUE(ui.h.has_label("Font file (.ttf/.otf):"));
  EXPECT_EQ(ui.h.find("custom_font_path")->value, "fonts/mine.ttf");
  // Index 2 swaps the file row for a note about the David font. The custom path must still be in
  // the draft afterwards.
  ui.choose_option("font_preset", 2);
  ui.h.frame();
  EXPECT_FALSE(ui.h.has_label("Font file (.ttf/.otf):"));
  EXPECT_TRUE(ui.h.has_label(
      "To match the original app, add `assets/fonts/David.ttf` (not shipped). If missing, we fall back to David Libre."));
  EXPECT_EQ(ui.editor.draft.ui.font.custom_path, "fonts/mine.ttf");
}

TEST(UiSections, OtherSectionEditsTheDraftsSwitchesAndDisplayMode) {
  PageFixture other(other_settings_section);
  other.h.frame();
  EXPECT_EQ(other.h.find("external_display_mode")->label, "Automatic (prefer external)");
  // One click turns the switch on in the draft at once, without a save step.
  other.h.click("Use sample data (debug)");
  EXPECT_TRUE(other.editor.draft.sample_mode);
  other.choose_option("external_display_mode", 2);
  EXPECT_EQ(other.editor.draft.external_display.mode, config::ExternalDisplayMode::system_mirror);
}

}  // namespace
}  // namespace halvoro::app::settings
