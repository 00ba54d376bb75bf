#pragma once
// What passes between the live-stream panel and its inline-video worker: the clamped settings the
// worker runs with, the messages it sends, and the channels that carry them.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "src/base/channel.h"
#include "src/config/app_config.h"

namespace halvoro::ui {

// The panel's copy of the inline-video settings, clamped from the configuration every frame.
struct InlineVideoSettings {
  std::uint32_t fps = 12;
  std::uint32_t max_width = 960;
  std::uint8_t jpeg_quality = 6;
  std::size_t queue = 2;
  std::uint64_t repaint_ms = 33;

  // fps 1..30, width 320..1920 pixels, JPEG quality 2..31, queue 1..8 frames, repaint 16..500 ms.
  static InlineVideoSettings clamped(const config::ExperimentalConfig& experimental);
  friend bool operator==(const InlineVideoSettings&, const InlineVideoSettings&) = default;
};

// One decoded frame: straight RGBA, 8 bits a channel, row by row.
struct InlineFrame {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};
struct InlineStatus {
  std::string text;
};
struct InlineError {
  std::string text;
};
using InlineVideoMsg = std::variant<InlineFrame, InlineStatus, InlineError>;

struct InlineStop {};
// The size in pixels of the rectangle the panel shows frames in: the worker decodes no more pixels
// than that shows (none: the frame's own size).
struct InlineViewSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const InlineViewSize&, const InlineViewSize&) = default;
};
// What the panel tells a running worker.
using InlineControl = std::variant<InlineStop, InlineViewSize>;

// A run that puts no frame through for this long is ended as stalled (ffmpeg has no time limit of
// its own on a server that stops answering).
inline constexpr std::chrono::milliseconds INLINE_STALL_LIMIT{15'000};
inline constexpr std::chrono::milliseconds FFMPEG_CHECK_TIMEOUT{10'000};
// The time limits of one worker run (tests shorten them).
struct InlineRunLimits {
  std::chrono::milliseconds stall = INLINE_STALL_LIMIT;
  std::chrono::milliseconds ffmpeg_check = FFMPEG_CHECK_TIMEOUT;
};


using InlineVideoSender = BoundedSender<InlineVideoMsg>;
using InlineVideoReceiver = BoundedReceiver<InlineVideoMsg>;
using InlineStopSender = BoundedSender<InlineControl>;
using InlineStopReceiver = BoundedReceiver<InlineControl>;

}  // namespace halvoro::ui
