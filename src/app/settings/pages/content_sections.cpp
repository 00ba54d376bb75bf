// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void content_panels_section(OwnerCenterEnv&) {}
void overrides_section(OwnerCenterEnv&) {}
void datasets_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
