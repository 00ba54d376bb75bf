// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void appearance_section(PageEnv&) {}

}  // namespace halvoro::app::settings
