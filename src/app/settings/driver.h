#pragma once
// While the settings window is open: the window's job results, the wizard or the Owner Center, and
// the configuration the window saved during the frame.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>

#include "src/app/settings/editor/editor_state.h"
#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace shell {
class Context;
}
namespace halvoro::ui::kit {
class FontBook;
}

namespace halvoro::app {

// Takes the results of the QR import, the ZIP lookup and the pairing request into the draft and
// their status lines. Returns true when a job still runs that wants an early repaint.
bool collect_settings_jobs(EditorState& editor);

// The pairing status text for a result, with the service address of the draft.
std::string pairing_status_text(const PairingResult& result, const std::string& service_url);

// The wizard's default height for a screen height in points.
float wizard_default_height(float screen_height);
float wizard_default_width(float screen_width);
// The Owner Center's first size: 940 x 720, or the screen less a margin where that does not fit.
ImVec2 owner_center_default_size(float screen_width, float screen_height);

// Escape while the settings window is open: closes an open drop-down list, else lets go of the
// field being edited, else closes the window (keeping its draft and jobs). True when it closed the
// window.
bool settings_escape(EditorState& editor);

// Steps 1 to 4 of the settings window for one frame: the job results, then the wizard or the Owner
// Center in the shared window frame, drawing with the board's `fonts`; fills `pending_apply` when
// the window saved (the caller applies it at the end of the frame).
void settings_window(shell::Context& ctx, EditorState& editor, TestingState testing,
                     std::optional<data::LocalTime> shema_time, std::optional<config::AppConfig>& pending_apply,
                     const ui::kit::FontBook* fonts = nullptr);

}  // namespace halvoro::app
