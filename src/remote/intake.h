#pragma once
// Taking in a configuration the remote-management service sent: read, normalised and validated
// exactly like one loaded from disk (inside the sync job), then given back the board's own remote
// identity (on the main thread, just before it is saved) so the service cannot change how the
// board reaches it. The one exception is the hand-over from protocol 1 to protocol 2 with
// credentials issued by the same service.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "src/config/app_config.h"

namespace halvoro::remote {

// (revision, configuration), or "remote configuration is invalid: {e}" / "remote configuration
// rejected: {messages joined by "; "}", each in its masked form (nothing of the value quoted).
std::expected<std::pair<std::uint64_t, config::AppConfig>, std::string> remote_config_from_json(std::uint64_t revision,
                                                                                                nlohmann::json value);

// Puts `local` back into `incoming` with `applied_revision` = `revision`, except for the hand-over,
// which keeps `incoming` as received with `applied_revision` 0.
void merge_remote_identity(const config::RemoteManagementConfig& local, config::RemoteManagementConfig& incoming,
                           std::uint64_t revision);

}  // namespace halvoro::remote
