// The Home page: task buttons whose subtitles follow the draft, jumps to their pages, the guided
// setup switch, and the board summary.
#include <gtest/gtest.h>

#include "app/settings/harness.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/kit/palette.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;

// The Home page of `draft` in a tall window, so every card is on screen.
struct Home {
  // Takes over the draft and draws one frame at once, so lookups and clicks work as soon as a Home
  // exists. The callback draws the Home page whatever editor.page says, so a jump shows in the
  // editor's state and not in what is drawn next.
  explicit Home(config::AppConfig draft) {
    editor.draft = std::move(draft);
    editor.settings_open = true;
    h.set_draw([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 1400));
      ImGui::Begin("Home", nullptr, ImGuiWindowFlags_NoTitleBar);
      PageEnv env{h.ctx, editor};
      home_page(env);
      ImGui::End();
    });
    h.frame();
  }
  // The face of a task button: its title and subtitle.
  std::string task(std::string_view title) const {
    // The label holds title and subtitle with a line break between them, so the title alone
    // matches by the tail of the button's id path. A missing button gives a readable text in the
    // failed comparison instead of a null access.
    const auto* w = h.find(title);
    return w != nullptr ? w->label : "<missing>";
  }
  // A value of the board summary.
  std::string summary(std::string_view key) const {
    // Relies on drawing order: the value is the widget recorded right after its key. For
    // "Location" the key's path is "home/Board summary/Location/Location", and the label of the
    // next record is returned. The bound i + 1 < size keeps that next record in range and also
    // holds for an empty registry.
    const auto& widgets = h.registry().widgets();
    for (std::size_t i = 0; i + 1 < widgets.size(); ++i)
      if (widgets[i].path == "home/Board summary/" + std::string(key) + "/" + std::string(key))
        return widgets[i + 1].label;
    return "<missing>";
  }

  // The draw callback holds `this`, so a Home has to stay where it was built; the harness member
  // can't be copied, which rules out copying a Home as well. The display is larger than the 900 by
  // 1400 window, so the window's edges lie on screen.
  EditorState editor;
  SettingsHarness h{ImVec2(1000, 1500)};
};

// Each case edits a fresh default draft and lists just the faces and summary values that its edit
// decides. An empty list means that side isn't checked in that case.
TEST(HomePage, SubtitlesAndSummaryFollowTheDraft) {
  struct Case {
    const char* name;
    std::function<void(config::AppConfig&)> edit;
    std::vector<std::pair<std::string, std::string>> tasks;    // title, whole face
    std::vector<std::pair<std::string, std::string>> summary;  // key, value
  };
  const std::vector<Case> cases = {
      {"counts of times and classes",
       [](config::AppConfig& c) {
         // The subtitle counts list entries: three times give "3 Shacharis", one gives "1 Mincha",
         // and a cleared list still shows as "0 Maariv" instead of being left out.
         c.services.shacharis = {"06:30", "07:00", "08:00"};
         c.services.mincha = {"13:30"};
         c.services.maariv.clear();
         c.classes.items.clear();
       },
       {{"Tefillah times", "Tefillah times\n3 Shacharis  |  1 Mincha  |  0 Maariv"},
        {"Shiurim", "Shiurim\n0 scheduled classes"}},
       {}},
      {"payments on, replacing the yahrzeits",
       [](config::AppConfig& c) {
         // The replaced panel is named in the summary but not on the task button, so the two texts
         // are checked separately.
         c.payments.enabled = true;
         c.payments.replace = config::PaymentReplacePanel::mispalelim;
       },
       {{"Donation QR codes", "Donation QR codes\nEnabled - manage payment links and QR codes"}},
       {{"Payment panel", "Enabled, replacing Yahrzeits"}}},
      {"payments off",
       [](config::AppConfig& c) { c.payments.enabled = false; },
       {{"Donation QR codes", "Donation QR codes\nAdd Cash App, Venmo, PayPal, Zelle, or another payment link"}},
       {{"Payment panel", "Disabled"}}},
      {"empty location name, English, weather and live panel on",
       [](config::AppConfig& c) {
         // An empty name must still leave the line break on the button and a value cell in the
         // summary. The expected "" differs from "<missing>", and were the cell left out, the
         // lookup would return the label of whatever widget came next.
         c.location.name.clear();
         c.ui.language = config::DisplayLanguage::english;
         c.weather.enabled = true;
         c.experimental.web_embed_enabled = true;
       },
       {{"Location & weather", "Location & weather\n"}},
       {{"Location", ""}, {"Language", "English"}, {"Weather", "Enabled"}, {"Live panel", "Enabled"}}},
      {"owner text with format and id characters",
       [](config::AppConfig& c) { c.location.name = "Shul %s ##1"; },
       {{"Location & weather", "Location & weather\nShul %s ##1"}},
       {{"Location", "Shul %s ##1"}}},
      {"paired, Hebrew, weather off",
       [](config::AppConfig& c) {
         // A token that isn't empty is what makes the page say "Paired"; the last case clears it
         // to get the other subtitle.
         c.remote_management.board_token = "token";
         c.ui.language = config::DisplayLanguage::hebrew;
         c.weather.enabled = false;
       },
       {{"Remote management", "Remote management\nPaired - manage connection and device name"}},
       {{"Language", "Hebrew"}, {"Weather", "Disabled"}}},
      {"not paired",
       [](config::AppConfig& c) { c.remote_management.board_token.clear(); },
       {{"Remote management", "Remote management\nPair an owner's phone or computer"},
        {"Weekly names & notices", "Weekly names & notices\nUpdate yahrzeits, announcements, and ticker text"},
        {"System setup", "System setup\nDatasets, alerts, live streams, and testing"}},
       {}},
  };
  for (const auto& c : cases) {
    auto draft = config::AppConfig::defaults();
    c.edit(draft);
    // A new Home for each case brings its own ImGui context and editor, so no widget state carries
    // over.
    Home home(draft);
    for (const auto& [title, face] : c.tasks) EXPECT_EQ(home.task(title), face) << c.name;
    for (const auto& [key, value] : c.summary) EXPECT_EQ(home.summary(key), value) << c.name << ": " << key;
  }
}

