// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void payment_methods_body(PageEnv&) {}

}  // namespace halvoro::app::settings
