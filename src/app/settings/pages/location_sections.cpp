// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void location_settings_section(OwnerCenterEnv&) {}
void weather_settings_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
