#include "src/app/settings/pairing.h"

namespace halvoro::app::settings {

namespace {
// Until the remote client can pair, a request ends at once without an answer.
JobReceiver<PairingResult> unavailable(config::AppConfig, std::string_view) {
  auto [tx, rx] = one_shot<std::expected<PairingResult, std::string>>();
  return std::move(rx);
}
}  // namespace

PairingStarter& pairing_starter() {
  static PairingStarter starter = unavailable;
  return starter;
}

}  // namespace halvoro::app::settings
