// Page 6, also step 1 of the first-run wizard: the board's location (found from a US ZIP code or
// entered by hand), the weather ticker and the time zone. Everything lands in the draft (the zone
// in its text field) until the owner saves.
#include <algorithm>
#include <limits>

#include "src/app/settings/editor/zip_code.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

constexpr kit::Rgb WARNING_RED{255, 128, 128};
// The largest finite double, so the coordinate fields below put no practical limit on an entry;
// the Advanced section has narrower ranges.
constexpr double UNBOUNDED = std::numeric_limits<double>::max();
// One-line fields without a width of their own.

void find_location_body(EditorState& e) {
  auto& location = e.draft.location;
  kit::label("US ZIP code");
  kit::wrap_row([&] {
    kit::text_field("zip", location.zip_code, {.hint = "11213", .width = 120});
    // Disabled while a lookup is busy, so a second one cannot be started from here. The fixed id
    // does not depend on the caption, which changes during the lookup.
    if (kit::button(e.zip_busy ? "Looking up..." : "Find location", {}, {.id = "find_location", .enabled = !e.zip_busy}))
      start_zip_lookup(e, location.zip_code, "Enter a valid 5-digit US ZIP code.");
  });
  if (e.zip_status) kit::label(*e.zip_status);
  kit::vertical_space(8);
  kit::label("Location shown on the board");
  kit::text_field("name", location.name, {.width = 360});
  kit::check_box("Use Israel calendar rules", location.israel);
}

void weather_body(config::WeatherConfig& weather) {
  kit::check_box("Show weather in the ticker", weather.enabled);
  // Hides the refresh and forecast fields only; their values stay in the draft.
  if (!weather.enabled) return;
  kit::wrap_row([&] {
    kit::label("Refresh every");
    // Covers 5 to 240 minutes, while the Advanced section's field for the same value starts at 1.
    kit::drag_number("refresh_minutes", weather.refresh_minutes, std::uint64_t{5}, std::uint64_t{240}, {.speed = 0.25f, .suffix = " minutes"});
    kit::label("Forecast length");
    kit::drag_number("max_periods", weather.max_periods, std::size_t{2}, std::size_t{20}, {.speed = 0.25f, .suffix = " periods"});
  });
  // A case-sensitive search for these words in the agent text, which has its own field in the
  // Advanced weather section. It is reached only while weather is enabled.
  if (weather.user_agent.find("set contact") != std::string::npos)
    kit::colored_label(WARNING_RED, "Weather requires operator contact information in Advanced settings.");
}

void coordinates_grid(EditorState& e) {
  auto& location = e.draft.location;
  kit::grid("coordinates", 2, ImVec2(16, 8), [&] {
    kit::next_cell();
    kit::label("Latitude");
    kit::next_cell();
    // The speed equals the last of the four decimals shown, so a drag can move by the smallest
    // visible step.
    kit::drag_number("latitude", location.latitude, -UNBOUNDED, UNBOUNDED, {.speed = 0.0001f, .decimals = 4});
    kit::next_cell();
    kit::label("Longitude");
    kit::next_cell();
    kit::drag_number("longitude", location.longitude, -UNBOUNDED, UNBOUNDED, {.speed = 0.0001f, .decimals = 4});
    kit::next_cell();
    kit::label("Elevation (meters)");
    kit::next_cell();
    kit::drag_number("elevation", location.elevation_meters, -UNBOUNDED, UNBOUNDED, {.speed = 1.0f, .decimals = 0});
    kit::next_cell();
    kit::label("Timezone");
    kit::next_cell();
    // Edits the editor's own text, not a member of `draft.location` like the fields above.
    kit::text_field("timezone", e.timezone_text, {.width = LOCATION_FIELD_WIDTH});
  });
}

}  // namespace

void location_weather_section(PageEnv& env) {
  kit::IdScope scope("location");
  auto& e = env.editor;
  kit::page_heading("Location and weather",
                    "A correct location controls zmanim, candle lighting, Shabbos ending, and the forecast.");
  kit::owner_card("Find your location", [&] { find_location_body(e); });
  kit::owner_card("Weather", [&] { weather_body(e.draft.weather); });
  // These are the ids of the four fields in `coordinates_grid`. The section can be folded away, so
  // a mark on one of them is handed to the section itself; an id renamed in one place must be
  // renamed in both.
  const bool marked = kit::any_marked({"latitude", "longitude", "elevation", "timezone"});
  if (kit::collapsing_section("Precise coordinates and timezone", false, marked)) {
    kit::section_body([&] { coordinates_grid(e); });
  }
}

}  // namespace halvoro::app::settings