TEST(HomePage, TasksJumpToTheirPagesAndGuidedSetupSwitchesToTheWizard) {
  const std::vector<std::pair<std::string, OwnerPage>> jumps = {
      {"Tefillah times", OwnerPage::tefillos},       {"Shiurim", OwnerPage::shiurim},
      {"Weekly names & notices", OwnerPage::weekly_content}, {"Donation QR codes", OwnerPage::donations},
      {"Look of the board", OwnerPage::appearance},  {"Location & weather", OwnerPage::location},
      {"Remote management", OwnerPage::remote},      {"System setup", OwnerPage::advanced},
  };
  for (const auto& [title, page] : jumps) {
    Home home(config::AppConfig::defaults());
    // Set beforehand so that the check below proves the jump clears a message left from earlier;
    // on a fresh editor it could pass without any clearing.
    home.editor.status_message = "old";
    home.h.click(title);
    EXPECT_EQ(home.editor.page, static_cast<std::uint8_t>(page)) << title;
    EXPECT_FALSE(home.editor.status_message) << title;
  }
  Home home(config::AppConfig::defaults());
  // Starts away from step 0, so the reset to the first step can be seen.
  home.editor.wizard_step = 3;
  home.editor.status_message = "old";
  home.h.click("Guided setup");
  EXPECT_TRUE(home.editor.wizard_mode);
  EXPECT_EQ(home.editor.wizard_step, 0);
  EXPECT_FALSE(home.editor.status_message);
  // Guided setup switches mode inside the open settings window: it neither closes the window nor
  // moves to another page.
  EXPECT_TRUE(home.editor.settings_open);
  EXPECT_EQ(home.editor.page, 0);
}

TEST(HomePage, SummaryKeysAreStrongInTheEmphasisColourAndHeadingIsInUpperCase) {
  Home home(config::AppConfig::defaults());
  EXPECT_TRUE(home.h.has_label("WHAT WOULD YOU LIKE TO UPDATE?"));
  EXPECT_TRUE(home.h.has_label("Choose a common task. Changes are not displayed until you select Save changes."));
  for (const char* card : {"ROUTINE UPDATES", "BOARD SETUP", "BOARD SUMMARY"}) EXPECT_TRUE(home.h.has_label(card)) << card;
  // Summary cells are as wide as their text: one line each.
  const auto* location = home.h.find("Board summary/Location/Location");
  const auto* language = home.h.find("Board summary/Language/Language");
  ASSERT_TRUE(location && language);
  // A cell wrapped onto a second line would be at least two line heights tall, so 1.5 separates
  // one line from two with room for rounding. The width check below catches a cell squeezed to a
  // few letters.
  EXPECT_LT(location->rect.height(), 1.5f * ImGui::GetTextLineHeight());
  EXPECT_GT(location->rect.width(), 4 * ImGui::GetFontSize());
  EXPECT_GT(language->rect.y0, location->rect.y1);  // the next row
  // The emphasis colour reads on the card body.
  const auto lum = [](kit::Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  // The weights add up to 1 and are applied to the raw 0 to 255 channels, so brightness also runs
  // from 0 to 255. The text colour has to be more than 100 of those steps lighter than the card
  // body.
  EXPECT_GT(lum(kit::palette::EMPHASIS) - lum(kit::palette::DARK_BROWN), 100);
}

}  // namespace
}  // namespace halvoro::app::settings
