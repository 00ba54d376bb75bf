#pragma once
// The application's side of remote management: the remote commands and their answers, and the
// background jobs (screenshot uploads, credential rotations) whose results become answers.
//
// `HalvoroApp::remote_job_results` and `HalvoroApp::remote_tick` (src/app/remote_steps.cpp) are
// the frame's steps; the table and the job collection below are what they are made of.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/image.h"
#include "src/base/log.h"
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

// Whatever a service sends, one reply costs the board a bounded amount of work: the commands
// after the first MAX_COMMANDS_PER_REPLY are answered as rejected and not carried out.
inline constexpr std::size_t MAX_COMMANDS_PER_REPLY = 32;
inline constexpr std::string_view TOO_MANY_COMMANDS = "Command rejected: more than 32 commands in one reply";
// A command whose id is longer than any real one is not carried out (its id would go into job
// addresses and answers); its answer carries the id cut as `remote::bounded_command_id` cuts it.
inline constexpr std::string_view ID_TOO_LONG = "Command rejected: its id is longer than 256 bytes";
static_assert(remote::MAX_COMMAND_ID_BYTES == 256, "the text names the bound");
// One rotation at a time: each one revokes the credential the next would be authorised by.
inline constexpr std::string_view ROTATION_BUSY = "Command rejected: a credential rotation is already in progress";
// Screenshot commands waiting for their capture or upload, at most.
inline constexpr std::size_t MAX_PENDING_SCREENSHOTS = 32;
inline constexpr std::string_view SCREENSHOTS_BUSY = "Command rejected: too many screenshots are waiting to be uploaded";

// How the application starts its remote jobs; tests replace them.
struct RemoteStarters {
  remote::SyncStarters sync = remote::default_sync_starters();
  std::function<remote::JobReceiver<remote::SharedPng>(std::shared_ptr<const shell::Capture>)> screenshot_encode =
      remote::start_screenshot_encode;
  std::function<remote::JobReceiver<std::string>(const config::AppConfig&, std::string, remote::SharedPng)>
      screenshot_upload = remote::start_png_upload;
  std::function<remote::JobReceiver<std::string>(const config::AppConfig&, std::string)> credential_rotation =
      remote::start_credential_rotation;
};

// The screenshot commands in progress. They share one capture and one PNG: the commands that
// arrive while no capture is under way ask for one; when it is delivered, every command waiting
// for it joins the batch, the PNG is made once, and it is uploaded for each command of the batch
// in turn. Commands that arrive meanwhile wait for the next capture.
struct ScreenshotWork {
  std::vector<std::string> waiting;      // not yet captured, oldest first
  std::optional<std::string> capture;    // the user data of the capture asked for
  std::vector<std::string> batch;        // captured, not yet answered, oldest first
  std::optional<remote::JobReceiver<remote::SharedPng>> encoding;
  remote::SharedPng png;                 // the batch's PNG once made
};

// The remote state `HalvoroApp` owns.
struct RemoteState {
  explicit RemoteState(RemoteStarters s) : manager(s.sync), starters(std::move(s)) {}
  remote::RemoteManager manager;
  RemoteStarters starters;
  // Ids of the screenshot commands in progress (waiting or in the batch).
  std::set<std::string> screenshot_ids;
  ScreenshotWork screenshots;
  std::vector<PendingCommandJob> screenshot_jobs;  // the one upload in progress, if any
  std::set<std::string> rotation_ids;
  std::vector<PendingCommandJob> rotation_jobs;    // the one rotation in progress, if any
  // A service that keeps failing is reported when that starts, changes and ends.
  log::RepeatedFailure sync_failures{log::target::APP};
};

}  // namespace halvoro::app
