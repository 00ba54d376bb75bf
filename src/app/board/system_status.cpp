#include "src/app/board/system_status.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <charconv>

#include "src/app/settings/kit/kit.h"
#include "src/base/unicode.h"
#include "src/config/constants.h"
#include "src/config/presets.h"
#include "src/data/content_files.h"
#include "src/ui/theme.h"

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

bool blank(std::string_view s) { return unicode::trim(s).empty(); }

const char* preset_name(config::WebEmbedPreset p) {
  switch (p) {
    case config::WebEmbedPreset::live_770: return "Live770";
    case config::WebEmbedPreset::kotel: return "Kotel";
    case config::WebEmbedPreset::custom: return "Custom";
  }
  return "Custom";
}

const char* kind_name(config::WebEmbedKind k) {
  return k == config::WebEmbedKind::iframe ? "IFrame" : "StreamVuDirectHls";
}

StatusRow weather_row(const StatusInputs& in) {
  if (!in.config.weather.enabled) return {"Weather", true, "Disabled"};
  switch (in.weather.status) {
    case data::WeatherStatus::error: return {"Weather", false, "NWS request failed"};
    case data::WeatherStatus::loading: return {"Weather", true, "Loading forecast"};
    case data::WeatherStatus::ok: return {"Weather", true, "Forecast active"};
    case data::WeatherStatus::disabled: break;
  }
  return {"Weather", true, "Disabled"};
}

StatusRow dataset_row(const StatusInputs& in) {
  const auto day = parse_civil_date(in.display.civil_date_text).value_or(in.device_today);
  const auto warning = data::dataset_coverage_warning(day);
  if (!warning) return {"Offline dataset", true, "Coverage available"};
  // Running out soon is a notice; a date outside the coverage is a fault.
  const bool inside = warning->starts_with("Offline daily content expires in");
  return {"Offline dataset", inside, *warning};
}

void status_text(std::string_view text, std::optional<Rgb> color = std::nullopt, bool strong = false,
                 float size = BODY_TEXT_SIZE) {
  settings::kit::label(text, settings::kit::TextOptions{.color = color, .size = size, .strong = strong, .wrap = false});
}

}  // namespace

