#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <filesystem>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "src/ui/live_stream/stream.h"
#include "tests/ui/live_stream_fixtures.h"

namespace halvoro::ui {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// [SECTION] Frame splitter

// A pipe that hands out the given chunks, one per read, then its end.
ReadSome fake_pipe(std::deque<Bytes>& chunks) {
  return [&chunks](std::span<std::byte> into) -> std::expected<std::size_t, int> {
    if (chunks.empty()) return 0;
    Bytes& front = chunks.front();
    const std::size_t n = std::min(into.size(), front.size());
    std::memcpy(into.data(), front.data(), n);
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty()) chunks.pop_front();
    return n;
  };
}

std::vector<Bytes> split(std::deque<Bytes> chunks) {
  auto [tx, rx] = bounded_channel<JpegBytes>(1024);
  split_mjpeg_frames(fake_pipe(chunks), tx);
  std::vector<Bytes> frames;
  for (;;) {
    auto got = rx.try_recv();
    auto* f = std::get_if<JpegBytes>(&got);
    if (!f) break;
    frames.push_back(*f);
  }
  return frames;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MjpegSplitter, CutsAtTheMarkers) {
  const Bytes a = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  const Bytes b = {0xFF, 0xD8, 0xFF, 0xD9};  // the shortest image
  const Bytes junk = {9, 0xFF, 0xD9, 8, 0xFF};
  const struct {
    const char* what;
    std::deque<Bytes> chunks;
    std::vector<Bytes> frames;
  } cases[] = {
      {"one image split over three reads", {{0xFF}, {0xD8, 1, 2}, {3, 0xFF, 0xD9}}, {a}},
      {"split inside the end marker", {{0xFF, 0xD8, 1, 2, 3, 0xFF}, {0xD9}}, {a}},
      {"two images in one read", {cat({a, b})}, {a, b}},
      {"junk before and between images", {cat({junk, a, junk, b, junk})}, {a, b}},
      {"no end marker", {{0xFF, 0xD8, 1, 2, 3}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks), c.frames) << c.what;
}

TEST(MjpegSplitter, NineMegabytesWithoutAMarkerAreDroppedAndTheNextImageIsFound) {
  const Bytes image = {0xFF, 0xD8, 7, 7, 0xFF, 0xD9};
  std::deque<Bytes> chunks;
  for (int i = 0; i < 9 * 64; ++i) chunks.emplace_back(16384, 0x11);  // 9 MiB, no FF at all
  chunks.push_back(image);
  EXPECT_EQ(split(chunks), std::vector<Bytes>{image});

  // The same without an end marker after a start: the open image is dropped at the limit.
  std::deque<Bytes> open = {{0xFF, 0xD8}};
  for (int i = 0; i < 9 * 64; ++i) open.emplace_back(16384, 0x22);
  open.push_back(image);
  EXPECT_EQ(split(open), std::vector<Bytes>{image});
}

TEST(MjpegSplitter, EndsWhenTheWorkerGoesAway) {
  std::deque<Bytes> chunks;
  for (int i = 0; i < 100; ++i) chunks.push_back({0xFF, 0xD8, 0xFF, 0xD9});
  auto [tx, rx] = bounded_channel<JpegBytes>(1);
  std::thread reader([&, sender = std::move(tx)]() mutable { split_mjpeg_frames(fake_pipe(chunks), sender); });
  std::this_thread::sleep_for(20ms);
  { auto gone = std::move(rx); }  // the reader is blocked on the full channel now
  reader.join();
  EXPECT_FALSE(chunks.empty());
}

// [SECTION] Decoding and the ffmpeg command

TEST(JpegDecode, RgbaOfTheImageAndOversizeOrBrokenImagesSkipped) {
  const auto jpeg = testing::make_jpeg(64, 36);
  const auto frame = decode_jpeg_frame(jpeg);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 36);
  ASSERT_EQ(frame->rgba.size(), 64u * 36 * 4);
  EXPECT_NEAR(frame->rgba[0], 200, 8);
  EXPECT_EQ(frame->rgba[3], 255);

  EXPECT_FALSE(decode_jpeg_frame(Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
  // A header declaring 5000 × 16 pixels: refused from the header alone.
  auto wide = testing::make_jpeg(16, 16);
  for (std::size_t i = 0; i + 8 < wide.size(); ++i) {
    if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {  // SOF0: length(2) precision(1) height(2) width(2)
      wide[i + 7] = 5000 >> 8;
      wide[i + 8] = 5000 & 0xFF;
      break;
    }
  }
  EXPECT_FALSE(decode_jpeg_frame(wide));
}

TEST(JpegDecode, DecodedAtTheSmallestScaleThatCoversTheView) {
  const struct {
    int width, height;
    InlineViewSize view, decoded;
  } cases[] = {
      {1280, 720, {}, {1280, 720}},              // no view: as it is
      {1280, 720, {1920, 1080}, {1280, 720}},    // never above its own size
      {1280, 720, {960, 540}, {960, 540}},       // 3/4 exactly
      {1280, 720, {961, 900}, {1120, 630}},      // a pixel over 3/4: 7/8
      {1280, 720, {700, 1000}, {800, 450}},      // fitted by width: 700 x 394, then 5/8
      {1280, 720, {2000, 200}, {480, 270}},      // fitted by height: 356 x 200, then 3/8
      {1280, 720, {1, 1}, {160, 90}},            // at most 1/8
      {1278, 718, {640, 640}, {799, 449}},       // odd sides round up: 5/8, as 1/2 is too small
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded_frame_size(c.width, c.height, c.view), c.decoded)
        << c.width << "x" << c.height << " in " << c.view.width << "x" << c.view.height;
  }
  const auto jpeg = testing::make_jpeg(64, 36);
  const auto half = decode_jpeg_frame(jpeg, {32, 18});
  ASSERT_TRUE(half);
  EXPECT_EQ(half->width, 32);
  EXPECT_EQ(half->height, 18);
  ASSERT_EQ(half->rgba.size(), 32u * 18 * 4);
  EXPECT_NEAR(half->rgba[0], 200, 8);
}

TEST(FfmpegCommand, ExactArguments) {
  InlineVideoSettings s;
  s.fps = 15;
  s.max_width = 640;
  s.jpeg_quality = 7;
  EXPECT_EQ(ffmpeg_arguments("https://a.example/x.m3u8", s),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-nostdin", "-fflags", "nobuffer", "-flags",
                                      "low_delay", "-reconnect", "1", "-reconnect_streamed", "1",
                                      "-reconnect_delay_max", "2", "-i", "https://a.example/x.m3u8", "-an", "-vf",
                                      "fps=15,scale=640:360:force_original_aspect_ratio=decrease:"
                                      "force_divisible_by=2,pad=640:360:(ow-iw)/2:(oh-ih)/2",
                                      "-f", "image2pipe", "-vcodec", "mjpeg", "-q:v", "7",
                                      "pipe:1"}));
}

