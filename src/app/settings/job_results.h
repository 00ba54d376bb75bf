#pragma once
// What the settings window's background jobs send back over their one-shot channels: a result or
// an error text.

#include <expected>
#include <string>

#include "src/base/channel.h"

namespace halvoro::app {

struct ZipLookupResult {
  std::string zip;
  std::string label;
  double latitude = 0;
  double longitude = 0;
};

struct PairingResult {
  std::string board_id;
  std::string board_token;
  std::string pairing_code;
  std::string expires_at;
};

template <typename T>
using JobReceiver = OneShotReceiver<std::expected<T, std::string>>;

}  // namespace halvoro::app
