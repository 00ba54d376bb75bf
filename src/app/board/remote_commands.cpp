/*
 * Turns command names into actions and answers, and finished background jobs into results. An
 * action either has its answer at once or has none, which means that a job will supply it. Those
 * jobs are polled without waiting: running ones stay in their list, and finished ones leave it as
 * a result under the id of their command.
 */
#include "src/app/board/remote_commands.h"

#include <variant>

namespace halvoro::app {

// ------------------------------------------------------------------------------------------------
// [SECTION] Jobs and the command table

std::optional<JobResult> poll_command_job(PendingCommandJob& job, std::string_view stopped_text) {
  // Three outcomes: no message yet, a closed channel, or the worker's own success or error, which
  // is passed on unchanged.
  auto got = job.rx.try_recv();
  if (std::holds_alternative<Empty>(got)) return std::nullopt;
  if (std::holds_alternative<Disconnected>(got))
    return JobResult{job.command_id, std::unexpected(std::string(stopped_text))};
  return JobResult{job.command_id, std::move(std::get<std::expected<std::string, std::string>>(got))};
}

std::optional<JobResult> poll_screenshot_job(PendingCommandJob& job) {
  return poll_command_job(job, SCREENSHOT_WORKER_STOPPED);
}
std::optional<JobResult> poll_rotation_job(PendingCommandJob& job) { return poll_command_job(job, ROTATION_WORKER_STOPPED); }

namespace {
template <typename Poll>
void collect(std::vector<PendingCommandJob>& jobs, std::vector<JobResult>& results, Poll poll) {
  // Rebuilding the list keeps the order and drops each finished job, so its result is appended
  // once. With jobs A, B and C and only B done, A and C stay.
  std::vector<PendingCommandJob> running;
  for (auto& job : jobs) {
    if (auto result = poll(job)) results.push_back(std::move(*result));
    else running.push_back(std::move(job));
  }
  jobs = std::move(running);
}
}  // namespace

void collect_screenshot_jobs(std::vector<PendingCommandJob>& jobs, std::vector<JobResult>& results) {
  collect(jobs, results, poll_screenshot_job);
}
void collect_rotation_jobs(std::vector<PendingCommandJob>& jobs, std::vector<JobResult>& results) {
  collect(jobs, results, poll_rotation_job);
}

CommandAction command_action(std::string_view command) {
  if (command == "restart_app") return CommandAction::restart_app;
  // Two names share one action, so they also share its answer.
  if (command == "refresh_data" || command == "reload_display") return CommandAction::reload;
  if (command == "exit_test_mode") return CommandAction::exit_test_mode;
  if (command == "enter_test_mode") return CommandAction::enter_test_mode;
  if (command == "capture_screenshot") return CommandAction::capture_screenshot;
  if (command == "rotate_credentials") return CommandAction::rotate_credentials;
  return CommandAction::unknown;
}

std::optional<CommandAnswer> immediate_answer(CommandAction action) {
  switch (action) {
    case CommandAction::restart_app: return CommandAnswer{false, "Remote restart is not supported on this platform build"};
    case CommandAction::reload: return CommandAnswer{true, "Display data reloaded"};
    case CommandAction::exit_test_mode: return CommandAnswer{true, "Test mode disabled"};
    case CommandAction::enter_test_mode: return CommandAnswer{true, "Test mode enabled with a one-day offset"};
    case CommandAction::capture_screenshot:
    case CommandAction::rotate_credentials: return std::nullopt;
    // Leaves the switch for the rejection below. Without a default label, compilers that check
    // enum switches can point out an action not handled here.
    case CommandAction::unknown: break;
  }
  return CommandAnswer{false, "Unknown command rejected"};
}

}  // namespace halvoro::app