// [SECTION] Worker

// Runs the worker to its end and returns what it sent, in order; the panel shows it in `view`.
std::vector<InlineVideoMsg> run_worker(const std::string& url, InlineRunLimits limits = {}, InlineViewSize view = {}) {
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(64);
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(1);
  if (view.width > 0) stop_tx.send(view);
  inline_stream_worker(std::move(tx), std::move(stop_rx), url, InlineVideoSettings{}, config::WebEmbedKind::iframe,
                       SourceResolver{}, limits);
  std::vector<InlineVideoMsg> out;
  for (;;) {
    auto got = rx.try_recv();
    auto* m = std::get_if<InlineVideoMsg>(&got);
    if (!m) break;
    out.push_back(std::move(*m));
  }
  return out;
}

std::string describe(const std::vector<InlineVideoMsg>& msgs) {
  std::string out;
  for (const auto& m : msgs) {
    if (auto* f = std::get_if<InlineFrame>(&m)) out += "frame " + std::to_string(f->width) + "x" + std::to_string(f->height);
    if (auto* s = std::get_if<InlineStatus>(&m)) out += "status " + s->text;
    if (auto* e = std::get_if<InlineError>(&m)) out += "error " + e->text;
    out += "; ";
  }
  return out;
}

TEST(InlineWorker, WhatEachRunSends) {
  testing::StubPath path;
  Bytes two;
  for (int i = 0; i < 2; ++i) {
    const auto j = testing::make_jpeg(32, 18);
    two.insert(two.end(), j.begin(), j.end());
  }
  halvoro::testing::TempDir data;
  const auto frames_file = data.write("frames.mjpeg", std::string(two.begin(), two.end()));
  // Every stub passes the version check first.
  const std::string version = "if [ \"$1\" = -version ]; then exit 0; fi\n";
  const struct {
    const char* what;
    std::string ffmpeg;  // empty: none on PATH
    std::string sent;
  } cases[] = {
      {"no ffmpeg", "", "error ffmpeg not found. Install with: sudo apt-get install -y ffmpeg; "},
      // Only a missing program is advice to install it.
      {"failing its version check", "exit 1", "error ffmpeg -version exited with status 1; "},
      {"two frames, then a clean end", version + "/bin/cat '" + frames_file.string() + "'; /bin/sleep 0.5",
       "status Inline stream: live; frame 32x18; frame 32x18; "},
      {"a failure before any frame", version + "exit 1", "error ffmpeg exited with status 1; "},
      {"a failure with a message", version + "echo 'Server returned 404 Not Found' >&2; exit 1",
       "error ffmpeg exited with status 1: Server returned 404 Not Found; "},
      // Five megabytes of it: only the excerpt reaches the panel and the log.
      {"a failure with far too much to say",
       version + "/usr/bin/head -c 5000000 /dev/zero | /usr/bin/tr '\\0' x >&2; exit 1",
       "error ffmpeg exited with status 1: " + std::string(200, 'x') + "\u2026; "},
      {"junk only, then a clean end", version + "echo not a jpeg", ""},
  };
  for (const auto& c : cases) {
    if (!c.ffmpeg.empty()) path.add("ffmpeg", c.ffmpeg);
    EXPECT_EQ(describe(run_worker("https://a.example/live.m3u8")), c.sent) << c.what;
  }
  path.add("ffmpeg", version + "/bin/cat '" + frames_file.string() + "'; /bin/sleep 0.5");
  EXPECT_EQ(describe(run_worker("https://a.example/live.m3u8", {}, {16, 16})),
            "status Inline stream: live; frame 16x9; frame 16x9; ")
      << "decoded for a view of 16 x 16, told before the run";
  EXPECT_EQ(describe(run_worker("https://example.org/page")),
            "error Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL.; ");
}

