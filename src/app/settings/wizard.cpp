#include "src/app/settings/wizard.h"

#include "src/app/settings/kit/kit.h"

namespace halvoro::app::settings {

// The steps are not built yet: the wizard shows the settings header; Escape closes it.
void onboarding_window(PageEnv&, float, std::optional<config::AppConfig>&) {
  kit::SettingsStyle style;
  kit::owner_center_header();
}

}  // namespace halvoro::app::settings
