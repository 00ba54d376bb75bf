// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void backup_transfer_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
