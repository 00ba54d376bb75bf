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
  for (int i = 0; i < 6000 && ffmpeg_children() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(ffmpeg_children(), 0) << "ffmpeg never started";
  stop_inline_stream(state);
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = ffmpeg_children() == 0;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace halvoro::ui
