// HalvoroApp's remote-management steps of the frame: screenshots delivered this frame and
// finished jobs become answers; the client's tick installs a received configuration and carries out
// the commands (the command table and the job polling are in board/remote_commands.h).

#include "src/app/halvoro_app.h"

#include <any>
#include <variant>

#include "src/app/board/remote_commands.h"
#include "src/base/log.h"
#include "src/remote/intake.h"

namespace halvoro::app {

void HalvoroApp::remote_job_results(shell::Context& ctx) {
  auto& r = remote_;
  auto& work = r.screenshots;
  for (const shell::Event& event : ctx.events()) {
    const auto* shot = std::get_if<shell::ScreenshotEvent>(&event);
    if (!shot || !work.capture) continue;
    const auto* tag = std::any_cast<std::string>(&shot->user_data);
    if (!tag || *tag != *work.capture) continue;
    // Every command waiting for this capture shares it.
    work.capture.reset();
    work.batch = std::move(work.waiting);
    work.waiting.clear();
    work.encoding = r.starters.screenshot_encode(shot->capture);
  }

  if (work.encoding) {
    auto got = work.encoding->try_recv();
    if (!std::holds_alternative<Empty>(got)) {
      work.encoding.reset();
      std::optional<std::string> failure;
      if (std::holds_alternative<Disconnected>(got)) {
        failure = std::string(SCREENSHOT_WORKER_STOPPED);
      } else if (auto& png = std::get<std::expected<remote::SharedPng, std::string>>(got); !png) {
        failure = std::move(png.error());
      } else {
        work.png = std::move(*png);
      }
      if (failure) {
        // The capture could not be made into a PNG: every command of the batch fails with it.
        for (auto& id : work.batch) {
          r.screenshot_ids.erase(id);
          r.manager.queue_command_result(std::move(id), false, *failure);
        }
        work.batch.clear();
      }
    }
  }

  std::vector<JobResult> shots;
  collect_screenshot_jobs(r.screenshot_jobs, shots);
  for (auto& result : shots) {
    r.screenshot_ids.erase(result.command_id);
    std::erase(work.batch, result.command_id);
    const bool ok = result.outcome.has_value();
    r.manager.queue_command_result(std::move(result.command_id), ok, ok ? *result.outcome : result.outcome.error());
  }
  // One upload at a time, all of the same PNG; then the next capture for those that waited.
  if (work.png && r.screenshot_jobs.empty() && !work.batch.empty())
    r.screenshot_jobs.push_back(
        PendingCommandJob{work.batch.front(), r.starters.screenshot_upload(config_, work.batch.front(), work.png)});
  if (work.batch.empty() && !work.encoding) {
    work.png.reset();
    if (!work.waiting.empty() && !work.capture) {
      work.capture = work.waiting.front();
      ctx.request_screenshot(std::any(*work.capture));
    }
  }

  std::vector<JobResult> rotations;
  collect_rotation_jobs(r.rotation_jobs, rotations);
  for (auto& result : rotations) {
    r.rotation_ids.erase(result.command_id);
    if (!result.outcome) {
      r.manager.queue_command_result(std::move(result.command_id), false, result.outcome.error());
      continue;
    }
    finish_rotation(result.command_id, *result.outcome);
  }
}

void HalvoroApp::finish_rotation(const std::string& id, const std::string& token) {
  config::AppConfig updated = config_;
  updated.remote_management.board_token = token;
  auto saved = updated.save(config_path_);
  if (!saved) {
    // A credential the board could not write would be gone at the next start, which would then
    // use the old one: the board stays with the credential it has on disk, and the service hears
    // that the rotation failed.
    log::warn(log::target::APP, "failed to persist replacement credential: " + saved.error().log_text());
    remote_.manager.queue_command_result(id, false, "failed to persist replacement credential: " + saved.error().message());
    return;
  }
  config_.remote_management.board_token = token;
  editor_ = editor_draft_from_config(config_, config_path_);
  reload_.note_saved(config_path_);
  remote_.manager.queue_command_result(id, true, std::string(ROTATION_PERSISTED));
}

void HalvoroApp::remote_tick(shell::Context& ctx) {
  remote::TickResult result = remote_.manager.tick(config_);
  if (auto* message = std::get_if<std::string>(&result)) {
    remote_.sync_failures.failed("remote management: " + *message);
    return;
  }
  auto* outcome = std::get_if<remote::RemoteSyncOutcome>(&result);
  if (!outcome) return;
  remote_.sync_failures.succeeded("remote management: synchronisation works again");
  const bool installed = outcome->config && install_remote_config(ctx, std::move(*outcome->config), outcome->revision);
  bool reload = false;
  std::size_t carried_out = 0;
  for (const auto& command : outcome->commands) {
    if (command.id.size() > remote::MAX_COMMAND_ID_BYTES) {
      remote_.manager.queue_command_result(command.id, false, std::string(ID_TOO_LONG));
      continue;
    }
    if (carried_out == MAX_COMMANDS_PER_REPLY) {
      remote_.manager.queue_command_result(command.id, false, std::string(TOO_MANY_COMMANDS));
      continue;
    }
    ++carried_out;
    run_command(ctx, command, reload);
  }
  // However many asked for it, the configuration is applied once (and not again when the reply's
  // own configuration has just been applied).
  if (reload && !installed) apply_config(ctx, config_);
}

bool HalvoroApp::install_remote_config(shell::Context& ctx, config::AppConfig received, std::uint64_t revision) {
  remote::merge_remote_identity(config_.remote_management, received.remote_management, revision);
  auto saved = received.save(config_path_);
  if (!saved) {
    remote_.manager.rejected_revision = revision;
    // Both quote nothing of the received values: the reason goes back to the service.
    remote_.manager.rejection_reason = saved.error().log_text();
    log::warn(log::target::APP, "failed to save remote configuration: " + saved.error().log_text());
    return false;
  }
  log::info(log::target::APP, "applied remote configuration", {{"revision", std::to_string(revision)}});
  apply_saved_config(ctx, std::move(received), true);
  return true;
}

void HalvoroApp::run_command(shell::Context& ctx, const remote::RemoteCommand& command, bool& reload) {
  const CommandAction action = command_action(command.command);
  switch (action) {
    case CommandAction::reload:
      // Applied once after the reply's commands; the answer keeps its place among the others.
      reload = true;
      break;
    case CommandAction::exit_test_mode:
      day_offset = 0;
      time_override.reset();
      break;
    case CommandAction::enter_test_mode: day_offset = 1; break;
    case CommandAction::capture_screenshot: {
      // A repeated id while the first is in progress is ignored.
      if (remote_.screenshot_ids.contains(command.id)) return;
      if (remote_.screenshot_ids.size() >= MAX_PENDING_SCREENSHOTS) {
        remote_.manager.queue_command_result(command.id, false, std::string(SCREENSHOTS_BUSY));
        return;
      }
      remote_.screenshot_ids.insert(command.id);
      auto& work = remote_.screenshots;
      work.waiting.push_back(command.id);
      // Asked for now unless a capture is on its way or a batch is still being answered (the next
      // capture is asked for when it is done).
      if (!work.capture && work.batch.empty() && !work.encoding) {
        work.capture = command.id;
        ctx.request_screenshot(std::any(command.id));
      }
      return;
    }
    case CommandAction::rotate_credentials:
      if (remote_.rotation_ids.contains(command.id)) return;
      if (!remote_.rotation_jobs.empty()) {
        remote_.manager.queue_command_result(command.id, false, std::string(ROTATION_BUSY));
        return;
      }
      remote_.rotation_ids.insert(command.id);
      remote_.rotation_jobs.push_back(
          PendingCommandJob{command.id, remote_.starters.credential_rotation(config_, command.id)});
      return;
    case CommandAction::restart_app:
    case CommandAction::unknown: break;
  }
  if (auto answer = immediate_answer(action))
    remote_.manager.queue_command_result(command.id, answer->success, std::string(answer->text));
}

}  // namespace halvoro::app
