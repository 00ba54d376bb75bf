#pragma once
// How the Remote page starts a pairing request: the remote client's job by default; tests put a
// fake in its place.

#include <functional>
#include <string_view>

#include "src/app/settings/editor/job_results.h"
#include "src/config/app_config.h"

namespace halvoro::app::settings {

// Starts pairing for `draft`; its token may authorise the request only with the service named by
// the applied configuration (`applied_service_url`).
using PairingStarter = std::function<JobReceiver<PairingResult>(config::AppConfig draft, std::string_view applied_service_url)>;

// The starter in use (never empty once the default is installed).
PairingStarter& pairing_starter();

// Whether START PAIRING may be pressed: no request runs and the address, trimmed, is https://.
bool pairing_allowed(bool request_running, std::string_view service_url);

}  // namespace halvoro::app::settings
