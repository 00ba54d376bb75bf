#include "src/app/settings/driver.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <variant>

#include "lib/shell/shell.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/owner_center.h"
#include "src/app/settings/wizard.h"

namespace halvoro::app {
namespace {

template <typename T, typename OnValue, typename OnError, typename OnGone>
bool poll(std::optional<JobReceiver<T>>& rx, OnValue on_value, OnError on_error, OnGone on_gone) {
  if (!rx) return false;
  auto got = rx->try_recv();
  if (std::holds_alternative<Empty>(got)) return true;
  if (auto* v = std::get_if<std::expected<T, std::string>>(&got)) {
    if (*v)
      on_value(**v);
    else
      on_error(v->error());
  } else {
    on_gone();
  }
  rx.reset();
  return false;
}

config::PaymentAccountConfig* account_at(config::PaymentsConfig& p, std::uint8_t index) {
  switch (index) {
    case 0: return &p.zelle;
    case 1: return &p.cash_app;
    case 2: return &p.venmo;
    case 3: return &p.paypal;
    case 4: return &p.custom;
    default: return nullptr;
  }
}

// The settings windows' frame: a taupe fill, a 2-point rule grey outline, a 10-point margin, square
// corners, no outer margin.
void push_window_frame() {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(143, 140, 126, 255));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(157, 156, 146, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 2.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
}
void pop_window_frame() {
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace

std::string pairing_status_text(const PairingResult& r, const std::string& service_url) {
  std::string service = service_url;
  while (!service.empty() && service.back() == '/') service.pop_back();
  return "PAIRING CODE: " + r.pairing_code + "\nOpen " + service +
         "/vantrel/ on the owner's phone. Select Save & Apply on this display after the owner pairs. "
         "This code expires at " +
         r.expires_at + ".";
}

bool collect_settings_jobs(EditorState& e) {
  bool wants_repaint = false;
  const bool qr_running = e.qr_import_rx.has_value();
  wants_repaint |= poll<std::string>(
      e.qr_import_rx,
      [&](const std::string& data) {
        if (auto* account = account_at(e.draft.payments, e.qr_target)) {
          account->qr_image_data = data;
          e.qr_status = "QR image imported. Select Save changes to apply it.";
        }
      },
      [&](const std::string& error) { e.qr_status = error; },
      [&] { e.qr_status = "QR image import was interrupted."; });
  if (qr_running && !e.qr_import_rx) e.qr_target = NO_QR_TARGET;

  const bool zip_running = e.zip_rx.has_value();
  poll<ZipLookupResult>(
      e.zip_rx,
      [&](const ZipLookupResult& r) {
        e.draft.location.zip_code = r.zip;
        e.draft.location.latitude = r.latitude;
        e.draft.location.longitude = r.longitude;
        e.draft.location.name = r.label;
        e.zip_status = "Updated location from ZIP " + r.zip;
      },
      [&](const std::string& error) { e.zip_status = "ZIP lookup failed: " + error; },
      [&] { e.zip_status = "ZIP lookup failed: disconnected"; });
  if (zip_running && !e.zip_rx) e.zip_busy = false;

  wants_repaint |= poll<PairingResult>(
      e.pairing_rx,
      [&](const PairingResult& r) {
        auto& rm = e.draft.remote_management;
        rm.enabled = true;
        rm.board_id = r.board_id;
        rm.board_token = r.board_token;
        rm.applied_revision = 0;
        e.pairing_status = pairing_status_text(r, rm.service_url);
      },
      [&](const std::string& error) { e.pairing_status = "Pairing failed: " + error; },
      [&] { e.pairing_status = "Pairing request was interrupted."; });
  return wants_repaint;
}

float wizard_default_width(float w) { return std::clamp(w - 24.0f, 340.0f, 900.0f); }
float wizard_default_height(float h) { return std::clamp(h - 24.0f, 460.0f, 740.0f); }

ImVec2 owner_center_default_size(float w, float h) {
  // The full size where it fits; on a smaller screen the screen less the wizard's margin.
  return ImVec2(std::max(360.0f, std::min(940.0f, w - 24.0f)), std::max(120.0f, std::min(720.0f, h - 24.0f)));
}

bool settings_escape(EditorState& editor) {
  // An open drop-down list closes first.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    ImGui::ClosePopupToLevel(0, true);
    return false;
  }
  // A field being edited or dragged lets go first; a text field takes the Escape itself.
  if (ImGui::GetActiveID() != 0) {
    if (!ImGui::GetIO().WantTextInput) ImGui::ClearActiveID();
    return false;
  }
  editor.settings_open = false;
  editor.status_message.reset();
  return true;
}

void settings_window(shell::Context& ctx, EditorState& editor, TestingState testing,
                     std::optional<data::LocalTime> shema_time, std::optional<config::AppConfig>& pending_apply,
                     const ui::kit::FontBook* fonts) {
  // The QR import and the pairing request want their result soon after it arrives.
  const bool zip_running = editor.zip_rx.has_value(), pairing_running = editor.pairing_rx.has_value();
  if (collect_settings_jobs(editor)) ctx.request_repaint_after(0.1);
  // A text field being edited keeps its own copy of the text and would write it back over a result
  // just taken into the draft (the ZIP code, the location name): release it first.
  if ((zip_running && !editor.zip_rx) || (pairing_running && !editor.pairing_rx)) ImGui::ClearActiveID();

  const auto screen = ctx.content_rect();
  const bool wizard = editor.wizard_mode;
  const char* title = wizard ? "Welcome to Halvoro" : "Owner Center";
  const ImVec2 size = wizard ? ImVec2(wizard_default_width(screen.width()), wizard_default_height(screen.height()))
                             : owner_center_default_size(screen.width(), screen.height());
  ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
  // The window stays wholly on the screen: never larger, and moved back inside when the screen
  // changed under it. Only its corner resizes it; a drag inside never moves it.
  const float min_width = wizard ? 340.0f : 360.0f;
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(min_width, screen.width()), 0),
                                      ImVec2(std::max(1.0f, screen.width()), std::max(1.0f, screen.height())));
  if (const ImGuiWindow* existing = ImGui::FindWindowByName(title)) {
    const ImVec2 shown(std::min(existing->Size.x, screen.width()), std::min(existing->Size.y, screen.height()));
    const ImVec2 pos(std::clamp(existing->Pos.x, screen.min.x, std::max(screen.min.x, screen.max.x - shown.x)),
                     std::clamp(existing->Pos.y, screen.min.y, std::max(screen.min.y, screen.max.y - shown.y)));
    if (pos.x != existing->Pos.x || pos.y != existing->Pos.y) ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  } else {
    ImGui::SetNextWindowPos(ImVec2(screen.min.x + std::max(0.0f, (screen.width() - size.x) / 2),
                                   screen.min.y + std::max(0.0f, (screen.height() - size.y) / 2)),
                            ImGuiCond_FirstUseEver);
  }
  // Before the window: a swipe decided in this frame must reach its widgets before they draw.
  settings::kit::FramePointer pointer;
  for (const auto& event : ctx.events())
    if (const auto* b = std::get_if<shell::PointerButtonEvent>(&event); b && b->button == shell::PointerButton::primary)
      (b->pressed ? pointer.pressed_at : pointer.released_at) = ImVec2(b->pos.x, b->pos.y);
  settings::kit::TouchFrame touch(title, pointer);
  push_window_frame();
  if (ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove)) {
    settings::kit::KitFrame kit_frame(fonts);
    if (wizard) {
      settings::PageEnv env{ctx, editor};
      settings::onboarding_window(env, size.y, pending_apply);
    } else {
      settings::OwnerCenterEnv env{ctx, editor, testing, shema_time, pending_apply};
      settings::owner_center_window(env);
    }
  }
  ImGui::End();
  pop_window_frame();
}

}  // namespace halvoro::app
