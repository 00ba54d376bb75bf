// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void donation_card_toggle_body(PageEnv&) {}
void campaign_tracking_body(PageEnv&) {}
void rotation_body(PageEnv&) {}

}  // namespace halvoro::app::settings
