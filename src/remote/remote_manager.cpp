#include "src/remote/remote_manager.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/json_writer.h"

namespace halvoro::remote {

RemoteManager::RemoteManager() : RemoteManager(default_sync_starters()) {}

RemoteManager::RemoteManager(SyncStarters starters) : starters_(std::move(starters)) {}

void RemoteManager::queue_command_result(std::string id, bool success, std::string result) {
  if (id.size() > MAX_COMMAND_ID_BYTES) id = bounded_command_id(id);
  result = cut_reported_text(std::move(result), MAX_REPORTED_TEXT_BYTES);
  pending_results_.push_back(CommandResult{std::move(id), success, std::move(result)});
  answers_waiting_ = true;
}

TickResult RemoteManager::tick(const config::AppConfig& config) {
  // Whatever a server echoes of the board's credential, no log line shows it.
  if (config.remote_management.board_token != registered_token_) {
    registered_token_ = config.remote_management.board_token;
    log::register_secret(registered_token_);
    warned_long_token_ = false;
  }
  if (sync_rx_) {
    TryRecv<SyncMessage> got = sync_rx_->try_recv();
    if (std::holds_alternative<Empty>(got)) return std::monostate{};
    sync_rx_.reset();
    if (std::holds_alternative<Disconnected>(got)) {
      // A job that ended without a word: release its results and let the gate decide now.
      in_flight_result_ids_.clear();
    } else {
      SyncMessage message = std::move(std::get<SyncMessage>(got));
      if (!message) {
        in_flight_result_ids_.clear();
        if (message.error().rejected_revision) {
          rejected_revision = *message.error().rejected_revision;
          rejection_reason = message.error().message;
        }
        return std::move(message.error().message);
      }
      RemoteSyncOutcome outcome = std::move(*message);
      // A command the service repeats before it has seen our answer is not carried out twice.
      // Both matches go through hash sets: a reply and the answers waiting may each hold thousands.
      std::unordered_set<std::string_view> answered;
      for (const auto& r : pending_results_) answered.insert(r.id);
      // An over-long id was answered under its bounded form.
      std::erase_if(outcome.commands, [&](const RemoteCommand& c) { return answered.contains(bounded_command_id(c.id)); });
      const std::unordered_set<std::string_view> delivered(in_flight_result_ids_.begin(), in_flight_result_ids_.end());
      std::erase_if(pending_results_, [&](const CommandResult& r) { return delivered.contains(r.id); });
      in_flight_result_ids_.clear();
      rejection_reason.reset();
      return outcome;
    }
  }

  const auto& remote = config.remote_management;
  if (!remote.enabled || unicode::trim(remote.board_id).empty() || unicode::trim(remote.board_token).empty())
    return std::monostate{};
  // A credential saved before the service's were bounded would make every request header that
  // large, which servers refuse: the board counts as unpaired until it is paired again.
  if (remote.board_token.size() > MAX_TOKEN_BYTES) {
    if (!warned_long_token_)
      log::warn(log::target::APP, "remote management: the saved board token is longer than " +
                                      std::to_string(MAX_TOKEN_BYTES) + " bytes; pair the board again");
    warned_long_token_ = true;
    return std::monostate{};
  }
  const auto now = starters_.now();
  const auto interval = std::chrono::seconds(std::max(remote.poll_seconds, MIN_POLL_SECONDS));
  const auto due = answers_waiting_ ? std::min<SyncStarters::Clock::duration>(interval, ANSWER_SYNC_FLOOR) : interval;
  if (last_sync_ && now - *last_sync_ < due) return std::monostate{};
  last_sync_ = now;
  answers_waiting_ = false;
  start(config);
  return std::monostate{};
}

void RemoteManager::start(const config::AppConfig& config) {
  const auto& remote = config.remote_management;
  in_flight_result_ids_.clear();
  for (const auto& r : pending_results_) in_flight_result_ids_.push_back(r.id);
  const std::string base = service_base(remote.service_url);
  if (remote.protocol_version <= 1) {
    sync_rx_ = starters_.legacy_poll(base + "/api/fleet/board/config?revision=" +
                                         std::to_string(remote.applied_revision) + "&app_version=" +
                                         std::string(APP_VERSION) + "&platform=" + std::string(PLATFORM),
                                     remote.board_token);
    return;
  }
  V2SyncRequest request;
  request.applied_revision = remote.applied_revision;
  auto bootstrap = config::write_app_config_json(config);
  request.bootstrap_config = bootstrap ? std::move(*bootstrap) : nlohmann::json(nullptr);
  request.command_results = pending_results_;
  if (rejection_reason) request.rejected_revision = rejected_revision;
  request.rejection_reason = rejection_reason ? cut_reported_text(*rejection_reason, MAX_REPORTED_TEXT_BYTES) : "";
  sync_rx_ = starters_.sync_v2(base + "/api/v2/device/sync", remote.board_token, std::move(request));
}

}  // namespace halvoro::remote
