/*
 * Edits a time of day held as text through hour, minute and AM/PM pickers. Each frame the text is
 * parsed into a choice, the pickers work on a copy of it, and the copy is compared with the parsed
 * choice to decide whether the text is rewritten. A text that does not parse goes to a plain text
 * field instead. No picker state is kept here between frames: the caller's string is the only
 * record.
 */
#include "src/app/settings/pages/time_field.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/config/time_of_day.h"

namespace halvoro::app::settings {

namespace {

constexpr std::uint32_t SECONDS_PER_HALF_DAY = 12 * 3600;
constexpr float TEXT_FACE_WIDTH = 95;
constexpr float HOUR_WIDTH = 50;
constexpr float MINUTE_WIDTH = 42;
constexpr float AM_PM_WIDTH = 55;
constexpr float MINUTE_DRAG_SPEED = 0.25f;

// Writes the two lowest decimal digits, so 7 gives "07". A larger number would lose its front
// digits: 123 gives "23".
void append_two_digits(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// A drop-down list of fixed texts whose closed face shows dark brown on a light frame; the open list
// is the kit's (off-white options on dark brown, the current one marked).
bool picker(const char* id, float width, std::span<const std::string> options, std::size_t& selected) {
  // The views only borrow the option strings, which must outlive the call; both callers pass
  // arrays of static lifetime.
  std::vector<std::string_view> views(options.begin(), options.end());
  kit::DarkText dark;
  return kit::combo(id, selected, views, kit::ComboOptions{.width = width});
}

// Built once, on the first call. Index i holds hour i + 1, so "12" stands last, at index 11.
const std::array<std::string, 12>& hour_options() {
  static const std::array<std::string, 12> hours = [] {
    std::array<std::string, 12> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::to_string(i + 1);
    return out;
  }();
  return hours;
}

const std::array<std::string, 2> AM_PM_OPTIONS = {"AM", "PM"};

void text_face(std::string& time) {
  {
    kit::DarkText dark;
    kit::text_field("text", time, kit::TextFieldOptions{.hint = "8:15 AM", .width = TEXT_FACE_WIDTH});
  }
  kit::colored_label(kit::palette::ALERT_RED, "Use HH:MM until corrected");
}

}  // namespace

std::optional<TimeFieldChoice> time_field_choice(std::string_view text) {
  const auto time = config::parse_time_of_day(text);
  if (!time) return std::nullopt;
  // 19:30 gives 70200 seconds: 19 % 12 is hour 7, the minute is 30, and 70200 is at least 43200,
  // so PM. 00:15 gives 900 seconds and hour 0, which the next step turns into 12 AM.
  const std::uint32_t s = time->hour * 3600u + time->minute * 60u;
  TimeFieldChoice c;
  c.hour = s / 3600 % 12;
  if (c.hour == 0) c.hour = 12;
  c.minute = s / 60 % 60;
  c.pm = s >= SECONDS_PER_HALF_DAY;
  return c;
}

std::string canonical_time_text(const TimeFieldChoice& choice) {
  // `% 12` folds hour 12 to 0 before the half day is added; without it 12 PM would come out as 24.
  const std::uint32_t hour = (choice.pm ? 12 : 0) + choice.hour % 12;
  std::string out;
  append_two_digits(out, hour);
  out.push_back(':');
  append_two_digits(out, std::min<std::uint32_t>(choice.minute, 59));
  return out;
}

void commit_time_field(std::string& time, const TimeFieldChoice& shown, const TimeFieldChoice& chosen) {
  if (chosen != shown) time = canonical_time_text(chosen);
}

void time_of_day_field(std::string_view id, std::string& time) {
  kit::IdScope scope(id);
  const auto shown = time_field_choice(time);
  // Once the edited text reads as a time, the pickers take over on the next frame.
  if (!shown) {
    text_face(time);
    return;
  }
  TimeFieldChoice chosen = *shown;

  // The list counts from 0 and the hour from 1. `time_field_choice` never gives hour 0, so the
  // subtraction cannot wrap around.
  std::size_t hour_index = chosen.hour - 1;
  if (picker("hour", HOUR_WIDTH, hour_options(), hour_index)) chosen.hour = static_cast<std::uint32_t>(hour_index + 1);

  kit::colored_label(kit::palette::OFF_WHITE, ":");

  const std::uint32_t min_minute = 0, max_minute = 59;
  {
    kit::DarkText dark;
    // AlwaysClamp also bounds a typed number: 75 becomes 59.
    kit::detail::number_field("minute", ImGuiDataType_U32, &chosen.minute, &min_minute, &max_minute, true, false,
                              {.speed = MINUTE_DRAG_SPEED, .width = MINUTE_WIDTH, .format = "%02u"},
                              kit::WidgetKind::drag);
  }
  chosen.minute = std::min(chosen.minute, max_minute);

  std::size_t am_pm = chosen.pm ? 1 : 0;
  if (picker("ampm", AM_PM_WIDTH, AM_PM_OPTIONS, am_pm)) chosen.pm = am_pm == 1;

  // One commit after all three pickers, so the text is rewritten at most once a frame, from a
  // complete choice.
  commit_time_field(time, *shown, chosen);
}

}  // namespace halvoro::app::settings
