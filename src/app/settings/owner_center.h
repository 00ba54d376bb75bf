#pragma once
// The Owner Center: the settings window in which the owner edits a draft of the configuration. Its
// frame around the pages: the settings header, the page bar (one button per page and the issue
// count or SAVED/UNSAVED), the scroll area with the current page, the status line and the save bar
// (SAVE & APPLY, CLOSE WITHOUT SAVING, RESET CHANGES). Nothing reaches the board until SAVE & APPLY
// has saved the draft and left it in `pending_apply`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/pages/pages.h"
#include "src/config/app_config.h"

namespace halvoro::app::settings {

// What the window shows about the draft, computed afresh every frame.
struct DraftCheck {
  std::vector<std::string> issues;  // validation messages in their fixed order; empty: valid
  bool dirty = false;               // the candidate's text differs from `baseline_toml`
};
// The dirty flag compares the candidate in the layout `baseline_toml` is written in, so an
// untouched draft is never taken for an edited one.
DraftCheck check_draft(const EditorState& editor);

// The issue messages as listed under the page bar: each once, in their order.
std::vector<std::string> distinct_issues(const std::vector<std::string>& issues);
// The id paths the kit marks for these issues of `config`: a field's id ("timezone") for a message
// naming one setting, a row's scope ("owner_mincha/entry/2/") for a time that does not read.
std::vector<std::string> issue_fields(const config::AppConfig& config, const std::vector<std::string>& issues);

// The save bar's actions.
void save_and_apply(EditorState& editor, std::optional<config::AppConfig>& pending_apply);
void close_without_saving(EditorState& editor);
void reset_changes(EditorState& editor);

// The window's content, drawn into the current window.
void owner_center_window(OwnerCenterEnv& env);
// True when a page button switched to another page.
bool owner_page_bar(EditorState& editor, const DraftCheck& check);
void owner_save_bar(EditorState& editor, const DraftCheck& check, std::optional<config::AppConfig>& pending_apply);

}  // namespace halvoro::app::settings
