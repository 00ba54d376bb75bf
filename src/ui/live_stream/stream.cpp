#include "src/ui/live_stream/stream.h"

#include <fcntl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <variant>

#include "src/net/server_text.h"

namespace halvoro::ui {

using namespace std::chrono_literals;

std::uint32_t inline_frame_height(std::uint32_t max_width) { return max_width * 9 / 16 / 2 * 2; }

std::vector<std::string> ffmpeg_arguments(std::string_view stream_url, const InlineVideoSettings& settings) {
  // ffmpeg fixes the size of its output at the first picture and stretches every later one to it:
  // a stream that changes size mid-run would be drawn distorted. So every picture is fitted, its
  // aspect kept, into one 16:9 box and padded with black to it.
  const std::string w = std::to_string(settings.max_width);
  const std::string h = std::to_string(inline_frame_height(settings.max_width));
  return {"-hide_banner",
          "-loglevel", "error",
          "-nostdin",
          "-fflags", "nobuffer",
          "-flags", "low_delay",
          "-reconnect", "1",
          "-reconnect_streamed", "1",
          "-reconnect_delay_max", "2",
          "-i", std::string(stream_url),
          "-an",
          "-vf", "fps=" + std::to_string(settings.fps) + ",scale=" + w + ":" + h +
                     ":force_original_aspect_ratio=decrease:force_divisible_by=2,pad=" + w + ":" + h +
                     ":(ow-iw)/2:(oh-ih)/2",
          "-f", "image2pipe",
          "-vcodec", "mjpeg",
          "-q:v", std::to_string(settings.jpeg_quality),
          "pipe:1"};
}

// [SECTION] Frame reader

namespace {

// The first FF `second` at or after `from`.
std::optional<std::size_t> find_marker(const JpegBytes& buffer, std::size_t from, std::uint8_t second) {
  const std::uint8_t* data = buffer.data();
  const std::size_t size = buffer.size();
  while (from + 1 < size) {
    const void* ff = std::memchr(data + from, 0xFF, size - 1 - from);
    if (!ff) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data);
    if (data[i + 1] == second) return i;
    from = i + 1;
  }
  return std::nullopt;
}

}  // namespace

void split_mjpeg_frames(const ReadSome& read, JpegSender& sender) {
  JpegBytes buffer;
  // Where the next marker search starts: bytes already searched are not searched again, so a
  // long stretch without markers costs one pass.
  std::size_t scanned = 0;
  std::byte chunk[MJPEG_READ_CHUNK];
  for (;;) {
    const auto got = read(chunk);
    if (!got || *got == 0) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk);
    buffer.insert(buffer.end(), bytes, bytes + *got);

    while (buffer.size() >= 2) {
      const bool at_start = buffer[0] == 0xFF && buffer[1] == 0xD8;
      if (!at_start) {
        const auto start = find_marker(buffer, scanned, 0xD8);
        if (!start) {
          if (buffer.size() > MJPEG_BUFFER_LIMIT) buffer.clear();
          scanned = buffer.empty() ? 0 : buffer.size() - 1;
          break;
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*start));
        scanned = 0;
      }
      if (buffer.size() < 3) break;
      const auto end = find_marker(buffer, std::max<std::size_t>(scanned, 1), 0xD9);
      if (!end) {
        if (buffer.size() > MJPEG_BUFFER_LIMIT) {
          buffer.clear();
          scanned = 0;
        } else {
          scanned = buffer.size() - 1;
        }
        break;
      }
      const std::size_t length = *end + 2;
      JpegBytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
      scanned = 0;
      if (!sender.send(std::move(frame))) return;
    }
  }
}

void mjpeg_reader_thread(process::Fd pipe, JpegSender sender) {
  split_mjpeg_frames([&](std::span<std::byte> into) { return pipe.read_some(into); }, sender);
}

// [SECTION] Decoding

InlineViewSize decoded_frame_size(int width, int height, InlineViewSize view) {
  const InlineViewSize whole{width, height};
  if (width <= 0 || height <= 0 || view.width <= 0 || view.height <= 0) return whole;
  // The size the panel paints the frame at, letterboxed; never more than the frame's own.
  const double fit = std::min({1.0, double(view.width) / width, double(view.height) / height});
  const double shown_w = std::ceil(width * fit - 1e-6), shown_h = std::ceil(height * fit - 1e-6);
  InlineViewSize best = whole;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;
    const InlineViewSize s{TJSCALED(width, f), TJSCALED(height, f)};
    if (s.width >= shown_w && s.height >= shown_h && s.width < best.width) best = s;
  }
  return best;
}

