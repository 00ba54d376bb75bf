#pragma once
// The first-run wizard, drawn into the settings window while `wizard_mode` is set: five steps
// (Welcome, Location, Appearance, Tefillos, Finish) over the same draft as the Owner Center, whose
// Location, Appearance and Tefillos sections it reuses. FINISH & START DISPLAY saves the draft
// with onboarding completed and hands it to the board; SET UP LATER closes without saving.

#include <optional>
#include <string>
#include <vector>

#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/pages/pages.h"
#include "src/config/app_config.h"

namespace halvoro::app::settings {

enum class WizardStep : std::uint8_t { welcome, location, appearance, tefillos, finish };
inline constexpr std::uint8_t LAST_WIZARD_STEP = 4;

// `default_height` is the window's default height; FINISH & START DISPLAY fills `pending_apply`.
void onboarding_window(PageEnv& env, float default_height, std::optional<config::AppConfig>& pending_apply);

// The parts of the window.
void wizard_step_chips(const EditorState& editor);
void onboarding_step_content(PageEnv& env);
void installation_summary_grid(const config::AppConfig& config);
void onboarding_ready_check(const std::vector<std::string>& issues);
void onboarding_navigation(EditorState& editor, std::optional<config::AppConfig>& pending_apply);

// The draft as FINISH would save it: the zone from its field (trimmed; none when empty) and
// onboarding completed.
config::AppConfig wizard_candidate(const EditorState& editor);

// The two ways out.
void finish_setup(EditorState& editor, std::optional<config::AppConfig>& pending_apply);
void set_up_later(EditorState& editor);

}  // namespace halvoro::app::settings
