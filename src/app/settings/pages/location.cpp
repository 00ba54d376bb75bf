// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void location_weather_section(PageEnv&) {}

}  // namespace halvoro::app::settings
