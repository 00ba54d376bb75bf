/*
 * Keeps one starter for the whole process behind a reference, so assigning through it changes what
 * later callers start.
 */
#include "src/app/settings/editor/pairing.h"

#include "src/remote/workers.h"

namespace halvoro::app::settings {

PairingStarter& pairing_starter() {
  static PairingStarter starter = [](config::AppConfig draft, std::string_view applied_service_url) {
    return remote::start_pairing(std::move(draft), applied_service_url);
  };
  return starter;
}

}  // namespace halvoro::app::settings
