#include "src/app/settings/pages/service_rules.h"

#include <algorithm>

namespace halvoro::app::settings {

config::ServiceRule new_schedule_rule() {
  config::ServiceRule rule;
  rule.enabled = true;
  rule.service = config::ServiceKind::mincha;
  rule.anchor = config::ScheduleAnchor::sunset;
  rule.offset_minutes = -15;
  rule.rounding = config::ScheduleRounding::nearest;
  rule.rounding_minutes = 5;
  rule.days.clear();
  return rule;
}

bool day_selected(const std::vector<config::ScheduleDay>& days, config::ScheduleDay day) {
  return std::ranges::find(days, day) != days.end();
}

void toggle_schedule_day(std::vector<config::ScheduleDay>& days, config::ScheduleDay day) {
  if (day_selected(days, day)) {
    std::erase(days, day);
  } else {
    days.push_back(day);
  }
}

}  // namespace halvoro::app::settings
