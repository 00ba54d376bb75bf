#pragma once
// The recurring classes (`classes.items`): the Shiurim page, one card per class with a twelve-hour
// picker, a Hebrew title and buttons to move or remove it, and the Advanced "Classes" section, one
// row of raw text fields per class. Both edit the same draft list; the order of the list is the
// board's order. Titles are edited in stored character order (the board reorders for display).

#include <cstddef>

#include "src/app/settings/pages/list_actions.h"
#include "src/config/app_config.h"

namespace halvoro::app::settings {

// What "+ Add shiur" (the Shiurim page) and "Add class" (Advanced) append.
inline config::ClassItem new_shiur() { return {"19:00", "שיעור"}; }
inline config::ClassItem new_advanced_class() { return {"00:00", "שיעור"}; }

// "Move up" needs a class above, "Move down" one below.
inline bool move_up_enabled(std::size_t index) { return index > 0; }
inline bool move_down_enabled(std::size_t index, std::size_t count) { return index + 1 < count; }

// The clicks of one class card, recorded into `actions`; a disabled button records nothing.
struct ShiurCardClicks {
  bool move_up = false;
  bool move_down = false;
  bool remove = false;
};
inline void record_shiur_clicks(std::size_t index, std::size_t count, const ShiurCardClicks& clicks,
                                ListActions& actions) {
  if (clicks.move_up && move_up_enabled(index)) actions.swap(index, index - 1);
  if (clicks.move_down && move_down_enabled(index, count)) actions.swap(index, index + 1);
  if (clicks.remove) actions.remove(index);
}

}  // namespace halvoro::app::settings
