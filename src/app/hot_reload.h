#pragma once
// Reloading config.toml when its modification time changes, looked at no more often than every
// 750 ms and never while the settings window is open (the caller skips the check then).

#include <chrono>
#include <filesystem>
#include <optional>

#include "src/base/error.h"
#include "src/base/job.h"
#include "src/config/app_config.h"

namespace halvoro::app {

inline constexpr std::chrono::milliseconds HOT_RELOAD_INTERVAL{750};

class HotReload {
 public:
  using Clock = std::chrono::steady_clock;

  // `mtime` is the file's time as seen when the applied configuration was loaded.
  HotReload(Clock::time_point now, std::optional<std::filesystem::file_time_type> mtime)
      : last_check_(now), mtime_(mtime) {}

  // The reloaded configuration (or why it failed) once a check was due, the file's time changed and
  // the file was loaded; nothing otherwise. The file is read and decoded beside the frame (by
  // `starter`, threads of their own when empty): a check that starts a load hands its result back
  // at once when the starter ran it in place, else at a later check, which then looks at nothing
  // else. The new time is recorded before loading, so a broken file is tried again only after it
  // changes.
  std::optional<Result<config::AppConfig>> check(const std::filesystem::path& path, Clock::time_point now,
                                                 const JobStarter& starter = {});

  // After the board saved the file itself: its new time, so the save is not applied a second time.
  // A time that cannot be read is recorded as unknown, so the next check that can read it reloads.
  // A load still running is dropped: the file now holds the board's own configuration.
  void note_saved(const std::filesystem::path& path);
  void record(std::optional<std::filesystem::file_time_type> mtime) { mtime_ = mtime; }

  const std::optional<std::filesystem::file_time_type>& mtime() const { return mtime_; }

 private:
  std::optional<Result<config::AppConfig>> collect();

  Clock::time_point last_check_;
  std::optional<std::filesystem::file_time_type> mtime_;
  // A load running beside the frame: nothing when the file was caught blank.
  std::optional<OneShotReceiver<std::optional<Result<config::AppConfig>>>> loading_;
  std::optional<std::filesystem::file_time_type> mtime_before_;  // to go back to when it was
};

// The file's modification time; nothing when the file or its time cannot be read.
std::optional<std::filesystem::file_time_type> modification_time(const std::filesystem::path& path);

}  // namespace halvoro::app
