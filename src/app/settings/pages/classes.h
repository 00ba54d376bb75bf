#pragma once
// The recurring classes (`classes.items`): the Shiurim page, one card per class with a twelve-hour
// picker, a Hebrew title and buttons to move or remove it, and the Advanced "Classes" section, one
// row of raw text fields per class. Both edit the same draft list; the order of the list is the
// board's order. Titles are edited in stored character order (the board reorders for display).

#include <cstddef>

#include "src/config/app_config.h"

namespace halvoro::app::settings {

// What "+ Add shiur" (the Shiurim page) and "Add class" (Advanced) append.
inline config::ClassItem new_shiur() { return {"19:00", "שיעור"}; }
inline config::ClassItem new_advanced_class() { return {"00:00", "שיעור"}; }

// "Move up" needs a class above, "Move down" one below.
inline bool move_up_enabled(std::size_t index) { return index > 0; }
inline bool move_down_enabled(std::size_t index, std::size_t count) { return index + 1 < count; }

}  // namespace halvoro::app::settings
