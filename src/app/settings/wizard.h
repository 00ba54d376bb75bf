#pragma once
// The first-run wizard's content, drawn into the settings window while `wizard_mode` is set.

#include <optional>

#include "src/app/editor_state.h"
#include "src/app/settings/pages/pages.h"
#include "src/config/app_config.h"

namespace halvoro::app::settings {

// `default_height` is the window's default height; FINISH & START DISPLAY fills `pending_apply`.
void onboarding_window(PageEnv& env, float default_height, std::optional<config::AppConfig>& pending_apply);

}  // namespace halvoro::app::settings
