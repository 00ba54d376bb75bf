#pragma once
// The application's side of remote management: the remote commands and their answers, and the
// background jobs (screenshot uploads, credential rotations) whose results become answers.
//
// `HalvoroApp::remote_job_results` and `HalvoroApp::remote_tick` (remote_commands.cpp) are the
// frame's steps; the table and the job collection below are what they are made of.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/image.h"
#include "src/config/app_config.h"
#include "src/remote/remote_manager.h"
#include "src/remote/workers.h"

namespace halvoro::app {

// A running screenshot upload or credential rotation. A screenshot job's message is the answer
// text; a rotation job's is the new board token.
struct PendingCommandJob {
  std::string command_id;
  remote::JobReceiver<std::string> rx;
};

struct JobResult {
  std::string command_id;
  std::expected<std::string, std::string> outcome;
};

inline constexpr std::string_view SCREENSHOT_WORKER_STOPPED = "screenshot upload worker stopped unexpectedly";
inline constexpr std::string_view ROTATION_WORKER_STOPPED = "credential rotation worker stopped unexpectedly";

// One poll without waiting: nothing while the job runs, else its result (a closed channel
// becomes `stopped_text`).
std::optional<JobResult> poll_command_job(PendingCommandJob& job, std::string_view stopped_text);
std::optional<JobResult> poll_screenshot_job(PendingCommandJob& job);
std::optional<JobResult> poll_rotation_job(PendingCommandJob& job);

// Polls every job once, keeps the running ones and appends the finished ones' results in order.
void collect_screenshot_jobs(std::vector<PendingCommandJob>& jobs, std::vector<JobResult>& results);
void collect_rotation_jobs(std::vector<PendingCommandJob>& jobs, std::vector<JobResult>& results);

// What a command name asks for (compared byte for byte).
enum class CommandAction { restart_app, reload, exit_test_mode, enter_test_mode, capture_screenshot, rotate_credentials, unknown };
CommandAction command_action(std::string_view command);

struct CommandAnswer {
  bool success = false;
  std::string_view text;
};
// The answer given at once; nothing for the two commands answered by their jobs.
std::optional<CommandAnswer> immediate_answer(CommandAction action);

inline constexpr std::string_view ROTATION_PERSISTED = "Replacement credential persisted; previous credentials revoked";

// How the application starts its remote jobs; tests replace them.
struct RemoteStarters {
  remote::SyncStarters sync = remote::default_sync_starters();
  std::function<remote::JobReceiver<std::string>(const config::AppConfig&, std::string,
                                                 std::shared_ptr<const shell::Image>)>
      screenshot_upload = remote::start_screenshot_upload;
  std::function<remote::JobReceiver<std::string>(const config::AppConfig&, std::string)> credential_rotation =
      remote::start_credential_rotation;
};

// The remote state `HalvoroApp` owns.
struct RemoteState {
  explicit RemoteState(RemoteStarters s) : manager(s.sync), starters(std::move(s)) {}
  remote::RemoteManager manager;
  RemoteStarters starters;
  std::set<std::string> screenshot_ids;
  std::vector<PendingCommandJob> screenshot_jobs;
  std::set<std::string> rotation_ids;
  std::vector<PendingCommandJob> rotation_jobs;
};

}  // namespace halvoro::app
