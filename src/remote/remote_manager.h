#pragma once
// The remote-management client's state: when a synchronisation is due, the one job in flight, the
// answers to remote commands kept until the service has them, and the last refused revision.
//
// `tick` runs once per frame on the main thread and never waits. The jobs themselves (the
// version 1 poll and the version 2 sync) are started through `SyncStarters`, so tests can replace
// them and the clock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/base/channel.h"
#include "src/config/app_config.h"
#include "src/remote/protocol.h"

namespace halvoro::remote {

// What a successful synchronisation yields; `config` was read, normalised and validated.
struct RemoteSyncOutcome {
  std::vector<RemoteCommand> commands;
  std::uint64_t revision = 0;  // meaningful only with `config`
  std::optional<config::AppConfig> config;
};

struct RemoteSyncError {
  // Present only when a version 2 sync received a configuration the board refused.
  std::optional<std::uint64_t> rejected_revision;
  std::string message;
};

using SyncMessage = std::expected<RemoteSyncOutcome, RemoteSyncError>;
using SyncReceiver = OneShotReceiver<SyncMessage>;

inline constexpr std::uint64_t MIN_POLL_SECONDS = 15;
// Answers waiting make the next sync come early, but never sooner than this after the one before
// (or the interval, were that shorter): a service that sends a command in every reply cannot make
// the board sync back to back. Answers queued meanwhile go together.
inline constexpr std::chrono::seconds ANSWER_SYNC_FLOOR{5};

struct SyncStarters {
  using Clock = std::chrono::steady_clock;
  std::function<SyncReceiver(std::string url, std::string token)> legacy_poll;
  std::function<SyncReceiver(std::string url, std::string token, V2SyncRequest request)> sync_v2;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// The real jobs (src/remote/workers.cpp) and the steady clock.
SyncStarters default_sync_starters();

// Nothing this frame, the error text of a failed synchronisation, or a finished one.
using TickResult = std::variant<std::monostate, std::string, RemoteSyncOutcome>;

class RemoteManager {
 public:
  RemoteManager();
  explicit RemoteManager(SyncStarters starters);

  TickResult tick(const config::AppConfig& config);

  // Keeps the answer until a synchronisation delivers it, and makes the next one due early (at the
  // floor after the last one started). What the service chose the size of is bounded first: the
  // id as `bounded_command_id`, the text at MAX_REPORTED_TEXT_BYTES.
  void queue_command_result(std::string id, bool success, std::string result);

  // The last refused revision; meaningful only while `rejection_reason` is present. The
  // application sets both when it cannot save a received configuration. The reason is sent cut
  // to MAX_REPORTED_TEXT_BYTES.
  std::uint64_t rejected_revision = 0;
  std::optional<std::string> rejection_reason;

  bool syncing() const { return sync_rx_.has_value(); }
  const std::vector<CommandResult>& pending_results() const { return pending_results_; }
  const std::vector<std::string>& in_flight_result_ids() const { return in_flight_result_ids_; }

 private:
  void start(const config::AppConfig& config);

  SyncStarters starters_;
  std::optional<SyncReceiver> sync_rx_;
  std::vector<std::string> in_flight_result_ids_;
  std::vector<CommandResult> pending_results_;
  std::optional<SyncStarters::Clock::time_point> last_sync_;
  // An answer was queued since the last sync started.
  bool answers_waiting_ = false;
  // The credential last handed to the log sink to hide.
  std::string registered_token_;
  bool warned_long_token_ = false;
};

}  // namespace halvoro::remote