std::optional<InlineFrame> decode_jpeg_frame(std::span<const std::uint8_t> jpeg, InlineViewSize view) {
  struct Handle {
    tjhandle h = tjInitDecompress();
    ~Handle() {
      if (h) tjDestroy(h);
    }
  };
  // One decompressor per thread: the worker decodes every frame of its run.
  thread_local Handle handle;
  if (!handle.h || jpeg.empty()) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  auto* data = const_cast<unsigned char*>(jpeg.data());
  const auto size = static_cast<unsigned long>(jpeg.size());
  if (tjDecompressHeader3(handle.h, data, size, &width, &height, &subsampling, &colourspace) != 0) return std::nullopt;
  if (width <= 0 || height <= 0 || width > MAX_FRAME_SIDE || height > MAX_FRAME_SIDE) return std::nullopt;
  // Scaled in the decoder, which then does less work as well.
  const InlineViewSize decoded = decoded_frame_size(width, height, view);
  InlineFrame frame;
  frame.width = decoded.width;
  frame.height = decoded.height;
  frame.rgba.resize(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 4);
  if (tjDecompress2(handle.h, data, size, frame.rgba.data(), decoded.width, 0, decoded.height, TJPF_RGBA,
                    TJFLAG_FASTDCT) != 0) {
    // Warnings (a truncated scan) still leave a usable picture; errors do not.
    if (tjGetErrorCode(handle.h) != TJERR_WARNING) return std::nullopt;
  }
  return frame;
}

// [SECTION] Worker

namespace {

// Takes what the panel sent: true on a stop or when the panel is gone; a view size is kept.
bool stop_requested(InlineStopReceiver& stop, InlineViewSize& view) {
  for (;;) {
    auto got = stop.try_recv();
    if (std::holds_alternative<Empty>(got)) return false;
    auto* control = std::get_if<InlineControl>(&got);
    if (!control) return true;
    const auto* size = std::get_if<InlineViewSize>(control);
    if (!size) return true;
    view = *size;
  }
}

// Reads what is waiting on a non-blocking pipe, keeping the first FFMPEG_STDERR_KEPT bytes.
void drain_into(const process::Fd& pipe, std::string& kept) {
  if (!pipe) return;
  std::byte chunk[MJPEG_READ_CHUNK];
  for (;;) {
    const auto got = pipe.read_some(chunk);
    if (!got || *got == 0) return;
    const std::size_t room = FFMPEG_STDERR_KEPT > kept.size() ? FFMPEG_STDERR_KEPT - kept.size() : 0;
    kept.append(reinterpret_cast<const char*>(chunk), std::min(room, *got));
  }
}

// "ffmpeg exited with status 1", followed by what it said, if anything.
std::string exit_error(const process::ExitStatus& status, const process::Fd& err, std::string& kept) {
  drain_into(err, kept);
  std::string text = "ffmpeg exited with status " + status.describe();
  if (const std::string said = net::error_excerpt(kept); !said.empty()) text += ": " + said;
  return text;
}

}  // namespace