std::optional<std::chrono::sys_days> parse_civil_date(std::string_view text) {
  static constexpr std::array<std::string_view, 12> MONTHS = {"January", "February", "March",     "April",
                                                              "May",     "June",     "July",      "August",
                                                              "September", "October", "November", "December"};
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  unsigned month = 0;
  for (unsigned i = 0; i < MONTHS.size(); ++i)
    if (text.substr(0, space) == MONTHS[i]) month = i + 1;
  if (month == 0) return std::nullopt;
  std::string_view rest = text.substr(space + 1);
  const auto comma = rest.find(", ");
  if (comma == std::string_view::npos || comma == 0 || comma > 2) return std::nullopt;
  const auto day_text = rest.substr(0, comma);
  const auto year_text = rest.substr(comma + 2);
  if (year_text.size() != 4) return std::nullopt;
  unsigned day = 0;
  int year = 0;
  auto digits = [](std::string_view s, auto& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && s.front() >= '0' && s.front() <= '9';
  };
  if (!digits(day_text, day) || !digits(year_text, year)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

std::vector<StatusRow> system_status_rows(const StatusInputs& in) {
  const auto& c = in.config;
  const auto& d = in.display;
  std::vector<StatusRow> rows;
  const auto issues = c.validation_errors();
  rows.push_back({"Configuration", issues.empty(),
                  issues.empty() ? std::string("Valid") : fmt::format("{} issue(s)", issues.size())});
  rows.push_back({"Zmanim", !d.zmanim.empty(),
                  d.zmanim.empty() ? std::string("Solar calculation unavailable")
                                   : fmt::format("{} calculated times", d.zmanim.size())});
  const bool study = !blank(d.shiurei_limud);
  rows.push_back({"Daily study", study, study ? "Loaded" : "No content for effective date"});
  const auto hayom = unicode::trim(d.hayom_yom_he);
  const bool hayom_ok = !hayom.empty() && hayom != "\u2026";
  rows.push_back({"Hayom Yom", hayom_ok,
                  hayom_ok ? "Hebrew and English dataset active" : "No dataset content for effective date"});
  rows.push_back(weather_row(in));
  std::size_t automatic = 0;
  for (const auto& rule : c.services.rules) automatic += rule.enabled ? 1 : 0;
  rows.push_back({"Tefillah schedule", !d.services.empty(),
                  fmt::format("{} displayed, {} automatic rule(s)", d.services.size(), automatic)});
  rows.push_back({"Live stream", true,
                  c.experimental.web_embed_enabled
                      ? fmt::format("{} / {}", preset_name(config::detect_from_url(c.experimental.web_embed_url)),
                                    kind_name(c.experimental.web_embed_kind))
                      : std::string("Disabled")});
  rows.push_back(dataset_row(in));
  return rows;
}

std::string status_location_line(const config::AppConfig& config) {
  return config.location.name + " | " + config.timezone.value_or("system timezone");
}

std::string status_offset_text(std::int32_t day_offset) {
  if (day_offset == 0) return {};
  return fmt::format("test offset: {:+} day(s)", day_offset);
}

std::string status_time_text(const std::optional<data::LocalTime>& t) {
  if (!t) return {};
  return fmt::format("test time: {:02}:{:02}:{:02}", t->hour(), t->minute(), t->second());
}

void status_badge_row(std::string_view label, bool ok, std::string_view detail) {
  ImGui::TableNextRow();
  // The stripes lie under the row's texts.
  const Rgb under = ImGui::TableGetRowIndex() % 2 == 1 ? STRIPE_FILL : STATUS_FILL;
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
  kit::KitFrame kit_frame(&fonts);
  kit::BackColor back(STATUS_FILL);
  // Title row.
  kit::row([&] {
    status_text("Halvoro", settings::kit::palette::OFF_WHITE, true, HEADING_TEXT_SIZE);
    status_text(fmt::format("v{}", config::APP_VERSION));
    kit::separator();
    status_text("iOS");
  });

  status_text(status_location_line(in.config));
  ImGui::Dummy(ImVec2(0, 8));

  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
  ImGui::PushStyleColor(ImGuiCol_TableRowBg, vec4(STATUS_FILL));
  ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, vec4(STRIPE_FILL));
  if (ImGui::BeginTable("system_status_grid", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    for (const auto& row : system_status_rows(in)) status_badge_row(row.label, row.ok, row.detail);
    ImGui::EndTable();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();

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
    for (const auto& test : {status_offset_text(in.day_offset), status_time_text(in.time_override)})
      if (!test.empty()) status_text(test, TEST_COLOUR);
  });

  kit::row([&] {
    if (kit::button("Refresh data sources", kit::ButtonStyle{.fill = settings::kit::palette::DARK_EDGE,
                                                              .text = settings::kit::palette::OFF_WHITE,
                                                              .border = settings::kit::palette::RULE_GREY,
                                                              .font_size = BODY_TEXT_SIZE}))
      refresh_requested = true;
    status_text("Recreates providers and retries weather/content immediately.");
  });
}

void system_status_panel(const ui::kit::FontBook& fonts, const StatusInputs& in, bool& open, bool& refresh_requested) {
  using namespace settings::kit::palette;
  ImGui::SetNextWindowSize(ImVec2(SYSTEM_STATUS_WIDTH, 0), ImGuiCond_FirstUseEver);
  // Its own dark fill, whatever the board's theme, so the badges and texts read on it.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(STATUS_FILL));
  ImGui::PushStyleColor(ImGuiCol_TitleBg, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_TitleBgCollapsed, vec4(DARK_EDGE));
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(OFF_WHITE));
  ImGui::PushStyleColor(ImGuiCol_Border, vec4(RULE_GREY));
  ImGui::PushStyleColor(ImGuiCol_Separator, vec4(RULE_GREY));
  if (ImGui::Begin(SYSTEM_STATUS_WINDOW, &open)) system_status_window(fonts, in, refresh_requested);
  ImGui::End();
  ImGui::PopStyleColor(7);
}

}  // namespace halvoro::app
