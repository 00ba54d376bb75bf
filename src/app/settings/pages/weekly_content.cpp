// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void mispalelim_card_body(PageEnv&) {}
void ticker_notice_card_body(PageEnv&) {}
void manual_fallback_content_body(PageEnv&) {}

}  // namespace halvoro::app::settings
