// The Advanced page's Backup & transfer section: the whole draft as TOML text on the clipboard, and
// a pasted configuration read, normalised and validated into the draft (saved only by Save & Apply).
#include <string>

#include "lib/shell/shell.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/base/unicode.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"

namespace halvoro::app::settings {

namespace {

void copy_configuration(OwnerCenterEnv& env) {
  auto& e = env.editor;
  // The board's credential never goes to the clipboard: the copy carries no token.
  config::AppConfig copy = e.draft;
  copy.remote_management.board_token.clear();
  auto text = config::write_app_config_toml(copy, config::TomlLayout::pretty);
  if (!text) {
    e.backup_message = "Could not copy the configuration: " + text.error().to_string();
    return;
  }
  env.ctx.copy_text(std::move(*text));
  e.backup_message = "Configuration copied. Store it in a secure document.";
}

void load_pasted_setup(EditorState& e) {
  auto parsed = config::parse_app_config(std::string_view(e.paste_text));
  if (!parsed) {
    // The quoted line is masked when it holds a credential; the text ends with a line break.
    e.backup_message =
        "The pasted setup is not valid: " + std::string(unicode::trim_end(parsed.error().log_text()));
    return;
  }
  config::AppConfig pasted = std::move(*parsed);
  // A setup from another board never takes over this board's identity with the service.
  const auto& own = e.draft.remote_management;
  pasted.remote_management.board_id = own.board_id;
  pasted.remote_management.board_token = own.board_token;
  pasted.remote_management.applied_revision = own.applied_revision;
  pasted.normalize_runtime();
  const auto issues = pasted.validation_messages();
  if (!issues.empty()) {
    std::string joined;  // masked like the parse error: a pasted credential is never shown
    for (const auto& issue : issues) joined += (joined.empty() ? "" : "; ") + issue.masked();
    e.backup_message = "Pasted setup has " + std::to_string(issues.size()) + " issue(s): " + joined;
    return;
  }
  e.draft = std::move(pasted);
  e.timezone_text = e.draft.timezone.value_or("");
  e.backup_message = "Setup loaded. Review it, then select Save & Apply.";
}

void pasted_setup_actions(EditorState& e) {
  kit::row([&] {
    if (kit::button("Validate & load pasted setup")) load_pasted_setup(e);
    if (kit::button("Clear pasted text")) {
      e.paste_text.clear();
      e.backup_message.reset();
    }
  });
}

}  // namespace

void backup_transfer_section(OwnerCenterEnv& env) {
  auto& e = env.editor;
  kit::label("Copy this board's complete setup for safekeeping or transfer to another display.");
  if (kit::button("Copy complete configuration")) copy_configuration(env);
  kit::vertical_space(8);
  kit::label("Restore or transfer a configuration");
  kit::multiline_text("paste", e.paste_text,
                      {.hint = "Paste a Halvoro configuration here", .height = 4 * ImGui::GetTextLineHeight() + 8});
  pasted_setup_actions(e);
  if (e.backup_message) kit::label(*e.backup_message);
}

}  // namespace halvoro::app::settings
