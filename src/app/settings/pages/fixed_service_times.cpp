// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void fixed_service_times_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
