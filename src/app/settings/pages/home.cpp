// The Home page: the owner's common tasks as large buttons that jump to their page, the guided setup,
// and a summary of how the board is set up, all read from the draft.
#include <array>
#include <string>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

// Indexed by the number of the `PaymentReplacePanel` value, so the order here must follow the
// enum.
constexpr std::array<const char*, 6> REPLACE_PANEL_LABELS{
    "Jewish History", "Hayom Yom (Hebrew)", "Hayom Yom (English)", "Tehillim", "Daily Study", "Yahrzeits"};

// A value past the sixth gives an empty string instead of reading outside the table; the summary
// line then ends after "replacing".
const char* replace_panel_label(config::PaymentReplacePanel panel) {
  const auto i = static_cast<std::size_t>(panel);
  return i < REPLACE_PANEL_LABELS.size() ? REPLACE_PANEL_LABELS[i] : "";
}

// A jump to another page; like every navigation it clears the status line.
void go_to(EditorState& e, OwnerPage page) {
  e.page = static_cast<std::uint8_t>(page);
  e.status_message.reset();
}

// The counts are taken from the draft on every call, so they include unsaved entries. With three,
// two and one times the first caption reads "3 Shacharis  |  2 Mincha  |  1 Maariv".
void routine_updates_tasks(EditorState& e) {
  const auto& s = e.draft.services;
  const std::string services = std::to_string(s.shacharis.size()) + " Shacharis  |  " +
                               std::to_string(s.mincha.size()) + " Mincha  |  " + std::to_string(s.maariv.size()) +
                               " Maariv";
  if (kit::task_button("Tefillah times", services)) go_to(e, OwnerPage::tefillos);
  const std::string classes = std::to_string(e.draft.classes.items.size()) + " scheduled classes";
  if (kit::task_button("Shiurim", classes)) go_to(e, OwnerPage::shiurim);
  if (kit::task_button("Weekly names & notices", "Update yahrzeits, announcements, and ticker text"))
    go_to(e, OwnerPage::weekly_content);
}

void board_setup_tasks(EditorState& e) {
  const auto& d = e.draft;
  if (kit::task_button("Guided setup", "Walk through location, appearance, and tefillah times")) {
    // Starts the guided setup from its first step, even if it was left halfway before. `e.page`
    // stays as it is, and since `go_to` is not used the status line is cleared here.
    e.wizard_mode = true;
    e.wizard_step = 0;
    e.status_message.reset();
  }
  // Only the caption depends on the switch; the button leads to the same page either way.
  if (kit::task_button("Donation QR codes", d.payments.enabled
                                                ? "Enabled - manage payment links and QR codes"
                                                : "Add Cash App, Venmo, PayPal, Zelle, or another payment link"))
    go_to(e, OwnerPage::donations);
  if (kit::task_button("Look of the board", "Theme, font, language, logo, and scrolling"))
    go_to(e, OwnerPage::appearance);
  if (kit::task_button("Location & weather", d.location.name)) go_to(e, OwnerPage::location);
  // A non-empty board token alone counts as paired; no connection is tried here.
  if (kit::task_button("Remote management", !d.remote_management.board_token.empty()
                                                ? "Paired - manage connection and device name"
                                                : "Pair an owner's phone or computer"))
    go_to(e, OwnerPage::remote);
  if (kit::task_button("System setup", "Datasets, alerts, live streams, and testing")) go_to(e, OwnerPage::advanced);
}

void board_summary_grid(const config::AppConfig& d) {
  const auto enabled = [](bool on) { return on ? "Enabled" : "Disabled"; };
  // Only an enabled donation card names its panel; while payments are off the stored `replace` is
  // left out.
  const std::string payment = d.payments.enabled
                                  ? std::string("Enabled, replacing ") + replace_panel_label(d.payments.replace)
                                  : std::string("Disabled");
  // The second member is a std::string, so each row owns its text and plain literals, draft names
  // and the joined payment line all fit the same loop.
  const std::array<std::pair<const char*, std::string>, 5> rows{{
      {"Location", d.location.name},
      {"Language", d.ui.language == config::DisplayLanguage::hebrew ? "Hebrew" : "English"},
      {"Weather", enabled(d.weather.enabled)},
      {"Live panel", enabled(d.experimental.web_embed_enabled)},
      {"Payment panel", payment},
  }};
  kit::grid("board_summary", 2, ImVec2(24, 8), [&] {
    for (const auto& [key, value] : rows) {
      // Scopes each row by its caption, so the captions must stay distinct.
      kit::IdScope scope(key);
      kit::next_cell();
      kit::strong_label(key);
      kit::next_cell();
      kit::label(value);
    }
  });
}

}  // namespace

// The scope is opened before any card, which keeps the ids on this page apart from those of other
// pages.
void home_page(PageEnv& env) {
  EditorState& e = env.editor;
  kit::IdScope scope("home");
  kit::page_heading("What would you like to update?",
                    "Choose a common task. Changes are not displayed until you select Save changes.");
  kit::owner_card("Routine updates", [&] { routine_updates_tasks(e); });
  kit::owner_card("Board setup", [&] { board_setup_tasks(e); });
  kit::owner_card("Board summary", [&] { board_summary_grid(e.draft); });
}

}  // namespace halvoro::app::settings
