/*
 * Draws the frame around the settings pages and carries out the actions on the draft they edit.
 * The window checks the draft once per pass, turns the issues into id paths marked while the page
 * draws, and gives that same check to the page bar and the save bar, so an edit made on a page
 * reaches the count and the save button one frame later. Saving validates again, writes the file
 * and only then hands over a copy in `pending_apply`. The baseline text serves both to detect
 * changes and to undo them.
 */
#include "src/app/settings/owner_center.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/tefillos.h"
#include "src/base/unicode.h"
#include "src/config/readers/document_readers.h"
#include "src/config/time_of_day.h"

namespace halvoro::app::settings {

using namespace kit::palette;

DraftCheck check_draft(const EditorState& e) {
  const config::AppConfig candidate = candidate_config(e);
  DraftCheck out;
  out.issues = candidate.validation_errors();
  // Comparing texts needs no record of edits: typing a value and then typing the old one back
  // makes the draft clean again.
  out.dirty = baseline_toml_of(candidate) != e.baseline_toml;
  return out;
}

// Messages A, B, A give A, B. The counts in the two bars use the full list, so they can say 3
// above two listed lines.
std::vector<std::string> distinct_issues(const std::vector<std::string>& issues) {
  std::vector<std::string> out;
  for (const auto& m : issues)
    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

// Messages are matched by how they begin, case included, so rewording a validation message without
// changing its start here silently loses the mark. The result can hold the same field more than
// once. Times are found by parsing `c` again, so its rows must stand in the order the pages draw
// them.
std::vector<std::string> issue_fields(const config::AppConfig& c, const std::vector<std::string>& issues) {
  std::vector<std::string> out;
  auto names = [&](std::string_view start) {
    return std::any_of(issues.begin(), issues.end(), [&](const std::string& m) { return m.starts_with(start); });
  };
  // Messages that name one setting: the fields bound to it, wherever a page shows it.
  static constexpr std::pair<std::string_view, std::string_view> FIELDS[] = {
      {"Invalid timezone", "timezone"},
      {"Latitude ", "latitude"},
      {"Longitude ", "longitude"},
      {"Elevation ", "elevation"},
      {"Weather User-Agent", "user_agent"},
      {"Weather refresh interval", "refresh_minutes"},
      {"Weather forecast periods", "max_periods"},
      {"Live stream URL", "web_embed_url"},
      {"Remote management service", "service_url"},
      {"Remote management polling", "poll_seconds"},
      {"Scroll speed multiplier", "scroll_speed"},
      {"Overrides directory", "overrides_dir"},
      {"Hayom Yom dataset directory", "hayom_yom_dir"},
      {"Raw day dataset directory", "day_raw_dir"},
      {"Sof Zman Shema alert lead", "lead_seconds"},
      {"Sof Zman Shema flash rate", "flash_hz"},
      {"Sof Zman Shema sound duration", "sound_seconds"},
      {"Payment QR rotation", "rotation_seconds"},
      {"Alos offset", "alos"},
      {"Tefillin offset", "tefillin"},
      {"Tzeis offset", "tzeis"},
      {"Motzaei Shabbos offset", "motzaei_shabbat"},
      {"Payment board ID", "board_id"},
      {"Payment campaign ID", "campaign_id"},
      {"payment gateway URL", "gateway_base_url"},
  };
  for (const auto& [start, field] : FIELDS)
    if (names(start)) out.emplace_back(field);
  // A payment method's messages start with its name: its link (or picture) is what to fix. A
  // gateway problem repeated under a method's name marks the gateway fields only.
  for (config::PaymentProvider p : config::PAYMENT_PROVIDERS) {
    const std::string method(config::provider_label(p));
    // The provider's label is both the start of its messages and a part of its id path, so
    // renaming a label changes both.
    const std::string scope = "payment_account/" + method + "/";
    if (names(method + " needs a payment URL")) {
      out.push_back(scope + "payment_url");
      out.push_back(scope + "qr_image");
    }
    if (names(method + " payment gateway URL")) out.emplace_back("gateway_base_url");
    if (names(method + " board ID")) out.emplace_back("board_id");
    if (names(method + " campaign ID")) out.emplace_back("campaign_id");
    if (names(method + " payment URL") || names(method + " Cashtag")) out.push_back(scope + "payment_url");
  }
  for (std::size_t i = 0; i < c.services.rules.size(); ++i) {
    // Messages count rules from 1 and id paths from 0: the first rule is "Tefillah rule 1 " and
    // "service_rule/0/". The trailing space keeps rule 1 from matching the messages of rule 12.
    const std::string n = "Tefillah rule " + std::to_string(i + 1) + " ";
    const std::string scope = "service_rule/" + std::to_string(i) + "/";
    if (names(n + "offset")) out.push_back(scope + "offset");
    if (names(n + "rounding")) out.push_back(scope + "rounding_minutes");
  }
  // A time that does not read: the row holding it, on the Tefillos page and in the Advanced section.
  for (const auto& view : SERVICE_TIMES_VIEWS) {
    // `view.list` is a pointer to member that selects one list of times in the services.
    const auto& list = c.services.*view.list;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!config::parse_time_of_day(list[i])) {
        const std::string entry = "/entry/" + std::to_string(i) + "/";
        out.push_back(std::string(view.name) + entry);  // the service's card on the Tefillos page
        out.push_back(view.advanced_scope + entry);
      }
  }
  // The card on the Shiurim page is marked as a whole row, while the Advanced section is marked at
  // the exact field, "class/0/time" for the first class.
  for (std::size_t i = 0; i < c.classes.items.size(); ++i)
    if (!config::parse_time_of_day(c.classes.items[i].time)) {
      out.push_back("owner_shiur/" + std::to_string(i) + "/");
      out.push_back("class/" + std::to_string(i) + "/time");
    }
  return out;
}

// On a validation or write failure the window stays open, `pending_apply` keeps its value and the
// reason goes to the status line.
void save_and_apply(EditorState& e, std::optional<config::AppConfig>& pending_apply) {
  // The timezone is typed into a text of its own, so it must enter the draft before validation;
  // otherwise the previous timezone would be checked and saved.
  e.draft.timezone = timezone_from_text(e.timezone_text);
  const auto issues = e.draft.validation_errors();
  if (!issues.empty()) {
    std::string joined;
    for (const auto& m : issues) {
      if (!joined.empty()) joined += '\n';
      joined += m;
    }
    e.status_message = std::move(joined);
    return;
  }
  // The file comes before the hand-over, so a configuration that could not be written is not
  // passed on to be applied.
  if (auto saved = e.draft.save(e.config_path); !saved) {
    e.status_message = "Failed to save: " + saved.error().to_string(": ");
    return;
  }
  pending_apply = e.draft;
  e.settings_open = false;
  e.status_message.reset();
}

// Changes just the open flag and the status message; the draft, the baseline and the file are left
// alone.
void close_without_saving(EditorState& e) {
  e.settings_open = false;
  e.status_message.reset();
}

// Rebuilds the draft by parsing the baseline text. If that text does not parse, nothing changes,
// messages included.
void reset_changes(EditorState& e) {
  auto parsed = config::parse_app_config(std::string_view(e.baseline_toml));
  if (!parsed) return;
  e.draft = std::move(*parsed);
  // Without this the timezone typed earlier would return to the restored draft at the next save.
  e.timezone_text = e.draft.timezone.value_or("");
  e.status_message.reset();
  // A pairing message speaks of credentials the draft no longer holds.
  e.pairing_status.reset();
}

namespace {

// A name's position is the number stored in `e.page`, which the window compares with
// `OwnerPage::advanced`, so this order and that enum must agree.
constexpr std::array<const char*, 9> PAGE_NAMES{"Home",       "Tefillos",  "Shiurim", "Weekly content", "Donations",
                                                "Appearance", "Location", "Remote",  "Advanced"};

}  // namespace

// Clicking the current page returns false but still clears the status message.
bool owner_page_bar(EditorState& e, const DraftCheck& check) {
  bool switched = false;
  const float w = kit::available_width();
  kit::IdScope scope("page_bar");
  kit::frame(kit::FrameStyle{.fill = DARK_BROWN, .border = RULE_GREY, .inner = kit::Margin::symmetric(6, 5)}, [&] {
    kit::min_width(std::max(w - 14, 120.0f));
    kit::wrap_row([&] {
      for (std::size_t i = 0; i < PAGE_NAMES.size(); ++i) {
        const bool current = e.page == i;
        kit::ButtonStyle style{.fill = current ? OFF_WHITE : DARK_BROWN,
                               .text = current ? DARK_BROWN : OFF_WHITE,
                               .border = current ? RULE_GREY : DARK_EDGE,
                               .min_size = ImVec2(104, 32),
                               .strong = true};
        if (kit::button(PAGE_NAMES[i], style)) {
          switched = e.page != i;
          // Takes effect before the page area is drawn, so the new page appears in this same
          // frame.
          e.page = static_cast<std::uint8_t>(i);
          e.status_message.reset();
        }
      }
      kit::separator();
      // Issues take precedence: a draft that is both edited and invalid shows the count, not
      // UNSAVED.
      if (!check.issues.empty())
        kit::colored_label(ALERT_RED, std::to_string(check.issues.size()) + " issue(s)");
      else if (check.dirty)
        kit::colored_label(GOLD, "UNSAVED");
      else
        kit::colored_label(LIGHT_GREY, "SAVED");
    });
    // The issues by name, each once, beneath their count.
    const auto issues = distinct_issues(check.issues);
    for (std::size_t i = 0; i < issues.size(); ++i) {
      kit::IdScope scope("issue", i);
      kit::colored_label(ALERT_RED, "- " + issues[i]);
    }
  });
  return switched;
}

void owner_save_bar(EditorState& e, const DraftCheck& check, std::optional<config::AppConfig>& pending_apply) {
  const float w = kit::available_width();
  kit::IdScope scope("save_bar");
  kit::frame(kit::FrameStyle{.fill = DARK_BROWN, .border = GOLD, .inner = kit::Margin::symmetric(10, 7)}, [&] {
    kit::min_width(std::max(w - 22, 120.0f));
    kit::wrap_row([&] {
      // `check` predates any edit made on the page in this frame, so the button may still be
      // enabled for a draft that has just become invalid; `save_and_apply` validates again for
      // that reason.
      if (kit::primary_button("SAVE & APPLY", ImVec2(150, 36), check.issues.empty())) save_and_apply(e, pending_apply);
      if (kit::secondary_button("CLOSE WITHOUT SAVING")) close_without_saving(e);
      if (kit::secondary_button("RESET CHANGES")) reset_changes(e);
      if (!check.issues.empty())
        kit::colored_label(WARNING_SALMON, "Fix " + std::to_string(check.issues.size()) +
                                               " highlighted configuration issue(s) before saving.");
    });
  });
}

namespace {

// A status line on a card body, where its alert red reads.
void status_line(std::string_view text) {
  kit::IdScope scope("status_line");
  kit::frame(kit::FrameStyle{.fill = DARK_BROWN, .border = ALERT_RED, .inner = kit::Margin::symmetric(8, 5)},
             [&] { kit::colored_label(ALERT_RED, text); });
}

}  // namespace

void owner_center_window(OwnerCenterEnv& env) {
  EditorState& e = env.editor;
  kit::SettingsStyle style;
  kit::owner_center_header();
  const DraftCheck check = check_draft(e);
  // Kept as a local until the function ends, so the marks are in place while the pages draw and
  // the Advanced page asks `any_marked` which sections to open.
  kit::MarkedFields marked(issue_fields(candidate_config(e), check.issues));
  owner_page_bar(e, check);
  kit::vertical_space(10);

  // Room for what follows the page area (the status line and the save bar, as tall as last frame),
  // so the save bar stays on screen on short windows.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID below_key = ImGui::GetID("page_area#below");
  const ImGuiID shown_key = ImGui::GetID("page_area#page");
  // The frame number reveals a gap: last drawn in frame 41 and again in frame 50, 41 is not 49, so
  // the page starts at its top. The defaults -1 and -2 make the first showing count as fresh too.
  const ImGuiID frame_key = ImGui::GetID("page_area#frame");
  // 70 stands in until the end of this function has measured the real height once.
  const float below = storage->GetFloat(below_key, 70.0f);
  // A page opens at its top: after a switch, and when the window was not shown the frame before.
  const bool fresh = storage->GetInt(shown_key, -1) != e.page || storage->GetInt(frame_key, -2) != ImGui::GetFrameCount() - 1;

  const float h = ImGui::GetContentRegionAvail().y;
  const bool advanced = e.page == static_cast<std::uint8_t>(OwnerPage::advanced);
  const float by_rule = advanced ? std::max(h - 90, 120.0f) : std::max(h - 100, 180.0f);
  // With `below` at 70 on an ordinary page, a height of 600 gives min(500, 530) = 500, and 200
  // gives min(180, 130) = 130. At 90 only 20 would remain, so the floor of 40 applies.
  const float max_height = std::max(40.0f, std::min(by_rule, h - below));
  // Copied before the page runs: should drawing it change `e.page`, storing the new value would
  // make the next frame skip the jump to the top.
  const std::uint8_t page_drawn = e.page;
  kit::scroll_area("page_area", kit::ScrollOptions{.max_height = max_height, .to_top = fresh},
                   [&] {
                     if (advanced) {
                       advanced_settings_page(env);
                     } else {
                       PageEnv page = env.page();
                       owner_center_page(page);
                     }
                   });
  storage->SetInt(shown_key, page_drawn);
  storage->SetInt(frame_key, ImGui::GetFrameCount());

  const float below_start = ImGui::GetCursorPosY();
  // Drawn ahead of the save bar, so a message set by a failed save shows from the next frame.
  if (e.status_message) {
    kit::vertical_space(10);
    status_line(*e.status_message);
  }
  kit::vertical_space(8);
  owner_save_bar(e, check, env.pending_apply);
  // Measured for the next frame: a start of 500, an end of 560 and a spacing of 4 store 64.
  storage->SetFloat(below_key, ImGui::GetCursorPosY() - below_start + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace halvoro::app::settings
