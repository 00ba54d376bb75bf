#include "src/app/hot_reload.h"

#include "src/config/storage.h"

namespace halvoro::app {

std::optional<std::filesystem::file_time_type> modification_time(const std::filesystem::path& path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

std::optional<Result<config::AppConfig>> HotReload::check(const std::filesystem::path& path, Clock::time_point now,
                                                          const JobStarter& starter) {
  if (loading_) return collect();
  // A clock that went backwards counts as due, so checking never stops.
  if (now >= last_check_ && now - last_check_ < HOT_RELOAD_INTERVAL) return std::nullopt;
  last_check_ = now;
  const auto t = modification_time(path);
  if (!t) return std::nullopt;
  if (mtime_ && *mtime_ == *t) return std::nullopt;
  mtime_before_ = std::exchange(mtime_, t);
  loading_ = start_job(
      [path]() -> std::optional<Result<config::AppConfig>> {
        // Caught while written in place (truncated, not yet filled): not yet written, so it is
        // looked at again at the next check rather than applied as the defaults.
        if (config::is_blank_config_file(path)) return std::nullopt;
        return config::AppConfig::load_or_default(path);
      },
      starter);
  return collect();
}

std::optional<Result<config::AppConfig>> HotReload::collect() {
  auto got = loading_->try_recv();
  if (std::holds_alternative<Empty>(got)) return std::nullopt;
  loading_.reset();
  auto* loaded = std::get_if<std::optional<Result<config::AppConfig>>>(&got);
  if (loaded == nullptr) return fail("reading the file stopped unexpectedly");
  if (!*loaded) {
    mtime_ = mtime_before_;
    return std::nullopt;
  }
  return std::move(**loaded);
}

void HotReload::note_saved(const std::filesystem::path& path) {
  loading_.reset();
  record(modification_time(path));
}

}  // namespace halvoro::app
