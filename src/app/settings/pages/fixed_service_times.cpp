// The Advanced "Tefillos (Times)" section: every fixed time as its raw text, then the same rules
// editor as the Tefillos page.
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/app/settings/pages/list_actions.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/service_rules.h"
#include "src/app/settings/pages/tefillos.h"

namespace halvoro::app::settings {

namespace {

void fixed_times_list(std::string_view title, std::vector<std::string>& list) {
  kit::label(title);
  // Collects a Remove press while the rows are drawn; erasing inside the loop would shift the
  // entries still to come.
  ListActions actions;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Every row uses the same "time" and "Remove" names, so the index keeps them apart.
    kit::IdScope entry("entry", i);
    kit::row([&] {
      kit::text_field("time", list[i], kit::TextFieldOptions{.width = STANDARD_FIELD_WIDTH});
      if (kit::button("Remove")) actions.remove(i);
    });
  }
  actions.apply(list);
  // Appends after the removal is applied, so the recorded position still refers to the list as
  // drawn.
  if (kit::button("Add time")) list.emplace_back(ADVANCED_NEW_TIME);
  kit::vertical_space(6);
}

}  // namespace

void fixed_service_times_section(OwnerCenterEnv& env) {
  auto& services = env.editor.draft.services;
  kit::label("Use 24h format HH:MM (example: 07:45, 17:50).");
  for (const auto& view : SERVICE_TIMES_VIEWS) {
    // The lists share the same inner ids, including "entry" and its index, so each needs a scope
    // of its own.
    kit::IdScope scope(view.advanced_scope);
    fixed_times_list(view.name, services.*view.list);
  }
  kit::separator();
  schedule_rules_editor(services.rules);
}

}  // namespace halvoro::app::settings
