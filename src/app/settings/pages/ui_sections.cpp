// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void ui_settings_section(OwnerCenterEnv&) {}
void alerts_section(OwnerCenterEnv&) {}
void other_settings_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
