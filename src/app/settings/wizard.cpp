/*
 * Runs the guided first setup: a row of step names, the current step's page, a status line and the
 * navigation buttons, all drawn afresh each frame. `wizard_step` in the editor state chooses the
 * page, and the buttons move it. The steps edit the shared draft, while the last one reviews and
 * validates a copy with setup marked as completed. Finishing saves the draft first, and only then
 * hands it over through `pending_apply` and closes the wizard; leaving for later closes it without
 * saving.
 */
#include "src/app/settings/wizard.h"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "src/app/settings/kit/kit.h"

namespace halvoro::app::settings {

namespace {

using namespace kit::palette;

// One name for each step, in the order of the cases in `onboarding_step_content`; the two must be
// changed together.
constexpr std::array<std::string_view, 5> CHIP_LABELS = {"Welcome", "Location", "Appearance", "Tefillos", "Finish"};
// Indexed by the numeric value of the theme, so the order must follow the enum.
constexpr std::array<std::string_view, 6> THEME_LABELS = {"Heritage", "Classic dark", "Steel blue",
                                                          "Forest",   "High contrast", "Paper light"};

void welcome_step() {
  kit::page_heading("Set up your shul board",
                    "This guided setup configures the essentials. You can change every option later in the Owner Center.");
  kit::owner_card("What Halvoro prepares automatically", [] {
    constexpr std::array<std::string_view, 4> LINES = {
        "Hebrew and civil dates, parsha, holidays, Rosh Chodesh, and seasonal tefillah text",
        "Location-aware zmanim, candle lighting, Shabbos ending, and weather",
        "Daily Tehillim, Tanya, Rambam, Sefer Hamitzvot, Hayom Yom, and Jewish history",
        "A full-screen board designed for an unattended display",
    };
    for (std::size_t i = 0; i < LINES.size(); ++i) {
      // Gives each line an id scope of its own; the number drawn beside it is i + 1 padded to two
      // digits, "01" to "04".
      kit::IdScope scope("prepared", i);
      kit::wrap_row([&] {
        kit::strong_label(fmt::format("{:02}", i + 1), GOLD);
        kit::label(LINES[i]);
      });
    }
  });
  kit::owner_card("Before you begin", [] {
    kit::label("Have your shul's ZIP code and regular weekday tefillah times available.");
    kit::label("Setup usually takes about two minutes and can be completed with touch, mouse, or keyboard.");
  });
}

void finish_step(const EditorState& editor) {
  kit::page_heading("Review your board", "Confirm these essentials, then save and start the display.");
  // The summary, the ready check and the Finish button all use this kind of candidate, so the
  // issues listed here are the very ones that keep the button disabled.
  const config::AppConfig candidate = wizard_candidate(editor);
  kit::owner_card("Installation summary", [&] { installation_summary_grid(candidate); });
  const auto issues = candidate.validation_errors();
  kit::owner_card("Ready check", [&] { onboarding_ready_check(issues); });
  // On a card body: off-white does not read on the window's taupe.
  const float w = kit::available_width();
  kit::frame({.fill = DARK_BROWN, .border = RULE_GREY, .inner = kit::Margin::all(11)}, [&] {
    // The 24 covers the margin of 11 on both sides, with 2 to spare. The floor of 100 keeps the
    // width positive when the window is very narrow.
    kit::min_width(std::max(w - 24, 100.0f));
    kit::label("To reopen settings later, select the gold MENU button and then SETTINGS.");
  });
}

}  // namespace

// Works on a copy, so merely looking at the last step does not mark the draft's setup as
// completed.
config::AppConfig wizard_candidate(const EditorState& editor) {
  config::AppConfig candidate = candidate_config(editor);
  candidate.onboarding_completed = true;
  return candidate;
}

void wizard_step_chips(const EditorState& editor) {
  kit::wrap_row([&] {
    for (std::size_t i = 0; i < CHIP_LABELS.size(); ++i) {
      if (i > 0) kit::label("/", {.color = LIGHT_GREY});
      // A step number past the end lights the last chip, in line with the default case that draws
      // the finish page for it.
      const bool current = i == std::min<std::size_t>(editor.wizard_step, LAST_WIZARD_STEP);
      kit::IdScope scope("chip", i);
      kit::label(std::to_string(i + 1) + "  " + std::string(CHIP_LABELS[i]),
                 {.color = current ? GOLD : OFF_WHITE, .strong = true});
    }
  });
}

void onboarding_step_content(PageEnv& env) {
  switch (env.editor.wizard_step) {
    case 0: welcome_step(); break;
    case 1: location_weather_section(env); break;
    case 2: appearance_section(env); break;
    case 3: tefillah_schedule_section(env); break;
    default: finish_step(env.editor); break;
  }
}

void installation_summary_grid(const config::AppConfig& c) {
  // Checked against the number of labels before use, so a theme value without a label shows as an
  // empty text instead of reading past the array.
  const auto theme = static_cast<std::size_t>(c.ui.theme);
  const std::array<std::pair<std::string_view, std::string>, 6> rows = {{
      {"Location", c.location.name},
      {"Calendar", c.location.israel ? "Israel" : "Diaspora"},
      {"Language", c.ui.language == config::DisplayLanguage::hebrew ? "Hebrew" : "English"},
      {"Theme", theme < THEME_LABELS.size() ? std::string(THEME_LABELS[theme]) : std::string()},
      {"Tefillos", std::to_string(c.services.shacharis.size()) + " Shacharis, " +
                       std::to_string(c.services.mincha.size()) + " Mincha, " +
                       std::to_string(c.services.maariv.size()) + " Maariv"},
      {"Weather", c.weather.enabled ? "Enabled" : "Disabled"},
  }};
  kit::grid("installation_summary", 2, ImVec2(24, 9), [&] {
    for (const auto& [key, value] : rows) {
      // The row's key serves as its id, so the keys must stay distinct.
      kit::IdScope scope(key);
      kit::next_cell();
      kit::strong_label(key, GOLD);
      kit::next_cell();
      kit::label(value);
    }
  });
}

// Takes the issues ready-made, so the caller decides which configuration is judged.
void onboarding_ready_check(const std::vector<std::string>& issues) {
  if (issues.empty()) {
    kit::strong_label("READY TO START", READY_GREEN);
    kit::label("Your configuration is valid. Select Finish & Start Display below.");
    return;
  }
  kit::colored_label(ALERT_RED, "Please correct " + std::to_string(issues.size()) + " item(s) before finishing:");
  for (std::size_t i = 0; i < issues.size(); ++i) {
    kit::IdScope scope("issue", i);
    kit::label("• " + issues[i]);
  }
}

void finish_setup(EditorState& e, std::optional<config::AppConfig>& pending_apply) {
  // The time zone is edited as text outside the draft and has to be brought in before the save, or
  // the file would keep the earlier zone.
  e.draft.timezone = timezone_from_text(e.timezone_text);
  e.draft.onboarding_completed = true;
  // On failure the wizard stays open with the reason shown, and nothing is handed over to be
  // applied, so the owner can try again.
  if (auto saved = e.draft.save(e.config_path); !saved) {
    e.status_message = "Failed to save setup: " + saved.error().to_string(": ");
    return;
  }
  pending_apply = e.draft;
  // The baseline is taken from the draft just saved, so it matches what the file now holds.
  e.baseline_toml = baseline_toml_of(e.draft);
  e.settings_open = false;
  e.wizard_mode = false;
  e.status_message.reset();
}

// Neither saves nor applies anything. The draft is not reset, so entries made so far stay in the
// editor state.
void set_up_later(EditorState& e) {
  e.settings_open = false;
  e.wizard_mode = false;
  e.status_message.reset();
}

void onboarding_navigation(EditorState& e, std::optional<config::AppConfig>& pending_apply) {
  // Clamped, so a stored step past the end still gets the last step's buttons, and BACK leads from
  // there to the step before the last.
  const std::uint8_t step = std::min(e.wizard_step, LAST_WIZARD_STEP);
  kit::wrap_row([&] {
    if (step > 0) {
      const kit::ButtonStyle back{.fill = DARK_EDGE, .text = OFF_WHITE, .min_size = {90, 36}, .strong = true};
      if (kit::button("BACK", back)) {
        // Cannot go below 0, since the button is drawn only for steps above it. The cast is needed
        // because arithmetic on a `uint8_t` yields an int.
        e.wizard_step = static_cast<std::uint8_t>(step - 1);
        e.status_message.reset();
      }
    }
    if (step < LAST_WIZARD_STEP) {
      if (kit::primary_button(step == 0 ? "BEGIN SETUP" : "NEXT", {140, 36})) {
        e.wizard_step = static_cast<std::uint8_t>(step + 1);
        e.status_message.reset();
      }
    } else {
      // Validated on every frame of the last step, so the button becomes usable as soon as the
      // last issue is gone.
      const bool valid = wizard_candidate(e).validation_errors().empty();
      if (kit::primary_button("FINISH & START DISPLAY", {210, 36}, valid)) finish_setup(e, pending_apply);
    }
    if (kit::secondary_button("SET UP LATER")) set_up_later(e);
    kit::tooltip("Close for now; setup will return next time");
  });
}

void onboarding_window(PageEnv& env, float default_height, std::optional<config::AppConfig>& pending_apply) {
  kit::SettingsStyle style;
  kit::IdScope scope("wizard");
  kit::owner_center_header();
  const float w = kit::available_width();
  kit::frame({.fill = DARK_BROWN, .border = RULE_GREY, .inner = kit::Margin::symmetric(8, 6)}, [&] {
    kit::min_width(std::max(w - 18, 120.0f));
    wizard_step_chips(env.editor);
  });
  kit::vertical_space(8);
  // Each step opens at its top: after a step change, and when the window was not shown the frame
  // before.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The two values are kept in the window's ImGui storage, not in the editor state: the step last
  // drawn and the frame it was drawn in.
  const ImGuiID shown_key = ImGui::GetID("wizard_step#shown");
  const ImGuiID frame_key = ImGui::GetID("wizard_step#frame");
  const std::uint8_t step = env.editor.wizard_step;
  // Step 2 drawn in frame 100 stores 2 and 100, so in frame 101 both match and the scroll position
  // stays. If the wizard is next drawn in frame 140, 100 is not 139 and the page opens at its top.
  // The defaults -1 and -2 can match no real step or frame, so the first showing counts as fresh
  // too.
  const bool fresh =
      storage->GetInt(shown_key, -1) != step || storage->GetInt(frame_key, -2) != ImGui::GetFrameCount() - 1;
  kit::scroll_area("wizard_step",
                   {.max_height = std::max(default_height - 300, 160.0f), .shrink_to_content = true, .to_top = fresh},
                   [&] { onboarding_step_content(env); });
  // Stores the step this frame began with. A button pressed below changes `wizard_step`
  // afterwards, so the next frame sees a difference and scrolls to the top.
  storage->SetInt(shown_key, step);
  storage->SetInt(frame_key, ImGui::GetFrameCount());
  // Drawn before the navigation, so the message of a failed save appears on the next frame.
  if (env.editor.status_message) {
    kit::vertical_space(6);
    // On a card body, where its alert red reads.
    kit::IdScope line("status_line");
    kit::frame({.fill = DARK_BROWN, .border = ALERT_RED, .inner = kit::Margin::symmetric(8, 5)},
               [&] { kit::colored_label(ALERT_RED, *env.editor.status_message); });
  }
  kit::vertical_space(8);
  // The navigation comes last, so a click changes the step only after this frame's chips and page
  // are drawn.
  kit::frame({.fill = DARK_BROWN, .border = GOLD, .inner = kit::Margin::symmetric(10, 7)},
             [&] { onboarding_navigation(env.editor, pending_apply); });
}

}  // namespace halvoro::app::settings
