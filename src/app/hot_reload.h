#pragma once
// Reloading config.toml when its modification time changes, looked at no more often than every
// 750 ms and never while the settings window is open (the caller skips the check then).

#include <chrono>
#include <filesystem>
#include <optional>

#include "src/base/error.h"
#include "src/config/app_config.h"

namespace halvoro::app {

inline constexpr std::chrono::milliseconds HOT_RELOAD_INTERVAL{750};

class HotReload {
 public:
  using Clock = std::chrono::steady_clock;

  // `mtime` is the file's time as seen when the applied configuration was loaded.
  HotReload(Clock::time_point now, std::optional<std::filesystem::file_time_type> mtime)
      : last_check_(now), mtime_(mtime) {}

  // The reloaded configuration (or why it failed) when a check was due and the file's time changed;
  // nothing otherwise. The new time is recorded before loading, so a broken file is tried again
  // only after it changes.
  std::optional<Result<config::AppConfig>> check(const std::filesystem::path& path, Clock::time_point now);

  // After the board saved the file itself: its new time, so the save is not applied a second time.
  // A time that cannot be read is recorded as unknown, so the next check that can read it reloads.
  void note_saved(const std::filesystem::path& path);
  void record(std::optional<std::filesystem::file_time_type> mtime) { mtime_ = mtime; }

  const std::optional<std::filesystem::file_time_type>& mtime() const { return mtime_; }

 private:
  Clock::time_point last_check_;
  std::optional<std::filesystem::file_time_type> mtime_;
};

// The file's modification time; nothing when the file or its time cannot be read.
std::optional<std::filesystem::file_time_type> modification_time(const std::filesystem::path& path);

}  // namespace halvoro::app
