#pragma once
// The inline video's engine: the worker that resolves the source and runs ffmpeg, which writes the
// stream to a pipe as a sequence of JPEG images; a frame reader thread that cuts that byte stream
// at the JPEG markers; the decoder to RGBA; and "Open external", which hands the stream to mpv or
// else vlc. The worker meets the panel only through its two channels.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/channel.h"
#include "src/base/process.h"
#include "src/config/enums.h"
#include "src/ui/live_stream/source.h"
#include "src/ui/live_stream/types.h"

namespace halvoro::ui {

inline constexpr std::size_t MJPEG_READ_CHUNK = 16384;
inline constexpr std::size_t MJPEG_BUFFER_LIMIT = 8 * 1024 * 1024;
// Frames whose header declares a larger side are skipped before any pixels are allocated.
inline constexpr int MAX_FRAME_SIDE = 4096;
// How much of ffmpeg's standard error is kept for the error line; the rest is read and dropped.
inline constexpr std::size_t FFMPEG_STDERR_KEPT = 4096;
// Frames reach the panel at most this many seconds apart, over the frame rate: a little under
// one, so that the frames of a whole segment go out evenly and a backlog still drains.
inline constexpr double INLINE_PACE = 0.9;

using JpegBytes = std::vector<std::uint8_t>;
using JpegSender = BoundedSender<JpegBytes>;

// The height of the frames ffmpeg writes for `max_width`: 16:9, even.
std::uint32_t inline_frame_height(std::uint32_t max_width);
// ffmpeg's arguments for one run (the program name not included). Every picture is scaled into a
// box of `max_width` by inline_frame_height, its aspect kept, and padded with black to fill it.
std::vector<std::string> ffmpeg_arguments(std::string_view stream_url, const InlineVideoSettings& settings);

// One read of the pipe: the bytes read, 0 at its end, or the errno of a failure.
using ReadSome = std::function<std::expected<std::size_t, int>(std::span<std::byte>)>;

// Reads until the pipe ends, fails or the receiver goes away, sending every complete JPEG image
// (FF D8 through the first FF D9 after it). Bytes outside images are dropped; the buffer is emptied
// once it holds more than 8 MiB without a complete image.
void split_mjpeg_frames(const ReadSome& read, JpegSender& sender);
// The frame reader thread's body: splits ffmpeg's standard output, then closes it.
void mjpeg_reader_thread(process::Fd pipe, JpegSender sender);

// Decodes a JPEG image to straight RGBA; none for an image that does not decode or whose header
// declares a side above MAX_FRAME_SIDE. With a view, at the smallest of the decoder's scales
// (eighths) that still covers the image fitted into it, never above the image's own size.
std::optional<InlineFrame> decode_jpeg_frame(std::span<const std::uint8_t> jpeg, InlineViewSize view = {});
// The size decode_jpeg_frame decodes a `width` x `height` image at for `view`.
InlineViewSize decoded_frame_size(int width, int height, InlineViewSize view);

// One ffmpeg run on the worker thread, until the stream ends, fails, stalls (no frame for
// `limits.stall`: "Inline stream stalled") or the panel stops it. The child is killed and reaped
// and the frame reader joined before it returns. A failing ffmpeg's error names its standard
// error, cut to a short excerpt. Frames are decoded for `view`, and for each view size the panel
// sends after it.
void run_ffmpeg_stream(const std::string& stream_url, InlineVideoSender& frames, InlineStopReceiver& stop,
                       const InlineVideoSettings& settings, const InlineRunLimits& limits = {},
                       InlineViewSize view = {});

// The worker thread's body: checks that ffmpeg runs ("ffmpeg -version", check_tool: a missing
// ffmpeg gives FFMPEG_MISSING, a slow one "ffmpeg did not answer within 10 s"), resolves the
// source, then runs ffmpeg. Ending drops both channel ends; the panel retries on its schedule.
void inline_stream_worker(InlineVideoSender frames, InlineStopReceiver stop, std::string url,
                          InlineVideoSettings settings, config::WebEmbedKind kind,
                          SourceResolver resolver = {}, InlineRunLimits limits = {});

inline constexpr std::string_view FFMPEG_MISSING = "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg";
inline constexpr std::string_view INLINE_STALLED = "Inline stream stalled";

// "Open external": resolves the source and starts mpv, else vlc, which then run on their own (and
// are reaped when they exit). The message on success, else the error: the resolution's own, or
// "{player} cannot be run: {why}" when neither starts and one is there but cannot be run, else
// "No URL opener is configured for this platform".
std::expected<std::string, std::string> open_external_player(std::string_view url, config::WebEmbedKind kind,
                                                             bool muted, const SourceResolver& resolver = {});
std::vector<std::string> mpv_arguments(std::string_view stream_url, bool muted);
std::vector<std::string> vlc_arguments(std::string_view stream_url, bool muted);

}  // namespace halvoro::ui
