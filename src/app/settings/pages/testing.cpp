// The Advanced page's Testing section: the running board's test day and test time of day, changed
// at once and never saved.
#include <chrono>

#include "src/app/settings/editor/test_mode.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/data/device_zone.h"

namespace halvoro::app::settings {

namespace {

// The drag edits `day_offset` in place, from -4000 to 4000 days, and a click on Reset then
// overwrites it with 0.
void day_offset_row(TestingState& t) {
  kit::row([&] {
    kit::label("Day offset (days):");
    kit::drag_number("day_offset", t.day_offset, std::int32_t{-4000}, std::int32_t{4000}, {.speed = 1.0f});
    if (kit::button("Reset", {}, {.id = "reset_day"})) t.day_offset = 0;
  });
}

// Sets the override, the text in the field and the message together, so that the field shows the
// very time that is in force.
void set_override(OwnerCenterEnv& env, data::LocalTime time, const char* message) {
  env.testing.time_override = time;
  env.testing.time_override_text = hms_text(time);
  env.editor.testing_message = message;
}

// The text field is only a buffer: typing changes `time_override_text`, while `time_override`
// changes on a button click alone.
void time_override_row(OwnerCenterEnv& env) {
  auto& t = env.testing;
  kit::row([&] {
    kit::label("Time override (local):");
    kit::text_field("time_override", t.time_override_text, {.hint = "HH:MM or HH:MM:SS", .width = 140});
    if (kit::button("Apply", {}, {.id = "apply"})) {
      // A text that does not parse leaves the earlier override in force and the typed text in the
      // field for correction. One that parses also stays as typed; only the message shows it in
      // the `hms_text` form.
      if (const auto time = parse_time_override(t.time_override_text)) {
        t.time_override = *time;
        env.editor.testing_message = "Time override set: " + hms_text(*time);
      } else {
        env.editor.testing_message = "Invalid time. Use HH:MM or HH:MM:SS (24h).";
      }
    }
    if (kit::button("Clear", {}, {.id = "clear"})) {
      t.time_override.reset();
      t.time_override_text.clear();
      env.editor.testing_message = "Time override cleared.";
    }
    if (kit::button("Now", {}, {.id = "now"})) {
      // The zone the override is applied in, so "now" shows the time the board would show anyway.
      const auto& zone = t.zone != nullptr ? *t.zone : data::device_zone();
      const auto now = wall_clock_time(std::chrono::system_clock::now(), zone);
      t.time_override = now;
      t.time_override_text = hms_text(now);
      env.editor.testing_message = "Time override set to now.";
    }
    // The button is disabled while there is no Shema time. The second test guards the dereference
    // below, so the jump does not depend on how the button treats a disabled click.
    if (kit::button("SZK -2m", {}, {.id = "szk", .enabled = env.shema_time.has_value()}) && env.shema_time)
      set_override(env, two_minutes_before(*env.shema_time), "Jumped to 2 minutes before Sof Zman Krias Shema.");
  });
}

}  // namespace

void testing_section(OwnerCenterEnv& env) {
  kit::label("These controls affect the current session only. Use them to test alerts without changing the device clock.");
  kit::vertical_space(6);
  day_offset_row(env.testing);
  kit::vertical_space(6);
  time_override_row(env);
  kit::label("Note: time override uses the currently-applied timezone; save & apply to change timezone settings.");
  // Drawn after the rows, so a click's message shows in the same frame. Nothing in this section
  // clears it, and it stays until another one replaces it.
  if (env.editor.testing_message) kit::label(*env.editor.testing_message);
}

}  // namespace halvoro::app::settings
