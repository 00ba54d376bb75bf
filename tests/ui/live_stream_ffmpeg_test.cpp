// The live-stream panel with Debian's real ffmpeg: a short HLS stream made at test time and served
// on loopback plays in the panel, ends, and leaves no ffmpeg behind.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lib/shell/fake_context.h"
#include "src/base/process.h"
#include "src/ui/live_stream/stream.h"
#include "src/ui/panel_live_stream.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using namespace std::chrono_literals;

// Processes below this one whose program is ffmpeg (a zombie counts); each child runs under a
// keeper of the process layer, so ffmpeg is a grandchild.
int ffmpeg_children() {
  std::map<pid_t, pid_t> parents;
  std::vector<pid_t> ffmpegs;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string comm, state;
    pid_t pid = 0, ppid = 0;
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    parents[pid] = ppid;
    if (comm == "(ffmpeg)") ffmpegs.push_back(pid);
  }
  int n = 0;
  for (pid_t pid : ffmpegs) {
    for (int depth = 0; depth < 64 && pid > 1 && pid != ::getpid(); ++depth) pid = parents[pid];
    if (pid == ::getpid()) ++n;
  }
  return n;
}

TEST(LiveStreamWithFfmpeg, AShortHlsStreamPlaysThenEnds) {
  halvoro::testing::TempDir dir;
  const std::vector<std::string> make = {
      "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=12:duration=4",
      "-c:v", "mpeg2video", "-q:v", "5", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
      "-hls_playlist_type", "vod", (dir.path() / "index.m3u8").string()};
  const auto made = process::run_collect("ffmpeg", make, {60s});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error().message());

  halvoro::testing::LoopbackServer server;
  ASSERT_TRUE(server.server().set_mount_point("/", dir.path().string()));
  server.start();

  config::ExperimentalConfig e;
  e.web_embed_enabled = true;
  e.web_embed_url = server.base_url() + "/index.m3u8";
  e.web_embed_kind = config::WebEmbedKind::iframe;
  e.web_embed_autoplay = true;
  e.native_inline_max_width = 100;  // clamped to 320

  kit::Context ctx;
  ctx.set_screen_size({640, 360});
  ctx.fonts().use_fixed_advance(testing::FAKE_EM);
  shell::FakeContext shell;
  InlineVideoState state;
  RepaintRequest repaint;
  bool live = false;
  kit::Vec2 frame_size;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    ctx.begin_frame();
    kit::central_panel(ctx, kit::Frame{}, [&](kit::Ui& ui) {
      web_embed_panel(ui, state, e, config::DisplayLanguage::english, kit::WHITE, repaint);
    });
    live = live || state.status == "Inline stream: live";
    ctx.upload_textures(shell);
    if (state.texture && state.texture->ref()) frame_size = state.texture->ref()->size;
    if (state.attempted && !state.active) break;  // the run has ended
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(live);
  EXPECT_EQ(frame_size.x, 320);
  EXPECT_EQ(frame_size.y, 180);
  EXPECT_EQ(state.last_error, "Inline stream ended");
  EXPECT_EQ(state.status, "Inline stream: reconnecting in 10s");
  EXPECT_EQ(ffmpeg_children(), 0);

  // A run stopped in the middle leaves no ffmpeg either.
  start_inline_stream(state, e.web_embed_url, e.web_embed_kind, InlineVideoSettings::clamped(e), true);
  // Counted once per look: the short stream may end between two looks.
  int started = 0;
  for (int i = 0; i < 6000 && (started = ffmpeg_children()) == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(started, 0) << "ffmpeg never started";
  stop_inline_stream(state);
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = ffmpeg_children() == 0;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

// The width over the height of the white picture inside a frame, measured along its middle row
// and column (the rest is ffmpeg's black padding).
double white_aspect(const InlineFrame& f) {
  const auto white = [&](int x, int y) { return f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4] > 128; };
  int wide = 0, high = 0;
  for (int x = 0; x < f.width; ++x) wide += white(x, f.height / 2);
  for (int y = 0; y < f.height; ++y) high += white(f.width / 2, y);
  return high > 0 ? double(wide) / high : 0;
}

TEST(LiveStreamWithFfmpeg, APictureThatChangesSizeMidStreamKeepsItsOwnAspect) {
  halvoro::testing::TempDir dir;
  // The wide part outlasts what ffmpeg reads to learn the stream (and, told not to buffer, drops).
  for (const auto& [name, picture] : {std::pair{"wide.ts", "size=1280x720:rate=12:duration=8"},
                                      std::pair{"narrow.ts", "size=640x480:rate=12:duration=3"}}) {
    const std::vector<std::string> make = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                           std::string("color=c=white:") + picture,
                                           "-c:v", "mpeg2video", "-q:v", "5", "-f", "mpegts",
                                           (dir.path() / name).string()};
    const auto made = process::run_collect("ffmpeg", make, {60s});
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error().message());
  }
  dir.write("index.m3u8",
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXTINF:8.0,\nwide.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:3.0,\nnarrow.ts\n#EXT-X-ENDLIST\n");
  halvoro::testing::LoopbackServer server;
  ASSERT_TRUE(server.server().set_mount_point("/", dir.path().string()));
  server.start();

  auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(1);
  std::thread worker(inline_stream_worker, std::move(tx), std::move(stop_rx), server.base_url() + "/index.m3u8",
                     InlineVideoSettings{}, config::WebEmbedKind::iframe, SourceResolver{}, InlineRunLimits{});
  std::vector<InlineFrame> frames;
  std::string errors;
  for (;;) {
    auto got = rx.recv_timeout(100ms);
    if (std::holds_alternative<Disconnected>(got)) break;
    auto* msg = std::get_if<InlineVideoMsg>(&got);
    if (!msg) continue;
    if (auto* f = std::get_if<InlineFrame>(msg)) frames.push_back(std::move(*f));
    if (auto* e = std::get_if<InlineError>(msg)) errors += e->text;
  }
  worker.join();
  ASSERT_GE(frames.size(), 2u) << errors;
  // Frames of one size throughout, the picture in each at the stream's own shape at the time.
  for (const auto& f : frames) {
    EXPECT_EQ(f.width, 960);
    EXPECT_EQ(f.height, 540);
  }
  EXPECT_NEAR(white_aspect(frames.front()), 16.0 / 9.0, 0.05);
  EXPECT_NEAR(white_aspect(frames.back()), 4.0 / 3.0, 0.05) << "stretched to the first picture's shape";
}

}  // namespace
}  // namespace halvoro::ui
