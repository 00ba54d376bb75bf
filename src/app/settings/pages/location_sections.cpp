// The Advanced page's Location and Weather (NWS) sections: the same draft fields as the Location
// page in plain rows, with ranges of their own and nothing hidden.
#include "src/app/settings/editor/zip_code.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {
}  // namespace

// Uses the same `zip_busy`, `zip_status` and lookup as the Location page, so a running lookup
// disables the button on both and its status shows on both; the message passed for a bad code
// differs.
void location_settings_section(OwnerCenterEnv& env) {
  auto& e = env.editor;
  auto& location = e.draft.location;
  kit::row([&] {
    kit::label("ZIP (US):");
    kit::text_field("zip", location.zip_code, {.width = LOCATION_FIELD_WIDTH});
    if (kit::button("Lookup", {}, {.id = "lookup", .enabled = !e.zip_busy}))
      start_zip_lookup(e, location.zip_code, "Enter a 5-digit US ZIP (e.g. 11213)");
  });
  if (e.zip_status) kit::label(*e.zip_status);
  kit::vertical_space(6);
  kit::row([&] {
    kit::label("Name:");
    kit::text_field("name", location.name, {.width = LOCATION_FIELD_WIDTH});
  });
  kit::row([&] {
    kit::label("Latitude:");
    // Limited to the real span of latitude, unlike the Location page, whose coordinate fields are
    // unbounded.
    kit::drag_number("latitude", location.latitude, -90.0, 90.0, {.speed = 0.0001f, .decimals = 4});
  });
  kit::row([&] {
    kit::label("Longitude:");
    kit::drag_number("longitude", location.longitude, -180.0, 180.0, {.speed = 0.0001f, .decimals = 4});
  });
  kit::row([&] {
    kit::label("Elevation (m):");
    kit::drag_number("elevation", location.elevation_meters, -500.0, 9000.0, {.speed = 1.0f, .decimals = 0});
  });
  kit::vertical_space(6);
  kit::row([&] {
    kit::label("Timezone (IANA):");
    // The same editor text as on the Location page, so an edit made in one place appears in the
    // other.
    kit::text_field("timezone", e.timezone_text, {.width = LOCATION_FIELD_WIDTH});
  });
  kit::check_box("Use Israel rules", location.israel);
}

void weather_settings_section(OwnerCenterEnv& env) {
  auto& weather = env.editor.draft.weather;
  kit::check_box("Enable weather ticker", weather.enabled);
  kit::row([&] {
    kit::label("Refresh (minutes):");
    // Starts at 1 minute where the Location page starts at 5, so 2 is in range here but not there.
    kit::drag_number("refresh_minutes", weather.refresh_minutes, std::uint64_t{1}, std::uint64_t{240}, {.speed = 0.25f});
  });
  kit::row([&] {
    kit::label("User-Agent:");
    // The Location page shows its contact warning while this text contains "set contact" and
    // weather is enabled; replacing those words here clears it.
    kit::text_field("user_agent", weather.user_agent, {.width = 360});
  });
  kit::label("Tip: NWS may reject generic User-Agent strings. Include an email or phone number.");
  kit::row([&] {
    kit::label("Forecast periods:");
    // Same range as the Location page's forecast length; change both together.
    kit::drag_number("max_periods", weather.max_periods, std::size_t{2}, std::size_t{20}, {.speed = 0.25f});
  });
}

}  // namespace halvoro::app::settings
