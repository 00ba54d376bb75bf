// The class cards of the Shiurim page and the Advanced "Classes" section.
#include "src/app/settings/pages/classes.h"

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/app/settings/pages/list_actions.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/time_field.h"

namespace halvoro::app::settings {

namespace {
constexpr float TITLE_FIELD_WIDTH = 240;
}

// Time and title edits go straight into `item`, but moves and removal are only reported, because
// changing the list here could leave `item` referring to another row or to none. Index 0 is shown
// as "Shiur 1".
ClassRowAction class_row(PageEnv&, config::ClassItem& item, std::size_t index, std::size_t count) {
  ClassRowAction action;
  kit::owner_card("Shiur " + std::to_string(index + 1), [&] {
    kit::wrap_row([&] {
      kit::label("Time");
      time_of_day_field("time", item.time);
      kit::separator();
      kit::label("Hebrew title");
      // Stored character order: the board reorders Hebrew for display, the editor does not.
      kit::DarkText dark;
      kit::text_field("title", item.label_he, kit::TextFieldOptions{.hint = "לדוגמה: חסידות", .width = TITLE_FIELD_WIDTH});
    });
    kit::row([&] {
      // `index` is unsigned, so `index - 1` would wrap on the first row; this relies on the button
      // being disabled there.
      if (kit::button("Move up", {}, kit::ButtonOptions{.enabled = move_up_enabled(index)})) action.swap = {index, index - 1};
      if (kit::button("Move down", {}, kit::ButtonOptions{.enabled = move_down_enabled(index, count)}))
        action.swap = {index, index + 1};
      if (kit::button("Remove")) action.remove = index;
    });
  });
  return action;
}

void classes_section(OwnerCenterEnv& env) {
  auto& items = env.editor.draft.classes.items;
  kit::label("Use 24h format HH:MM. Labels are currently Hebrew-only.");
  kit::IdScope scope("classes_editor");
  ListActions actions;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // This scope and the field id below form "class/2/time" for the third class, the path
    // `issue_fields` produces, so both places must change together.
    kit::IdScope entry("class", i);
    kit::row([&] {
      kit::label("Time:");
      kit::text_field("time", items[i].time, kit::TextFieldOptions{.width = STANDARD_FIELD_WIDTH});
      kit::label("Label:");
      kit::text_field("label", items[i].label_he, kit::TextFieldOptions{.width = STANDARD_FIELD_WIDTH});
      if (kit::button("Remove")) actions.remove(i);
    });
  }
  // Removal waits until the loop is done, since erasing a row inside it would shift the later rows
  // under the running index.
  actions.apply(items);
  if (kit::button("Add class")) items.push_back(new_advanced_class());
}

}  // namespace halvoro::app::settings
