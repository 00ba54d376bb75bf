/*
 * Draws the automatic schedule rules and edits them in place in the caller's list. Each rule's
 * widgets write straight to its fields, while removals are collected during the loop and applied
 * after it; adding comes last. The day buttons go through the same small functions that decide
 * selection and toggling, and an empty day list stands for every day.
 */
#include "src/app/settings/pages/service_rules.h"

#include <algorithm>
#include <string>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/list_actions.h"

namespace halvoro::app::settings {

namespace {

constexpr float RULES_HEADING_SIZE = 18;

void rule_group(config::ServiceRule& rule, std::size_t index, ListActions& actions) {
  kit::row([&] {
    kit::check_box("", rule.enabled, "enabled");
    kit::strong_label("Rule " + std::to_string(index + 1));
    if (kit::button("Remove")) actions.remove(index);
  });
  kit::wrap_row([&] {
    kit::label("Service:");
    kit::enum_combo("service", rule.service, SERVICE_KIND_NAMES);
    kit::label("Anchor:");
    kit::enum_combo("anchor", rule.anchor, SCHEDULE_ANCHOR_NAMES);
    kit::label("Offset:");
    kit::drag_number("offset", rule.offset_minutes, RULE_OFFSET_MIN, RULE_OFFSET_MAX, kit::NumberOptions{.suffix = " min"});
  });
  kit::wrap_row([&] {
    kit::label("Rounding:");
    kit::enum_combo("rounding", rule.rounding, SCHEDULE_ROUNDING_NAMES);
    // Hidden while "Exact": the minutes are kept for when rounding is chosen again.
    if (rounding_minutes_shown(rule)) {
      kit::drag_number("rounding_minutes", rule.rounding_minutes, RULE_ROUNDING_MIN, RULE_ROUNDING_MAX,
                       kit::NumberOptions{.suffix = " min"});
    }
  });
  kit::wrap_row([&] {
    kit::label("Days:");
    // The position of a name is also the enum value, so the names must keep the enum's order. With
    // an empty list no button is highlighted although the rule covers every day: clicking "Mon"
    // then limits it to Monday, and clicking "Mon" again returns it to every day.
    for (std::size_t d = 0; d < SCHEDULE_DAY_NAMES.size(); ++d) {
      const auto day = static_cast<config::ScheduleDay>(d);
      const bool selected = day_selected(rule.days, day);
      kit::ButtonStyle style;
      if (selected) {
        style.fill = kit::palette::GOLD;
        style.border = kit::palette::DARK_BROWN;
      }
      if (kit::button(SCHEDULE_DAY_NAMES[d], style)) toggle_schedule_day(rule.days, day);
    }
    if (kit::button("Every day")) rule.days.clear();
  });
}

}  // namespace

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
    // Erasing every occurrence matters when the list holds a day twice; a leftover copy would keep
    // the button selected after the click.
    std::erase(days, day);
  } else {
    days.push_back(day);
  }
}

void schedule_rules_editor(std::vector<config::ServiceRule>& rules) {
  kit::label("Automatic schedule rules", kit::TextOptions{.size = RULES_HEADING_SIZE});
  kit::label("Calculated times are merged with fixed times. Empty weekday selection means every day.");
  ListActions actions;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // The position keeps the equal widget ids of different rules apart.
    kit::IdScope scope("service_rule", i);
    kit::frame(kit::FrameStyle{.border = kit::palette::RULE_GREY, .inner = kit::Margin::all(6)},
               [&] { rule_group(rules[i], i, actions); });
    kit::vertical_space(6);
  }
  // Removing inside the loop would shift the later rules while their positions are still in use.
  actions.apply(rules);
  if (kit::button("Add automatic rule")) rules.push_back(new_schedule_rule());
}

}  // namespace halvoro::app::settings
