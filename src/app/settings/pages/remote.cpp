// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void remote_this_display_body(PageEnv&) {}
void remote_pair_body(PageEnv&) {}
void remote_connection_body(PageEnv&) {}

}  // namespace halvoro::app::settings