void run_ffmpeg_stream(const std::string& stream_url, InlineVideoSender& frames, InlineStopReceiver& stop,
                       const InlineVideoSettings& settings, const InlineRunLimits& limits, InlineViewSize view) {
  const std::vector<std::string> args = ffmpeg_arguments(stream_url, settings);
  auto child = process::spawn("ffmpeg", args, {process::Stdio::null, process::Stdio::pipe, process::Stdio::pipe});
  if (!child) {
    frames.send(InlineError{"ffmpeg spawn failed: " + child.error().message()});
    return;
  }
  process::Fd out = child->take_stdout();
  // Read a little every turn of the loop, so that a chatty ffmpeg never blocks on a full pipe.
  const process::Fd err = child->take_stderr();
  if (err) ::fcntl(err.get(), F_SETFL, ::fcntl(err.get(), F_GETFL) | O_NONBLOCK);
  std::string said;
  if (!out) {
    frames.send(InlineError{"ffmpeg stdout pipe was unavailable"});
    (void)child->kill();
    (void)child->wait();
    return;
  }

  auto [jpeg_sender, jpeg_receiver] = bounded_channel<JpegBytes>(settings.queue);
  // Held by pointer so that the clean-up can release it before joining the reader.
  auto jpegs = std::make_unique<BoundedReceiver<JpegBytes>>(std::move(jpeg_receiver));
  std::thread reader;
  try {
    reader = std::thread(mjpeg_reader_thread, std::move(out), std::move(jpeg_sender));
  } catch (const std::exception& e) {
    frames.send(InlineError{std::string("frame reader failed to start: ") + e.what()});
  }

  bool live_sent = false;
  // The watchdog: the time of the last frame handed to the panel (or of the start).
  auto last_frame = std::chrono::steady_clock::now();
  auto last_sent = std::chrono::steady_clock::time_point{};
  const auto pace = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(INLINE_PACE / std::max<std::uint32_t>(settings.fps, 1)));
  while (reader.joinable()) {
    if (stop_requested(stop, view)) break;
    auto got = jpegs->recv_timeout(50ms);
    if (auto* jpeg = std::get_if<JpegBytes>(&got)) {
      if (auto frame = decode_jpeg_frame(*jpeg, view)) {
        if (!live_sent) {
          (void)frames.send(InlineStatus{"Inline stream: live"});
          live_sent = true;
        }
        // ffmpeg writes a live stream a segment at a time, a second or more of frames at once, and
        // the panel shows only the newest of what it finds: the frames go out at the stream's rate
        // (a little faster, so that a backlog drains), which holds ffmpeg back through the pipe.
        bool stopped = false;
        for (auto now = std::chrono::steady_clock::now(); now < last_sent + pace && !stopped;
             now = std::chrono::steady_clock::now()) {
          std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(last_sent + pace - now, 20ms));
          stopped = stop_requested(stop, view);
        }
        if (stopped || !frames.send(std::move(*frame))) break;
        // A panel that is slow to take frames is no stall of the stream.
        last_frame = last_sent = std::chrono::steady_clock::now();
      }
    } else if (std::holds_alternative<Disconnected>(got)) {
      // The pipe has ended; ffmpeg is exiting. Look again shortly rather than spin.
      std::this_thread::sleep_for(20ms);
    }
    drain_into(err, said);
    auto exited = child->try_wait();
    if (!exited) {
      frames.send(InlineError{"ffmpeg wait failed: " + exited.error().message()});
      break;
    }
    if (*exited) {
      if (!(*exited)->success()) frames.send(InlineError{exit_error(**exited, err, said)});
      break;
    }
    if (std::chrono::steady_clock::now() - last_frame >= limits.stall) {
      frames.send(InlineError{std::string(INLINE_STALLED)});
      break;
    }
  }

  // Clean-up: the child first (its pipe then ends), then the JPEG channel, which wakes a reader
  // blocked on a full channel, and only then the wait for the reader.
  if (child->running()) (void)child->kill();
  (void)child->wait();
  jpegs.reset();
  if (reader.joinable()) reader.join();
}

void inline_stream_worker(InlineVideoSender frames, InlineStopReceiver stop, std::string url,
                          InlineVideoSettings settings, config::WebEmbedKind kind, SourceResolver resolver,
                          InlineRunLimits limits) {
  InlineViewSize view;
  try {
    // Here rather than on the main thread: a hung ffmpeg must not stop the board.
    if (auto error = check_tool("ffmpeg", "-version", limits.ffmpeg_check, FFMPEG_MISSING)) {
      frames.send(InlineError{std::move(*error)});
      return;
    }
    if (stop_requested(stop, view)) return;
    auto stream = resolve_inline_source(url, kind, resolver);
    if (!stream) {
      frames.send(InlineError{stream.error()});
      return;
    }
    if (stop_requested(stop, view)) return;
    run_ffmpeg_stream(*stream, frames, stop, settings, limits, view);
  } catch (const std::exception& e) {
    frames.send(InlineError{std::string("inline video failed: ") + e.what()});
  } catch (...) {
    frames.send(InlineError{"inline video failed"});
  }
}

// [SECTION] External players

std::vector<std::string> mpv_arguments(std::string_view stream_url, bool muted) {
  std::vector<std::string> args = {"--force-window=yes", "--really-quiet", "--title=Halvoro 770 Live"};
  if (muted) args.emplace_back("--mute=yes");
  args.emplace_back("--");
  args.emplace_back(stream_url);
  return args;
}

std::vector<std::string> vlc_arguments(std::string_view stream_url, bool muted) {
  std::vector<std::string> args;
  if (muted) args.emplace_back("--volume=0");
  args.emplace_back("--");
  args.emplace_back(stream_url);
  return args;
}

std::expected<std::string, std::string> open_external_player(std::string_view url, config::WebEmbedKind kind,
                                                             bool muted, const SourceResolver& resolver) {
  const auto stream = resolve_inline_source(url, kind, resolver);
  if (!stream) return std::unexpected(stream.error());
  for (const auto& [program, args] : {std::pair{"mpv", mpv_arguments(*stream, muted)},
                                      std::pair{"vlc", vlc_arguments(*stream, muted)}}) {
    auto player = process::spawn(program, args);
    if (!player) continue;
    player->detach();
    return std::string("Opened in mpv/vlc using direct HLS stream");
  }
  // A player that is there but cannot be run is named, with what is wrong with it.
  for (const std::string_view program : {"mpv", "vlc"})
    if (auto why = process::unrunnable_program(program))
      return std::unexpected(std::string(program) + " cannot be run: " + *why);
  return std::unexpected("No URL opener is configured for this platform");
}

}  // namespace halvoro::ui
