/*
 * Draws the System Status window from a read-only set of inputs. The panel sets the window's
 * colours and size and opens it, and the body then draws the title, the grid, the configuration's
 * issues, the dates and the refresh button. The only results handed back are two flags owned by
 * the caller, one for closing the window and one for asking for a refresh; no provider is touched
 * here. Style colours are pushed and popped in pairs, so every push needs its place in the
 * matching pop count.
 */
#include "src/app/settings/system_status_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <optional>

#include "src/app/settings/kit/kit.h"
#include "src/config/constants.h"

namespace halvoro::app {
namespace {

using settings::kit::Rgb;
using settings::kit::vec4;

constexpr Rgb OK_COLOUR{53, 171, 112};
constexpr Rgb CHECK_COLOUR{225, 86, 78};
constexpr Rgb TEST_COLOUR{235, 190, 62};
// The window's fill and its grid's alternate stripe: the card body's dark brown, and a darker
// stripe, on both of which every badge colour reads.
constexpr Rgb STATUS_FILL = settings::kit::palette::DARK_BROWN;
constexpr Rgb STRIPE_FILL{18, 12, 8};
constexpr float BODY_TEXT_SIZE = 14.0f;
constexpr float HEADING_TEXT_SIZE = 20.0f;

// Wrapping is off so that a grid column can take the full width of its text.
void status_text(std::string_view text, std::optional<Rgb> color = std::nullopt, bool strong = false,
                 float size = BODY_TEXT_SIZE) {
  settings::kit::label(text, settings::kit::TextOptions{.color = color, .size = size, .strong = strong, .wrap = false});
}

}  // namespace

// Must be called between `BeginTable` and `EndTable` of a three-column table, since it starts a
// row and fills three cells.
void status_badge_row(std::string_view label, bool ok, std::string_view detail) {
  ImGui::TableNextRow();
  // The stripes lie under the row's texts.
  const Rgb under = ImGui::TableGetRowIndex() % 2 == 1 ? STRIPE_FILL : STATUS_FILL;
  // Tells the kit which fill lies behind the texts. The odd and even choice has to follow the
  // table's own striping, where row 0 has the plain fill and row 1 the stripe, and it can be made
  // only after `TableNextRow` has moved to the new row.
  settings::kit::BackColor back(under);
  ImGui::TableNextColumn();
  status_text(label);
  ImGui::TableNextColumn();
  status_text(ok ? "OK" : "CHECK", ok ? OK_COLOUR : CHECK_COLOUR, true);
  ImGui::TableNextColumn();
  status_text(detail);
}

void system_status_window(const ui::kit::FontBook& fonts, const StatusInputs& in, bool& refresh_requested) {
  namespace kit = settings::kit;
  // This and the back colour are scope objects and last until the end of the body.
  kit::KitFrame kit_frame(&fonts);
  kit::BackColor back(STATUS_FILL);
  // Title row.
  kit::row([&] {
    status_text("Halvoro", settings::kit::palette::OFF_WHITE, true, HEADING_TEXT_SIZE);
    status_text(fmt::format("v{}", config::APP_VERSION));
    kit::separator();
    status_text(status_platform_name());
  });

  status_text(status_location_line(in.config));
  ImGui::Dummy(ImVec2(0, 8));

  // Pushed before `BeginTable`, which takes its cell padding from the style at that moment.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
  ImGui::PushStyleColor(ImGuiCol_TableRowBg, vec4(STATUS_FILL));
  ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, vec4(STRIPE_FILL));
  if (ImGui::BeginTable("system_status_grid", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    for (const auto& row : system_status_rows(in)) status_badge_row(row.label, row.ok, row.detail);
    // Called only when `BeginTable` returned true, as ImGui requires. The pops below stand outside
    // the test because their pushes ran either way.
    ImGui::EndTable();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();

  // The validation is run again on every frame in which the body is drawn, so the list follows the
  // configuration without a refresh.
  const auto issues = in.config.validation_errors();
  if (!issues.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    status_text("Configuration issues", CHECK_COLOUR);
    for (const auto& issue : issues) kit::label("- " + issue, kit::TextOptions{.size = BODY_TEXT_SIZE});
  }

  ImGui::Dummy(ImVec2(0, 10));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 6));

  kit::row([&] {
    status_text("Effective date: " + in.display.civil_date_text);
    // Either text may be empty, and is then left out.
    for (const auto& test : {status_offset_text(in.day_offset), status_time_text(in.time_override)})
      if (!test.empty()) status_text(test, TEST_COLOUR);
  });

  kit::row([&] {
    // A click only ever sets the flag to true; the caller has to clear it once the refresh is
    // done, or the request would stand.
    if (kit::button("Refresh data sources", kit::ButtonStyle{.fill = settings::kit::palette::DARK_EDGE,
                                                              .text = settings::kit::palette::OFF_WHITE,
                                                              .border = settings::kit::palette::RULE_GREY,
                                                              .font_size = BODY_TEXT_SIZE}))
      refresh_requested = true;
    status_text("Recreates providers and retries weather/content immediately.");
  });
}

// `open` is not tested here, so the caller must skip the call while the window is closed.
void system_status_panel(const ui::kit::FontBook& fonts, const StatusInputs& in, bool& open, bool& refresh_requested) {
  using namespace settings::kit::palette;
  // Applies only when ImGui has no stored size for the window, so a size the user has chosen is
  // kept. The height of 0 fits the window to its content.
  ImGui::SetNextWindowSize(ImVec2(SYSTEM_STATUS_WIDTH, 0), ImGuiCond_FirstUseEver);
  // Its own dark fill, whatever the board's theme, so the badges and texts read on it.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(STATUS_FILL));
  // All three title states get the same colour, so the bar looks alike focused, unfocused and
  // collapsed.
  ImGui::PushStyleColor(ImGuiCol_TitleBg, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_TitleBgCollapsed, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(OFF_WHITE));
  ImGui::PushStyleColor(ImGuiCol_Border, vec4(RULE_GREY));
  ImGui::PushStyleColor(ImGuiCol_Separator, vec4(RULE_GREY));
  // `Begin` returns false when the window is collapsed, and the body is skipped. `End` must follow
  // in either case.
  if (ImGui::Begin(SYSTEM_STATUS_WINDOW, &open)) system_status_window(fonts, in, refresh_requested);
  ImGui::End();
  // Seven colours were pushed above; adding or removing one means changing this count.
  ImGui::PopStyleColor(7);
}

}  // namespace halvoro::app
