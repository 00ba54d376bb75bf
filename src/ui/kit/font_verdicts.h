#pragma once
// The verdicts of the font check (font_probe.h) on the files the board was given, kept so a file is
// checked once: in memory for the process, and on disk for the next start when the file's own bytes
// decided. A verdict holds for one file as read (path, size, modification time, the digest of its
// bytes) at one screen density; a changed file is checked again.
//
// A check is made now, waiting for the child up to its time limit (at start-up, before the first
// frame), or in the background, the result collected by a later frame.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/ui/kit/font_probe.h"

namespace halvoro::ui::kit {

// Where the board keeps the verdicts, beside its other caches.
inline constexpr std::string_view FONT_VERDICTS_FILE = ".font-verdicts.json";
// At most this many files are remembered; the oldest verdict goes first.
inline constexpr std::size_t MAX_FONT_VERDICTS = 32;

// A font file as read: what a verdict is kept for.
struct FontStamp {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // 0 when it cannot be read
  std::uint64_t digest = 0;   // font_digest of the bytes
  float pixels_per_point = 1.0f;
  friend bool operator==(const FontStamp&, const FontStamp&) = default;
};

// The stamp of `bytes`, just read from `path`.
FontStamp stamp_font(const std::filesystem::path& path, std::span<const unsigned char> bytes, float pixels_per_point);

class FontVerdicts {
 public:
  struct Options {
    std::optional<std::filesystem::path> file;  // where lasting verdicts are kept; none: memory only
    FontProbeCommand command;                   // the program that checks (default: this one)
    std::chrono::milliseconds limit = FONT_PROBE_TIME_LIMIT;
  };

  FontVerdicts() = default;
  explicit FontVerdicts(Options options) : options_(std::move(options)) {}

  // The verdict kept for the file as stamped, if any (the disk's is read at the first call).
  std::optional<FontVerdict> known(const FontStamp& stamp);
  // Checks the file now, waiting for the child up to the time limit, and keeps the verdict.
  FontVerdict check_now(const FontStamp& stamp);
  // Starts a check in the background unless one for this stamp runs already.
  void check_later(const FontStamp& stamp);
  // Keeps the verdicts of the background checks that finished; true when one did since the last
  // call (the fonts are then installed again, to take it).
  bool collect();
  bool checking() const { return !pending_.empty(); }

 private:
  void keep(const FontStamp& stamp, const FontVerdict& verdict);
  void load();
  void save();

  Options options_;
  bool loaded_ = false;
  std::vector<std::pair<FontStamp, FontVerdict>> kept_;  // oldest first
  std::vector<std::pair<FontStamp, OneShotReceiver<FontVerdict>>> pending_;
};

}  // namespace halvoro::ui::kit
