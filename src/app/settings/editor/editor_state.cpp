/*
 * Builds the settings editor's state from the applied configuration and turns it back into one to
 * save. The time zone is edited as text beside the draft, so draft.timezone can lag until
 * candidate_config overlays that text. Draft and baseline text come from the same configuration
 * and must be replaced together.
 */
#include "src/app/settings/editor/editor_state.h"

#include "src/base/unicode.h"
#include "src/config/toml_writer.h"

namespace halvoro::app {

std::string baseline_toml_of(const config::AppConfig& config) {
  auto text = config::write_app_config_toml(config, config::TomlLayout::compact);
  return text ? std::move(*text) : std::string();
}

EditorState editor_draft_from_config(const config::AppConfig& config, std::string path) {
  EditorState e;
  e.draft = config;
  e.baseline_toml = baseline_toml_of(config);
  e.timezone_text = config.timezone.value_or("");
  e.config_path = std::move(path);
  e.settings_open = !config.onboarding_completed;
  e.wizard_mode = !config.onboarding_completed;
  return e;
}

void toggle_settings_window(EditorState& e, const config::AppConfig& applied) {
  e.settings_open = !e.settings_open;
  e.status_message.reset();
  e.testing_message.reset();
  e.zip_busy = false;
  e.zip_status.reset();
  // Dropping a receiver, here and below, keeps a late answer meant for the old draft from reaching
  // the new one through collect_settings_jobs.
  e.zip_rx.reset();
  e.qr_target = NO_QR_TARGET;
  e.qr_status.reset();
  e.qr_import_rx.reset();
  e.paste_text.clear();
  e.backup_message.reset();
  e.pairing_rx.reset();
  e.pairing_status.reset();
  if (e.settings_open) {
    e.draft = applied;
    e.baseline_toml = baseline_toml_of(applied);
    e.page = 0;
    e.timezone_text = applied.timezone.value_or("");
  }
}

}  // namespace halvoro::app

namespace halvoro::app::settings {

std::optional<std::string> timezone_from_text(std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  // Blanks alone mean no zone, while " UTC " gives "UTC".
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

config::AppConfig candidate_config(const EditorState& e) {
  config::AppConfig c = e.draft;
  c.timezone = timezone_from_text(e.timezone_text);
  return c;
}

}  // namespace halvoro::app::settings