// A program that is on PATH but cannot be run is no advice to install it: the check names the
// file and what is wrong with it. Root runs the tests, and root may run any file with an x bit, so
// the unrunnable files here have none, or are no file.
TEST(ToolCheck, AProgramThereButNotRunnableSaysWhyNotInstall) {
  const std::string install = "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg";
  const auto check = [&] { return check_tool("ffmpeg", "-version", 10s, install).value_or("ok"); };
  {
    testing::StubPath path;
    EXPECT_EQ(check(), install) << "nowhere on PATH";
    path.add("ffmpeg", "exit 0");
    ::chmod(path.file("ffmpeg").c_str(), 0644);
    const std::string file = path.file("ffmpeg").string();
    EXPECT_EQ(check(), "ffmpeg cannot be run: " + file + " is not executable (mode 0644)");
    EXPECT_EQ(describe(run_worker("https://a.example/live.m3u8")),
              "error ffmpeg cannot be run: " + file + " is not executable (mode 0644); ")
        << "the panel's error says so too";
    ::chmod(path.file("ffmpeg").c_str(), 0755);
    EXPECT_EQ(check(), "ok") << "the mend is a chmod";
  }
  {
    testing::StubPath path;
    std::filesystem::create_directory(path.file("ffmpeg"));
    EXPECT_EQ(check(), "ffmpeg cannot be run: " + path.file("ffmpeg").string() + " is a directory");
  }
  {
    testing::StubPath path;
    ASSERT_EQ(::mkfifo(path.file("ffmpeg").c_str(), 0755), 0);
    EXPECT_EQ(check(), "ffmpeg cannot be run: " + path.file("ffmpeg").string() + " is not a regular file");
  }
  {
    // One that cannot be run ahead of one that can: the one that can is run, as exec would.
    halvoro::testing::TempDir first, second;
    const auto blocked = first.write("ffmpeg", "#!/bin/sh\nexit 0\n");
    ::chmod(blocked.c_str(), 0644);
    const auto good = second.write("ffmpeg", "#!/bin/sh\nexit 0\n");
    ::chmod(good.c_str(), 0755);
    const std::string both = first.path().string() + ":" + second.path().string();
    halvoro::testing::ScopedEnv env("PATH", both.c_str());
    EXPECT_EQ(check(), "ok");
    EXPECT_EQ(process::unrunnable_program("ffmpeg"), std::nullopt);
  }
  {
    // The players: neither starts, and mpv is there without an x bit.
    testing::StubPath path;
    path.add("mpv", "exit 0");
    ::chmod(path.file("mpv").c_str(), 0644);
    EXPECT_EQ(open_external_player("https://a.example/live.m3u8", config::WebEmbedKind::iframe, false).error(),
              "mpv cannot be run: " + path.file("mpv").string() + " is not executable (mode 0644)");
  }
}

