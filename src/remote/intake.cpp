#include "src/remote/intake.h"

#include "src/base/unicode.h"
#include "src/config/readers/document_readers.h"
#include "src/remote/protocol.h"

namespace halvoro::remote {

namespace {
// A credential shorter than this was not issued by the production service.
constexpr std::size_t MIN_HANDOVER_TOKEN_BYTES = 40;
}  // namespace

std::expected<std::pair<std::uint64_t, config::AppConfig>, std::string> remote_config_from_json(std::uint64_t revision,
                                                                                                nlohmann::json value) {
  // The texts go to the log and back to the service: what they quote of the received value is
  // masked, so a service that echoes the credential into a value sees it in neither.
  auto read = config::read_app_config_json(value);
  if (!read) return std::unexpected("remote configuration is invalid: " + read.error().masked);
  config::AppConfig cfg = std::move(*read);
  cfg.normalize_runtime();
  const auto messages = cfg.validation_messages();
  if (!messages.empty()) {
    std::string text = "remote configuration rejected: ";
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (i > 0) text += "; ";
      text += messages[i].masked();
    }
    return std::unexpected(std::move(text));
  }
  return std::pair{revision, std::move(cfg)};
}

void merge_remote_identity(const config::RemoteManagementConfig& local, config::RemoteManagementConfig& incoming,
                           std::uint64_t revision) {
  const bool handover = local.protocol_version == 1 && incoming.protocol_version == 2 && incoming.enabled &&
                        incoming.board_token.size() >= MIN_HANDOVER_TOKEN_BYTES && is_wire_token(incoming.board_token) &&
                        !unicode::trim(incoming.board_id).empty() &&
                        service_base(incoming.service_url) == service_base(local.service_url);
  if (handover) {
    incoming.applied_revision = 0;
    return;
  }
  incoming = local;
  incoming.applied_revision = revision;
}

}  // namespace halvoro::remote
