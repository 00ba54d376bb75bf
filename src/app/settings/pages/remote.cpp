// Page 7: the board's name and service, pairing with the Owner Vantrel, and the paired connection.
// Everything but the pairing request itself lands in the draft until Save & Apply.
#include <array>
#include <string>

#include "src/app/settings/editor/pairing.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/base/unicode.h"
#include "src/config/readers/document_readers.h"

namespace halvoro::app::settings {

namespace {

constexpr kit::Rgb CREDENTIALS_GREEN{155, 211, 148};

// Strips surrounding whitespace and every trailing slash, so that a path can be appended with
// exactly one: " host// " becomes "host", and the pairing card then shows "host/vantrel/". Blank
// input gives an empty string.
std::string service_base(std::string_view service_url) {
  std::string base(unicode::trim(service_url));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// While the window is open its baseline is the applied configuration's text (the window opened
// from it, and nothing is applied before it closes).
std::string applied_service_url(const EditorState& e) {
  // The baseline is parsed again on each call, which happens only when pairing starts. Text that
  // does not parse yields an empty URL instead of an error.
  auto applied = config::parse_app_config(std::string_view(e.baseline_toml));
  return applied ? applied->remote_management.service_url : std::string();
}

}  // namespace

bool pairing_allowed(bool request_running, std::string_view service_url) {
  return !request_running && unicode::trim(service_url).starts_with("https://");
}

void remote_this_display_body(PageEnv& env) {
  auto& rm = env.editor.draft.remote_management;
  kit::row([&] {
    kit::label("Display name:");
    kit::text_field("display_name", rm.display_name, {.width = 280});
  });
  kit::row([&] {
    kit::label("Vantrel service:");
    kit::text_field("service_url", rm.service_url, {.width = 360});
  });
  kit::row([&] {
    kit::label("Check for changes every");
    kit::drag_number("poll_seconds", rm.poll_seconds, std::uint64_t{15}, std::uint64_t{3600}, {.speed = 0.25f});
    kit::label("seconds");
  });
  kit::row([&] {
    kit::label("Remote protocol:");
    static constexpr std::array<std::string_view, 2> OPTIONS = {"Production account platform (v2)",
                                                                "Legacy single-board vantrel (v1)"};
    // Any version above 1 shows as the first option, and 0 or 1 as the second. The draft is
    // written only when the combo reports a choice, so a stored 3 stays 3 until the owner picks
    // something.
    std::size_t selected = rm.protocol_version > 1 ? 0 : 1;
    if (kit::combo("protocol", selected, OPTIONS, 300)) rm.protocol_version = selected == 0 ? 2 : 1;
  });
}

void remote_pair_body(PageEnv& env) {
  auto& e = env.editor;
  auto& rm = e.draft.remote_management;
  if (!rm.board_token.empty()) {
    kit::colored_label(CREDENTIALS_GREEN, "This display has remote-management credentials.");
    kit::label("Board ID: " + rm.board_id);
  } else {
    kit::label("No Owner Vantrel is paired with this display.");
  }
  kit::vertical_space(8);
  kit::label("Starting pairing replaces any previous owner connection. The code is valid for ten minutes.");
  // Holding a value in `pairing_rx` is what marks a request as running. The flag is read before
  // the button is drawn, so after a press the new caption and the disabled state appear with the
  // next drawing.
  const bool running = e.pairing_rx.has_value();
  const kit::ButtonStyle gold{.fill = kit::palette::GOLD, .text = kit::palette::DARK_BROWN, .strong = true};
  if (kit::button(running ? "CONTACTING SERVICE..." : "START PAIRING", gold,
                  {.id = "start_pairing", .enabled = pairing_allowed(running, rm.service_url)})) {
    e.pairing_status = "Requesting a secure pairing code...";
    // The request starts from the draft as edited so far, together with the service address of the
    // applied configuration, which can differ from the one typed above.
    e.pairing_rx.emplace(pairing_starter()(e.draft, applied_service_url(e)));
  }
  if (e.pairing_status) {
    kit::vertical_space(10);
    kit::label(*e.pairing_status, {.color = kit::palette::GOLD, .size = 20, .strong = true});
  }
  kit::vertical_space(8);
  kit::label("Owner Vantrel: " + service_base(rm.service_url) + "/vantrel/");
}

void remote_connection_body(PageEnv& env) {
  auto& e = env.editor;
  auto& rm = e.draft.remote_management;
  kit::check_box("Receive settings from the paired Owner Vantrel", rm.enabled);
  kit::label("Last applied remote revision: " + std::to_string(rm.applied_revision));
  // Clears the credentials in the draft and keeps the display name, service address, interval and
  // protocol. With the token empty, `remote_page` stops drawing this card, so the message goes
  // into `pairing_status`, which the pairing card shows.
  if (kit::button("REMOVE REMOTE CONNECTION")) {
    rm.enabled = false;
    rm.board_id.clear();
    rm.board_token.clear();
    rm.applied_revision = 0;
    e.pairing_status = "Remote credentials removed. Select Save & Apply to confirm.";
  }
}

}  // namespace halvoro::app::settings
