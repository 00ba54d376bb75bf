// Not built yet: draws nothing.
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

ClassRowAction class_row(PageEnv&, config::ClassItem&, std::size_t, std::size_t) { return {}; }
void classes_section(OwnerCenterEnv&) {}

}  // namespace halvoro::app::settings
