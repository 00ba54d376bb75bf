// The Tefillos page (also the wizard's Tefillos step): one card per service with a twelve-hour
// picker per fixed time, then the automatic rules in a section that starts closed.
#include "src/app/settings/pages/tefillos.h"

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/list_actions.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/service_rules.h"
#include "src/app/settings/pages/time_field.h"

namespace halvoro::app::settings {

namespace {

void service_times_editor(const ServiceTimesView& view, std::vector<std::string>& list) {
  kit::owner_card(view.name, [&] {
    kit::label(view.subtitle);
    ListActions actions;
    for (std::size_t i = 0; i < list.size(); ++i) {
      kit::IdScope entry("entry", i);
      kit::wrap_row([&] {
        kit::label(service_entry_label(i));
        time_of_day_field("clock", list[i]);
        if (kit::button("Remove")) actions.remove(i);
      });
    }
    actions.apply(list);
    if (kit::button(add_service_time_label(view.name))) list.emplace_back(view.new_time);
  });
}

}  // namespace

void tefillah_schedule_section(PageEnv& env) {
  auto& services = env.editor.draft.services;
  kit::page_heading("Tefillah schedule",
                    "Enter times as they appear on a clock. Automatic zman-based times can be configured below.");
  for (const auto& view : SERVICE_TIMES_VIEWS) {
    kit::IdScope scope(view.page_scope);
    service_times_editor(view, services.*view.list);
  }
  if (kit::collapsing_section("Calculated times based on zmanim", false)) {
    kit::section_body([&] {
      kit::label("Use these rules only when a service should move automatically with sunrise or sunset.");
      schedule_rules_editor(services.rules);
    });
  }
}

}  // namespace halvoro::app::settings
