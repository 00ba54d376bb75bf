// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void testing_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
