/*
 * Exercises the inline video panel from its settings and source key, through the retry schedule,
 * to whole drawn frames with a worker behind them. The worker is either the real one, run against
 * shell stubs named ffmpeg, yt-dlp or mpv, or a channel that the test fills and closes by hand.
 * Results reach the state only when it is polled or a frame is drawn, so the tests loop with short
 * sleeps and a limit on the rounds. Retry times are read through `state.now`, which most tests
 * point at one shared fake clock, while process timeouts pass in real time.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/shell/fake_context.h"
#include "src/base/log.h"
#include "src/base/siphash.h"
#include "src/text/bidi.h"
#include "src/ui/panel_live_stream.h"
#include "tests/ui/board_fixture.h"
#include "tests/ui/live_stream_fixtures.h"

namespace halvoro::ui {
namespace {

using namespace std::chrono_literals;
using Clock = InlineVideoState::Clock;
using testing::DrawnText;

// The injected clock of these tests.
Clock::time_point fake_now = Clock::time_point{} + 1000h;
// A plain function over one shared variable, so a test moves time for its state by adding to
// `fake_now`. Nothing sets the variable back between tests: compare differences from `fake_now`,
// not absolute times.
Clock::time_point fake_clock() { return fake_now; }

// Autoplay is off, so drawing a frame with this config starts no run by itself. Tests that put
// their own channel into the state depend on that; those that want a real run switch autoplay on.
config::ExperimentalConfig stream_config(std::string url = "https://a.example/live.m3u8") {
  config::ExperimentalConfig e;
  e.web_embed_enabled = true;
  e.web_embed_url = std::move(url);
  e.web_embed_kind = config::WebEmbedKind::iframe;
  e.web_embed_autoplay = false;
  return e;
}

// [SECTION] Settings and source key

TEST(InlineSettings, ClampsAndTheKeyBuiltFromThem) {
  // The first two rows push the fields past their limits: 0 fps becomes 1 and 100 becomes 30,
  // width is held to 320–1920, quality to 2–31, the queue to 1–8 and the repaint interval to
  // 16–500. The last row lies inside all the limits and must come through unchanged.
  const struct {
    std::uint32_t fps, width;
    std::uint8_t quality;
    std::size_t queue;
    std::uint64_t repaint;
    InlineVideoSettings clamped;
  } cases[] = {
      {0, 100, 0, 0, 5, {1, 320, 2, 1, 16}},
      {100, 4000, 40, 20, 1000, {30, 1920, 31, 8, 500}},
      {12, 960, 6, 2, 33, {12, 960, 6, 2, 33}},
  };
  for (const auto& c : cases) {
    config::ExperimentalConfig e;
    e.native_inline_fps = c.fps;
    e.native_inline_max_width = c.width;
    e.native_inline_jpeg_quality = c.quality;
    e.native_inline_queue = c.queue;
    e.native_inline_repaint_ms = c.repaint;
    EXPECT_EQ(InlineVideoSettings::clamped(e), c.clamped) << c.fps;
  }
  // The blanks around the URL must not reach the key. The key also takes the clamped numbers, not
  // the configured ones: 100 fps gives `fps:30` and a width of 100 gives `w:320`. Quality, queue
  // and repaint interval are not set here, so their parts pin the defaults.
  config::ExperimentalConfig e = stream_config("  https://a.example/x.m3u8 ");
  e.web_embed_muted = false;
  e.native_inline_fps = 100;
  e.native_inline_max_width = 100;
  const std::string key = inline_source_key(e, InlineVideoSettings::clamped(e));
  EXPECT_EQ(key, "https://a.example/x.m3u8|iframe|unmuted|fps:30|w:320|q:6|qsz:2|rms:33");
  // A 64-bit hash has at most 16 hex digits, plus the closing null. `PRIx64` pads nothing, so the
  // texture name has no leading zeros either.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%" PRIx64, hash_text(key));
  EXPECT_EQ(inline_texture_name(key), "native_inline_video_" + std::string(hex));
}

// [SECTION] Retry schedule

TEST(InlineRetry, BackoffOnTheInjectedClockAndAFrameResetsIt) {
  InlineVideoState state;
  state.now = fake_clock;
  log::CaptureSink sink;
  std::vector<std::int64_t> delays;
  // The clock stands still during the loop, so each difference is the whole delay chosen for that
  // attempt.
  for (int i = 0; i < 7; ++i) {
    schedule_inline_retry(state, "boom");
    delays.push_back(std::chrono::duration_cast<std::chrono::seconds>(*state.retry_at - fake_now).count());
  }
  // The delay doubles from 10 s; the sixth would be 10 × 32 = 320 s and is held at 300.
  EXPECT_EQ(delays, (std::vector<std::int64_t>{10, 20, 40, 80, 160, 300, 300}));
  EXPECT_EQ(state.status, "Inline stream: reconnecting in 300s");
  EXPECT_EQ(state.last_error, "boom");
  EXPECT_EQ(state.attempts, 7u);
  const auto events = sink.events();
  ASSERT_FALSE(events.empty());
  const log::Event& first = events.front();
  EXPECT_EQ(first.level, log::Level::Warn);
  EXPECT_EQ(first.target, "halvoro::ui");
  EXPECT_EQ(first.message, "inline video unavailable; retry scheduled");
  EXPECT_EQ(first.fields, (std::vector<log::Field>{{"retry_seconds", "10"}, {"error", "boom"}}));

  // The counter must stop at its maximum. Wrapping round to 0 would put a long-failing stream back
  // at the shortest delay.
  state.attempts = std::numeric_limits<std::uint32_t>::max();
  schedule_inline_retry(state, "again");
  EXPECT_EQ(state.attempts, std::numeric_limits<std::uint32_t>::max());

  // One frame from a worker resets the count: the next failure waits 10 s again.
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
  // The receiving end and `active` together make the state look like a run in progress, so the
  // poll below reads this channel with no worker thread or ffmpeg behind it. The frame is 4 × 4
  // pixels at 4 bytes each.
  state.frames.emplace(std::move(rx));
  state.active = true;
  tx.send(InlineFrame{std::vector<std::uint8_t>(4 * 4 * 4, 255), 4, 4});
  kit::Context ctx;
  poll_inline_stream(ctx, state);
  EXPECT_EQ(state.attempts, 0u);
  EXPECT_FALSE(state.retry_at);
  schedule_inline_retry(state, "later");
  EXPECT_EQ(*state.retry_at - fake_now, 10s);
  EXPECT_TRUE(state.texture) << "the last frame stays while the retry waits";
}

// Polls until the run has ended (at most a minute).
void poll_until_ended(InlineVideoState& state) {
  // 6000 rounds of 10 ms make the minute. Running out of rounds is not reported, so a caller has
  // to check the state afterwards.
  kit::Context ctx;
  for (int i = 0; i < 6000 && state.active; ++i) {
    poll_inline_stream(ctx, state);
    if (state.active) std::this_thread::sleep_for(10ms);
  }
}

TEST(InlineRetry, MissingFfmpegWaitsAndRetriesOnlyWhenDue) {
  testing::StubPath path;  // no ffmpeg
  InlineVideoState state;
  state.now = fake_clock;
  const std::string ffmpeg_missing = "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg";
  const InlineVideoSettings settings;
  const std::string url = "https://a.example/x.m3u8";
  set_inline_source(state, "k");
  // The worker finds ffmpeg missing; the start itself waits for nothing.
  EXPECT_EQ(start_inline_stream(state, url, config::WebEmbedKind::iframe, settings, false), std::nullopt);
  poll_until_ended(state);
  EXPECT_FALSE(state.active);
  EXPECT_TRUE(state.attempted);
  EXPECT_EQ(state.status, "Inline stream: reconnecting in 10s");
  EXPECT_EQ(state.last_error, ffmpeg_missing);
  // Not yet due: nothing is tried, the error is given back.
  fake_now += 9s;
  // The refused start must not count as a failure: `attempts` stays at 1, or the next delay would
  // be longer than 20 s.
  EXPECT_EQ(start_inline_stream(state, url, config::WebEmbedKind::iframe, settings, false), ffmpeg_missing);
  EXPECT_FALSE(state.active);
  EXPECT_EQ(state.attempts, 1u);
  // 9 s + 1 s lands exactly on `retry_at`, so this also pins that a retry is due at that instant
  // and not only after it.
  fake_now += 1s;
  start_inline_stream(state, url, config::WebEmbedKind::iframe, settings, false);
  EXPECT_TRUE(state.active);
  poll_until_ended(state);
  EXPECT_EQ(state.attempts, 2u);
  EXPECT_EQ(state.status, "Inline stream: reconnecting in 20s");
  // A forced start begins the count afresh.
  start_inline_stream(state, url, config::WebEmbedKind::iframe, settings, true);
  poll_until_ended(state);
  EXPECT_EQ(state.attempts, 1u);
}

// A version check that does not answer in time (a busy start-up) says so, gives no advice to
// install what is there, and is tried again on the schedule; it answers the next time.
TEST(InlineRetry, ASlowFfmpegCheckSaysSoAndIsRetried) {
  testing::StubPath path;
  // The stub ignores its arguments, so the version check itself hangs. `exec` puts the sleep in
  // place of the shell, so there is one process to end and no child left behind it.
  path.add("ffmpeg", "exec /bin/sleep 60");
  InlineVideoState state;
  state.now = fake_clock;
  // Nothing moves the fake clock while the test polls, so this limit has to run out in real time.
  state.limits.ffmpeg_check = 1s;
  const InlineVideoSettings settings;
  const std::string url = "https://a.example/x.m3u8";
  set_inline_source(state, "k");
  start_inline_stream(state, url, config::WebEmbedKind::iframe, settings, false);
  poll_until_ended(state);
  EXPECT_FALSE(state.active);
  EXPECT_EQ(state.last_error, "ffmpeg did not answer within 1 s");
  EXPECT_EQ(state.status, "Inline stream: reconnecting in 10s");

  // The new stub passes the version check and fails at the streaming call. The error "exited with
  // status 1" can therefore only come from a run that got beyond the check. The longer limit keeps
  // a loaded machine from timing out here again.
  path.add("ffmpeg", "if [ \"$1\" = -version ]; then exit 0; fi\nexit 1");
  state.limits.ffmpeg_check = 30s;
  fake_now += 10s;
  start_inline_stream(state, url, config::WebEmbedKind::iframe, settings, false);
  EXPECT_TRUE(state.active) << "retried when due";
  poll_until_ended(state);
  EXPECT_EQ(state.attempts, 2u);
  EXPECT_EQ(state.last_error, "ffmpeg exited with status 1") << "the check passed this time";
}

TEST(InlineRetry, AHungFfmpegCheckHoldsNothingUp) {
  testing::StubPath path;
  // `$$` is the shell's pid, and `exec` keeps it, so the number in the file is also that of the
  // sleeping process.
  path.add("ffmpeg", "echo $$ > '" + path.dir() + "/pid'\nexec /bin/sleep 60");
  InlineVideoState state;
  state.limits.ffmpeg_check = 30s;
  set_inline_source(state, "k");
  start_inline_stream(state, "https://a.example/x.m3u8", config::WebEmbedKind::iframe, InlineVideoSettings{}, false);
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.status, "Inline stream: resolving…");
  // The check is still hanging after the start came back.
  // The shell makes the file before it writes the number: wait for the whole line.
  const auto pid_line = [&] {
    if (!std::filesystem::exists(path.file("pid"))) return std::string();
    std::string text = halvoro::testing::read_file(path.file("pid"));
    return !text.empty() && text.back() == '\n' ? text : std::string();
  };
  for (int i = 0; i < 6000 && pid_line().empty(); ++i) std::this_thread::sleep_for(10ms);
  const std::string pid = pid_line();
  ASSERT_FALSE(pid.empty());
  // Signal 0 delivers nothing and only asks whether the process exists. With the check allowed 30
  // s, a living process here shows that the start returned without waiting for it.
  EXPECT_EQ(::kill(std::stoi(pid), 0), 0);
  stop_inline_stream(state);
}

// [SECTION] The panel

struct Panel {
  kit::Context ctx;
  InlineVideoState state;
  RepaintRequest repaint;
  std::vector<DrawnText> texts;
  kit::ShapeList shapes;
  Panel() {
    ctx.set_screen_size({400, 300});
    ctx.fonts().use_fixed_advance(testing::FAKE_EM);
    state.now = fake_clock;
  }
  // Draws the panel alone and replaces `shapes`, `texts` and `repaint`. Drawing also polls the
  // state, so repeated calls are what move a run or a retry forward in these tests.
  void frame(const config::ExperimentalConfig& e, std::optional<kit::Vec2> click = std::nullopt,
             config::DisplayLanguage language = config::DisplayLanguage::english) {
    ctx.begin_frame();
    if (click) ctx.set_pointer({*click, true, true, false, 0, {}});
    // Cleared first, so that a request left from an earlier frame cannot pass for one made in this
    // frame.
    repaint = {};
    kit::central_panel(ctx, kit::Frame{}, [&](kit::Ui& ui) {
      web_embed_panel(ui, state, e, language, kit::Color32::rgb(1, 2, 3), repaint);
    });
    shapes = ctx.layers()[0].shapes;
    texts = testing::texts_of(shapes);
  }
  // Comparing this whole list also fails on an extra line or a changed order, which `find` would
  // not notice.
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.text);
    return out;
  }
  // The pointer goes into `texts` and dangles after the next `frame()`. Passing
  // `find(...)->rect.center()` to `frame()` works because the point is copied before the call
  // begins. The result is null if no text matches exactly.
  const DrawnText* find(std::string_view s) const {
    for (const auto& t : texts)
      if (t.text == s) return &t;
    return nullptr;
  }
};

TEST(LiveStreamPanel, BlankUrlShowsOnlyTheSettingsHint) {
  Panel p;
  p.frame(stream_config("   "));
  EXPECT_EQ(p.strings(), std::vector<std::string>{"Set an embed URL in Settings."});
  p.frame(stream_config(" \t "), std::nullopt, config::DisplayLanguage::hebrew);
  // Drawn Hebrew is held in visual order, so the expected string has to go through `text::visual`
  // before the comparison.
  EXPECT_EQ(p.strings(), std::vector<std::string>{text::visual("הגדר כתובת URL בהגדרות").str()});
  EXPECT_TRUE(p.state.source_key.empty());
}

TEST(LiveStreamPanel, IdleThenRetryWithoutFfmpegShowsTheWaitingLines) {
  testing::StubPath path;  // no ffmpeg
  Panel p;
  const auto e = stream_config();
  p.frame(e);
  EXPECT_EQ(p.strings(), (std::vector<std::string>{"Inline video is available on Ubuntu with ffmpeg (inside this panel).",
                                                   "Retry inline", "Open external"}));
  // With no run and no retry pending the panel must not ask to be drawn again, or an idle board
  // would keep repainting.
  EXPECT_FALSE(p.repaint.after);
  const DrawnText* retry = p.find("Retry inline");
  ASSERT_NE(retry, nullptr);
  p.frame(e, retry->rect.center());
  // The missing ffmpeg is found in the background, so the line appears some frames after the
  // click. Each round draws a frame to pick up the result.
  for (int i = 0; i < 6000 && p.find("Inline stream: reconnecting in 10s") == nullptr; ++i) {
    std::this_thread::sleep_for(10ms);
    p.frame(e);
  }
  ASSERT_NE(p.find("Inline stream: reconnecting in 10s"), nullptr);
  const DrawnText* error = p.find("Open failed: ffmpeg not found. Install with: sudo apt-get install -y ffmpeg");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, kit::Color32::rgb(255, 128, 128));
  EXPECT_EQ(p.find("Retry inline")->colour, kit::Color32::rgb(1, 2, 3));
  // Waiting asks for a repaint, never more than a second ahead, and at once when due.
  ASSERT_TRUE(p.repaint.after);
  // The retry is a full 10 s away on the still clock, yet the request is cut to 1 s.
  EXPECT_DOUBLE_EQ(*p.repaint.after, 1.0);
  fake_now += 11s;
  p.frame(e);
  EXPECT_DOUBLE_EQ(p.repaint.after.value_or(-1), 0.0);
}

TEST(LiveStreamPanel, OpenExternalReportsOnTheStatusOrErrorLine) {
  testing::StubPath path;
  Panel p;
  // Clicks "Open external", then draws until its answer is in.
  auto open = [&](const config::ExperimentalConfig& e) {
    // The first frame lays the button out so that its position is known; the second one clicks it.
    // `state.external` is set while the answer is outstanding.
    p.frame(e);
    p.frame(e, p.find("Open external")->rect.center());
    for (int i = 0; i < 6000 && p.state.external; ++i) {
      std::this_thread::sleep_for(10ms);
      p.frame(e);
    }
    // One more frame once the answer is in, so the line that reports it is among the texts the
    // test looks through.
    p.frame(e);
  };
  // An ordinary web page is none of the accepted kinds of source, so the click ends in the error
  // line.
  auto e = stream_config("https://example.org/page");
  open(e);
  EXPECT_NE(p.find("Open failed: Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL."), nullptr);
  // From here a player can be found, and the `.m3u8` address goes to it directly. The success must
  // also clear the error left by the first click.
  path.add("mpv", "exit 0");
  e.web_embed_url = "https://a.example/x.m3u8";
  open(e);
  EXPECT_NE(p.find("Opened in mpv/vlc using direct HLS stream"), nullptr);
  EXPECT_EQ(p.state.last_error, std::nullopt);

  // A resolver that hangs holds up no frame: the click comes back at once.
  path.add("yt-dlp", "exec /bin/sleep 60");
  e.web_embed_url = "https://www.youtube.com/watch?v=abc";
  p.frame(e);
  p.frame(e, p.find("Open external")->rect.center());
  // The answer is still outstanding after the click, and the next frame asks for a repaint in 0.1
  // s so that the panel notices when it arrives.
  EXPECT_TRUE(p.state.external);
  p.frame(e);  // and the panel keeps looking for the answer
  EXPECT_TRUE(p.state.external);
  EXPECT_DOUBLE_EQ(p.repaint.after.value_or(-1), 0.1);
}

TEST(LiveStreamPanel, AFrameIsLetterboxedAndAFrameLeftByAnEndedRunIsMarkedSo) {
  Panel p;
  const auto e = stream_config();
  // Lets the panel record its source first. Had the channel been put in before this, the next
  // frame would see a changed source and drop it.
  p.frame(e);
  // A worker of our own: one 160 × 90 frame, then the end of the run.
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(4);
  p.state.frames.emplace(std::move(rx));
  p.state.active = true;
  tx.send(InlineStatus{"Inline stream: live"});
  tx.send(InlineFrame{std::vector<std::uint8_t>(160 * 90 * 4, 255), 160, 90});
  p.frame(e);
  shell::FakeContext shell;
  // The frame drawn before this took the picture from the channel. The upload must come before the
  // next one, which is where the image is looked for.
  p.ctx.upload_textures(shell);  // between frames
  p.frame(e);
  const auto images = testing::shapes_of<kit::ImageShape>(p.shapes);
  ASSERT_EQ(images.size(), 1u);
  // The scale is the smaller of 400 / 160 = 2.5 and 300 / 90 ≈ 3.33, so the picture is 400 × 225.
  // The 75 points left over are split into 37.5 above and 37.5 below.
  EXPECT_EQ(images[0].rect, (kit::Rect{{0, 37.5f}, {400, 262.5f}}));  // 400 × 225 in a 400 × 300 body
  EXPECT_TRUE(p.texts.empty()) << "a live frame is shown alone";
  // This is the default repaint interval of 33 ms, the same value as `rms:33` in the source key.
  EXPECT_DOUBLE_EQ(p.repaint.after.value_or(-1), 0.033);

  { auto ended = std::move(tx); }
  // The block above destroyed the sender, which closes the channel. The panel takes that as the
  // end of the run and, having received no error, reports "Inline stream ended" and schedules a
  // retry.
  p.frame(e);
  EXPECT_EQ(testing::shapes_of<kit::ImageShape>(p.shapes).size(), 1u) << "the last frame stays";
  EXPECT_NE(p.find("Inline stream: reconnecting in 10s"), nullptr);
  EXPECT_NE(p.find("Retry inline"), nullptr);
  EXPECT_EQ(p.find("Inline video is available on Ubuntu with ffmpeg (inside this panel)."), nullptr);
  EXPECT_EQ(p.state.last_error, "Inline stream ended");
}

TEST(LiveStreamPanel, TheWorkerIsToldTheCardsSizeInPixelsWhenItChanges) {
  Panel p;
  const auto e = stream_config();
  p.frame(e);
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(4);
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(8);
  p.state.frames.emplace(std::move(rx));
  p.state.stop.emplace(std::move(stop_tx));
  p.state.active = true;
  // Empties the control channel and keeps only the view sizes. The loop stops at the first result
  // that is not a control message, so a second call returns just what was sent since the first.
  const auto told = [&] {
    std::vector<InlineViewSize> sizes;
    for (auto got = stop_rx.try_recv(); auto* c = std::get_if<InlineControl>(&got); got = stop_rx.try_recv())
      if (auto* size = std::get_if<InlineViewSize>(c)) sizes.push_back(*size);
    return sizes;
  };
  p.frame(e);
  p.frame(e);
  EXPECT_EQ(told(), (std::vector<InlineViewSize>{{400, 300}})) << "once while it stays";
  // 301 × 1.5 = 451.5 is rounded up to 452, and 200 × 1.5 is exactly 300.
  p.ctx.fonts().set_pixels_per_point(1.5f);
  p.ctx.set_screen_size({301, 200});
  p.frame(e);
  EXPECT_EQ(told(), (std::vector<InlineViewSize>{{452, 300}})) << "in pixels, rounded up";
}

TEST(LiveStreamPanel, AnErrorAfterTheLastFrameIsKept) {
  Panel p;
  const auto e = stream_config();
  p.frame(e);
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(4);
  p.state.frames.emplace(std::move(rx));
  p.state.active = true;
  // All three messages fit in the channel and are read in one frame. The last error must survive
  // both the picture before it and the closing of the channel, which would otherwise leave "Inline
  // stream ended".
  tx.send(InlineError{"early"});
  tx.send(InlineFrame{std::vector<std::uint8_t>(4 * 4 * 4, 255), 4, 4});
  tx.send(InlineError{"ffmpeg exited with status 1"});
  { auto ended = std::move(tx); }
  p.frame(e);
  EXPECT_EQ(p.state.last_error, "ffmpeg exited with status 1");
}

// Whether the process whose pid the stub wrote to `file` has gone (waiting up to 30 s).
bool process_ends(const std::filesystem::path& file) {
  // 0 means that no whole line has been read yet. The final newline is checked because the shell
  // creates the file before it writes the number, and a partial number would name some other
  // process.
  pid_t pid = 0;
  for (int i = 0; i < 6000 && pid == 0; ++i) {
    const std::string text = halvoro::testing::read_file(file);
    if (!text.empty() && text.back() == '\n') pid = std::stoi(text);
    else std::this_thread::sleep_for(10ms);
  }
  // False also covers a stub that never started, so a failed expectation does not prove that a
  // process lived on.
  if (pid == 0) return false;
  for (int i = 0; i < 3000; ++i) {
    // A process that has died but has not been waited for still answers signal 0. True therefore
    // also means that its parent has collected it.
    if (::kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(LiveStreamPanel, ASourceChangeStopsTheWorkerAndStartsAfresh) {
  testing::StubPath path;
  path.add("ffmpeg", "if [ \"$1\" = -version ]; then exit 0; fi\n"
                     "echo $$ > '" + path.dir() + "/pid'\nexec /bin/sleep 60");
  Panel p;
  auto e = stream_config();
  e.web_embed_autoplay = true;
  p.frame(e);
  EXPECT_TRUE(p.state.active);
  EXPECT_EQ(p.state.status, "Inline stream: resolving…");
  EXPECT_DOUBLE_EQ(p.repaint.after.value_or(-1), 0.033);
  for (int i = 0; i < 6000 && !std::filesystem::exists(path.file("pid")); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(path.file("pid")));
  const std::filesystem::path first = path.dir() + "/first";
  // Moves the first run's file away, so that a `pid` file seen later must come from the second
  // run. The rename may come before the shell has written its number: the open file keeps its
  // contents under the new name, and `process_ends` waits for the line.
  std::filesystem::rename(path.file("pid"), first);
  const std::string old_name = p.state.texture_name;

  // The frame rate is part of the source key, so changing it alone counts as a new source and
  // gives a new texture name.
  e.native_inline_fps = 15;
  p.frame(e);
  EXPECT_TRUE(process_ends(first)) << "the old run's ffmpeg is still there";
  EXPECT_NE(p.state.texture_name, old_name);
  EXPECT_TRUE(p.state.active) << "autoplay starts the new source at once";
  EXPECT_EQ(p.state.attempts, 0u);

  // No longer drawn (the slot shows something else): the end of the board's frame stops it.
  for (int i = 0; i < 6000 && !std::filesystem::exists(path.file("pid")); ++i) std::this_thread::sleep_for(10ms);
  end_inline_video_frame(p.state);  // drawn in this frame: nothing happens
  EXPECT_TRUE(p.state.active);
  end_inline_video_frame(p.state);  // not drawn since
  EXPECT_FALSE(p.state.active);
  EXPECT_FALSE(p.state.frames);
  EXPECT_TRUE(process_ends(path.file("pid")));
}

TEST(LiveStreamPanel, TheBoardStopsAStreamNoSlotShowsAnyMore) {
  struct {
    testing::HeadlessBoard board;
    config::AppConfig config;
    data::DisplayData data = testing::small_day();
    BoardViewState view;
    void frame() {
      board.ctx.begin_frame();
      render(board.ctx, data, view, {}, RenderContext::of(config), 0.016f);
    }
  } b;
  b.config.experimental = stream_config();
  b.data.show_jewish_history_panel = true;
  b.frame();
  // The first frame must have recorded the source, so that the hand-made run put in below belongs
  // to it.
  ASSERT_FALSE(b.view.inline_video.source_key.empty());
  auto [tx, rx] = bounded_channel<InlineVideoMsg>(1);
  // One place is enough: the card hides the stream in the next frame, so no view size goes out
  // ahead of the stop message.
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(1);
  b.view.inline_video.frames.emplace(std::move(rx));
  b.view.inline_video.stop.emplace(std::move(stop_tx));
  b.view.inline_video.active = true;
  b.config.payments.enabled = true;  // the donations card takes the slot
  b.config.payments.replace = config::PaymentReplacePanel::jewish_history;
  b.frame();
  EXPECT_FALSE(b.view.inline_video.active);
  const auto sent = stop_rx.try_recv();
  const auto* control = std::get_if<InlineControl>(&sent);
  EXPECT_TRUE(control && std::holds_alternative<InlineStop>(*control));
  // A send fails once the receiving end is gone, which is how a real worker would learn that
  // nobody is listening.
  EXPECT_FALSE(tx.send(InlineStatus{"x"})) << "the panel let go of the worker's channel";
}

TEST(LiveStreamPanel, AStalledRunIsEndedAndRetried) {
  testing::StubPath path;
  const auto jpeg = testing::make_jpeg(16, 16);
  halvoro::testing::TempDir data;
  const auto frame_file = data.write("f.jpg", std::string(jpeg.begin(), jpeg.end()));
  path.add_stalling_ffmpeg(frame_file);
  Panel p;
  // The fake clock does not move in the loop below, so these 5 s pass in real time.
  p.state.limits.stall = 5s;
  auto e = stream_config();
  e.web_embed_autoplay = true;
  // Until the run has ended (its error comes before the end of its channel).
  p.frame(e);
  for (int i = 0; i < 6000 && p.state.active; ++i) {
    std::this_thread::sleep_for(10ms);
    p.frame(e);
  }
  EXPECT_EQ(p.state.last_error, "Inline stream stalled");
  EXPECT_EQ(p.state.status, "Inline stream: reconnecting in 10s");
  EXPECT_FALSE(p.state.active);
  ASSERT_TRUE(std::filesystem::exists(path.file("pid")));
  const std::filesystem::path first = path.dir() + "/first";
  // As in the source change test, the next `pid` file can then only be the retry's.
  std::filesystem::rename(path.file("pid"), first);
  EXPECT_TRUE(process_ends(first)) << "the stalled ffmpeg is still there";

  // The retry schedule takes over: once due, a new run starts.
  fake_now += 10s;
  // With autoplay on, drawing a frame once the retry is due is enough to start the run; no click
  // is needed.
  p.frame(e);
  EXPECT_TRUE(p.state.active);
  for (int i = 0; i < 6000 && !std::filesystem::exists(path.file("pid")); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(path.file("pid"))) << "no second run";
  // Ends the second run while the stub folder still exists, and the check after it makes sure that
  // the process is gone as well.
  stop_inline_stream(p.state);
  EXPECT_TRUE(process_ends(path.file("pid")));
}

TEST(LiveStreamPanel, AResolverThatSaysTooMuchLeavesAnExcerpt) {
  testing::StubPath path;
  path.add("ffmpeg", "exit 0");
  // Five megabytes on standard error.
  path.add("yt-dlp", "if [ \"$1\" = --version ]; then exit 0; fi\n"
                     "/usr/bin/head -c 5000000 /dev/zero | /usr/bin/tr '\\0' y >&2; exit 1");
  log::CaptureSink sink;
  Panel p;
  auto e = stream_config("https://www.youtube.com/watch?v=abc");
  e.web_embed_autoplay = true;
  // `retry_at` is set when the run has failed, so the error and its log lines are complete by
  // then.
  for (int i = 0; i < 6000 && !p.state.retry_at; ++i) {
    p.frame(e);
    std::this_thread::sleep_for(10ms);
  }
  const std::string excerpt = std::string(200, 'y') + "\u2026";
  EXPECT_EQ(p.state.last_error, "yt-dlp error: " + excerpt);
  const auto events = sink.events();
  ASSERT_FALSE(events.empty());
  for (const auto& event : events) {
    std::string line = event.message;
    for (const auto& field : event.fields) line += " " + field.name + "=" + field.value;
    // The 10 spare places are for the letter in the rest of the line. The retry warning has 203:
    // one each in "retry", "retry_seconds" and "yt-dlp", and 200 in the excerpt.
    EXPECT_LE(std::count(line.begin(), line.end(), 'y'), 200 + 10) << line.substr(0, 300);
  }
}

// SIGKILL cannot be caught, so neither destructors nor `stop_inline_stream` run in the killed
// process. The end of ffmpeg must therefore not depend on any cleanup by the board.
TEST(LiveStreamPanelDeathTest, FfmpegDiesWithTheBoardEvenOnSigkill) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a new process, which finds the folder through the
  // environment.
  const halvoro::testing::DeathTestDir dir;
  // The stub writes its number to a `.tmp` file and renames it to this path, so the file holds the
  // whole number as soon as it exists. The child kills itself at that moment, and the parent then
  // reads the file without waiting.
  const std::string pid_file = dir.path() + "/pid";
  // The "board" plays a stream whose ffmpeg hangs, then is killed outright.
  EXPECT_EXIT(
      {
        testing::StubPath path;
        path.add("ffmpeg", "if [ \"$1\" = -version ]; then exit 0; fi\necho $$ > '" + pid_file + ".tmp'\n/bin/mv '" +
                               pid_file + ".tmp' '" + pid_file + "'\nexec /bin/sleep 60");
        InlineVideoState state;
        set_inline_source(state, "k");
        start_inline_stream(state, "https://a.example/x.m3u8", config::WebEmbedKind::iframe, InlineVideoSettings{},
                            false);
        while (!std::filesystem::exists(pid_file)) std::this_thread::sleep_for(5ms);
        ::kill(::getpid(), SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const pid_t pid = std::stoi(halvoro::testing::read_file(pid_file));
  bool gone = false;
  for (int i = 0; i < 6000 && !gone; ++i) {
    // The third word of this file is the process state, hence the two skipped reads. A failed read
    // means that the process is gone. "Z" counts as gone too: with its parent dead, a finished
    // process waits for another one to collect it, and until then signal 0 would still find it, so
    // `process_ends` would not do here.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    gone = !(stat >> skip >> skip >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "ffmpeg outlived the board";
}

}  // namespace
}  // namespace halvoro::ui