TEST(InlineWorker, ASegmentWrittenAtOnceReachesThePanelAtTheStreamsRate) {
  testing::StubPath path;
  Bytes burst;
  for (int i = 0; i < 5; ++i) {
    const auto j = testing::make_jpeg(16, 16);
    burst.insert(burst.end(), j.begin(), j.end());
  }
  halvoro::testing::TempDir data;
  const auto file = data.write("burst.mjpeg", std::string(burst.begin(), burst.end()));
  path.add("ffmpeg", "if [ \"$1\" = -version ]; then exit 0; fi\n/bin/cat '" + file.string() + "'; /bin/sleep 2");
  InlineVideoSettings settings;
  settings.fps = 10;  // a frame each 90 ms at least
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(64);
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(1);
  const auto started = std::chrono::steady_clock::now();
  std::thread worker(inline_stream_worker, std::move(tx), std::move(stop_rx), "https://a.example/x.m3u8", settings,
                     config::WebEmbedKind::iframe, SourceResolver{}, InlineRunLimits{});
  std::vector<std::chrono::steady_clock::time_point> arrived;
  for (int i = 0; i < 6000 && arrived.size() < 5; ++i) {
    auto got = rx.recv_timeout(10ms);
    if (auto* m = std::get_if<InlineVideoMsg>(&got); m && std::holds_alternative<InlineFrame>(*m))
      arrived.push_back(std::chrono::steady_clock::now());
  }
  stop_tx.send(InlineStop{});
  worker.join();
  ASSERT_EQ(arrived.size(), 5u);
  // Sent a frame's time apart at least: the fifth cannot be here before four of those have passed
  // since the start. (When each arrived here is the scheduler's as much as the worker's: a reader
  // that wakes late finds two at once.)
  EXPECT_GE(arrived.back() - started, 4 * 80ms) << "the frames came together";
}

TEST(InlineWorker, StopKillsAndReapsFfmpegAndEndsTheWorker) {
  testing::StubPath path;
  // Writes its pid, then a frame now and then, for ever.
  const auto jpeg = testing::make_jpeg(16, 16);
  halvoro::testing::TempDir data;
  const auto frame_file = data.write("f.jpg", std::string(jpeg.begin(), jpeg.end()));
  path.add("ffmpeg", "if [ \"$1\" = -version ]; then exit 0; fi\necho $$ > '" + path.dir() + "/pid'\nwhile :; do /bin/cat '" + frame_file.string() +
                         "'; /bin/sleep 0.05; done");
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(1);
  std::thread worker(inline_stream_worker, std::move(tx), std::move(stop_rx), "https://a.example/x.m3u8",
                     InlineVideoSettings{}, config::WebEmbedKind::iframe, SourceResolver{}, InlineRunLimits{});
  // Wait for the first frame.
  bool framed = false;
  for (int i = 0; i < 6000 && !framed; ++i) {
    auto got = rx.recv_timeout(10ms);
    if (auto* m = std::get_if<InlineVideoMsg>(&got)) framed = std::holds_alternative<InlineFrame>(*m);
  }
  ASSERT_TRUE(framed);
  const pid_t pid = std::stoi(halvoro::testing::read_file(path.file("pid")));
  ASSERT_EQ(::kill(pid, 0), 0);
  stop_tx.send(InlineStop{});
  worker.join();
  EXPECT_NE(::kill(pid, 0), 0) << "ffmpeg is still there (or a zombie)";
}

TEST(InlineWorker, ARunThatStopsSendingFramesIsEndedAsStalled) {
  testing::StubPath path;
  const auto jpeg = testing::make_jpeg(16, 16);
  halvoro::testing::TempDir data;
  const auto frame_file = data.write("f.jpg", std::string(jpeg.begin(), jpeg.end()));
  path.add_stalling_ffmpeg(frame_file);
  InlineRunLimits limits;
  limits.stall = 5s;
  EXPECT_EQ(describe(run_worker("https://a.example/x.m3u8", limits)),
            "status Inline stream: live; frame 16x16; error Inline stream stalled; ");
  const pid_t pid = std::stoi(halvoro::testing::read_file(path.file("pid")));
  EXPECT_NE(::kill(pid, 0), 0) << "the stalled ffmpeg is still there (or a zombie)";
}

