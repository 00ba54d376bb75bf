// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void branding_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
