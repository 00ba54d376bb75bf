#pragma once
// What the settings window's background jobs send back over their one-shot channels: a result or
// an error text.

#include <expected>
#include <string>

#include "src/base/channel.h"
#include "src/net/zip_lookup.h"
#include "src/remote/protocol.h"

namespace halvoro::app {

// A place found by the ZIP lookup (the network client's answer).
using ZipLookupResult = net::ZipLookupResult;

// The service's reply to a pairing request (read by the remote client).
using PairingResult = remote::PairingResult;

template <typename T>
using JobReceiver = OneShotReceiver<std::expected<T, std::string>>;

}  // namespace halvoro::app
