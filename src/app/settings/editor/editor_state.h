#pragma once
// The settings editor shared by the Owner Center and the first-run wizard: a draft copy of the
// configuration, the state of the window's jobs, the board's test state the Testing section edits,
// and the draft as it would be saved. Nothing here touches the applied configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/settings/editor/job_results.h"
#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace date {
class time_zone;
}

namespace halvoro::app {

enum class OwnerPage : std::uint8_t { home, tefillos, shiurim, weekly_content, donations, appearance, location, remote, advanced };
enum class WizardStep : std::uint8_t { welcome, location, appearance, tefillos, finish };

// `qr_target` when no account awaits an imported picture.
inline constexpr std::uint8_t NO_QR_TARGET = 5;

struct EditorState {
  config::AppConfig draft;
  std::string baseline_toml;
  std::string timezone_text;
  std::string config_path;
  std::optional<std::string> status_message;
  std::optional<std::string> testing_message;
  std::optional<std::string> zip_status;
  std::optional<JobReceiver<ZipLookupResult>> zip_rx;
  std::optional<std::string> qr_status;
  std::optional<JobReceiver<std::string>> qr_import_rx;
  std::string paste_text;
  std::optional<std::string> backup_message;
  std::optional<JobReceiver<PairingResult>> pairing_rx;
  std::optional<std::string> pairing_status;
  bool settings_open = false;
  bool wizard_mode = false;
  bool zip_busy = false;
  std::uint8_t wizard_step = 0;
  std::uint8_t qr_target = NO_QR_TARGET;
  std::uint8_t page = 0;
};

// The compact TOML text of a configuration, or empty when it cannot be written.
std::string baseline_toml_of(const config::AppConfig& config);

// A fresh editor: the draft is a copy of `config`; the window opens (as the wizard) exactly when
// onboarding was never completed.
EditorState editor_draft_from_config(const config::AppConfig& config, std::string path);

// Opens or closes the settings window, dropping every running job of the window; opening starts a
// fresh draft from the applied configuration on the Home page.
void toggle_settings_window(EditorState& editor, const config::AppConfig& applied);

// What the Owner Center may change besides the draft (its Testing section).
struct TestingState {
  std::int32_t& day_offset;
  std::string& time_override_text;
  std::optional<data::LocalTime>& time_override;
  // The zone the override is applied in (the board's); none: the device's.
  const date::time_zone* zone = nullptr;
};

}  // namespace halvoro::app

namespace halvoro::app::settings {

// The draft as it would be saved: the time zone taken from its text field (trimmed; none when
// empty).
config::AppConfig candidate_config(const EditorState& editor);
std::optional<std::string> timezone_from_text(std::string_view text);

}  // namespace halvoro::app::settings