// [SECTION] External players

TEST(ExternalPlayer, MpvElseVlcWithTheirArguments) {
  const std::string stream = "https://a.example/live.m3u8";
  {
    testing::StubPath path;
    path.add_recording("mpv");
    path.add_recording("vlc");
    EXPECT_EQ(open_external_player(stream, config::WebEmbedKind::iframe, true).value_or("?"),
              "Opened in mpv/vlc using direct HLS stream");
    for (int i = 0; i < 6000 && !std::filesystem::exists(path.file("mpv.args")); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(path.args_of("mpv"), (std::vector<std::string>{"--force-window=yes", "--really-quiet",
                                                             "--title=Halvoro 770 Live", "--mute=yes", "--", stream}));
    EXPECT_EQ(mpv_arguments(stream, false),
              (std::vector<std::string>{"--force-window=yes", "--really-quiet", "--title=Halvoro 770 Live", "--",
                                        stream}));
  }
  {
    testing::StubPath path;  // mpv missing
    path.add_recording("vlc");
    EXPECT_EQ(open_external_player(stream, config::WebEmbedKind::iframe, true).value_or("?"),
              "Opened in mpv/vlc using direct HLS stream");
    for (int i = 0; i < 6000 && !std::filesystem::exists(path.file("vlc.args")); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(path.args_of("vlc"), (std::vector<std::string>{"--volume=0", "--", stream}));
    EXPECT_EQ(vlc_arguments(stream, false), (std::vector<std::string>{"--", stream}));
  }
  {
    testing::StubPath path;  // neither
    EXPECT_EQ(open_external_player(stream, config::WebEmbedKind::iframe, false).error(),
              "No URL opener is configured for this platform");
    // A resolution failure is reported as itself, and no player starts.
    path.add_recording("mpv");
    EXPECT_EQ(open_external_player("https://example.org/page", config::WebEmbedKind::iframe, false).error(),
              "Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL.");
    EXPECT_FALSE(std::filesystem::exists(path.file("mpv.args")));
  }
}

TEST(ExternalPlayerDeathTest, APlayerAndWhatItStartedEndWithTheBoard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a new process, which finds the folder through the
  // environment.
  const halvoro::testing::DeathTestDir dir;
  const std::string pid_file = dir.path() + "/pids";
  // The "board" opens a player that starts helpers of its own (one in a session of its own),
  // then is killed outright.
  EXPECT_EXIT(
      {
        testing::StubPath path;
        path.add("mpv", "/bin/sleep 300 & a=$!\n/usr/bin/setsid /bin/sleep 300 & b=$!\necho $$ $a $b > '" + pid_file +
                            ".tmp'\n/bin/mv '" + pid_file + ".tmp' '" + pid_file + "'\nexec /bin/sleep 300");
        if (!open_external_player("https://a.example/x.m3u8", config::WebEmbedKind::iframe, false)) std::_Exit(3);
        while (!std::filesystem::exists(pid_file)) std::this_thread::sleep_for(5ms);
        ::kill(::getpid(), SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  std::istringstream pids(halvoro::testing::read_file(pid_file));
  int count = 0;
  for (pid_t pid = 0; pids >> pid; ++count) {
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string skip, state;
      gone = !(stat >> skip >> skip >> state) || state == "Z";
      if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << pid << " outlived the board";
  }
  EXPECT_EQ(count, 3);
}

TEST(ExternalPlayer, APlayerThatExitsIsReaped) {
  testing::StubPath path;
  path.add("mpv", "echo $$ > '" + path.dir() + "/pid'");
  ASSERT_TRUE(open_external_player("https://a.example/x.m3u8", config::WebEmbedKind::iframe, false));
  pid_t pid = 0;
  for (int i = 0; i < 6000 && pid == 0; ++i) {
    const std::string text = halvoro::testing::read_file(path.file("pid"));
    if (!text.empty() && text.back() == '\n') pid = std::stoi(text);
    else std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(pid, 0);
  bool gone = false;
  for (int i = 0; i < 6000 && !gone; ++i) {
    gone = ::kill(pid, 0) != 0;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the player was left as a zombie";
}

}  // namespace
}  // namespace halvoro::ui
