#pragma once
// The editor of the automatic schedule rules (`services.rules`), shown on the Tefillos page, in the
// first-run wizard and in the Advanced "Tefillos (Times)" section, all on the same draft list.
// The logic below is what the editor's buttons do; the drawing follows it.

#include <array>
#include <string_view>
#include <vector>

#include "src/config/app_config.h"

namespace halvoro::app::settings {

// The names the drop-down lists and day buttons show, indexed by the enum's value.
inline constexpr std::array<std::string_view, 3> SERVICE_KIND_NAMES = {"Shacharis", "Mincha", "Maariv"};
inline constexpr std::array<std::string_view, 5> SCHEDULE_ANCHOR_NAMES = {"Sunrise", "Chatzos", "Mincha Gedolah",
                                                                          "Sunset", "Tzeis"};
inline constexpr std::array<std::string_view, 4> SCHEDULE_ROUNDING_NAMES = {"Exact", "Nearest", "Round up",
                                                                            "Round down"};
inline constexpr std::array<std::string_view, 7> SCHEDULE_DAY_NAMES = {"Sun", "Mon", "Tue", "Wed",
                                                                       "Thu", "Fri", "Sat"};

// The limits of the rule's drag fields, in minutes.
inline constexpr std::int64_t RULE_OFFSET_MIN = -720;
inline constexpr std::int64_t RULE_OFFSET_MAX = 720;
inline constexpr std::uint32_t RULE_ROUNDING_MIN = 1;
inline constexpr std::uint32_t RULE_ROUNDING_MAX = 60;

// A rule added by "Add automatic rule": enabled, Mincha, 15 minutes before sunset, rounded to the
// nearest 5 minutes, every day.
config::ServiceRule new_schedule_rule();

// Whether a day button shows selected: the day occurs in `days` at least once.
bool day_selected(const std::vector<config::ScheduleDay>& days, config::ScheduleDay day);

// A day button's click: a selected day leaves the list (every occurrence of it), an unselected one
// joins at the end, so the list keeps the order of the clicks.
void toggle_schedule_day(std::vector<config::ScheduleDay>& days, config::ScheduleDay day);

// The rounding minutes are edited only while the rule rounds; "Exact" hides them and keeps them.
inline bool rounding_minutes_shown(const config::ServiceRule& rule) {
  return rule.rounding != config::ScheduleRounding::none;
}

// The editor: a heading, one framed group per rule (switch, service, anchor, offset, rounding and
// days) and "Add automatic rule". Remove takes effect after all rules are drawn. Drawing a rule
// clamps its offset into -720..720 and, while it rounds, its minutes into 1..60.
void schedule_rules_editor(std::vector<config::ServiceRule>& rules);

}  // namespace halvoro::app::settings
