// Cost of a playing stream: the board at 1920 × 1080 under Mesa's software rasteriser with a
// 1280 × 720 stream at 12 frames a second in its slot, drawn whole every frame or only where it
// changed (the video, the ticker, the clock), and then copied to the window whole or only where
// they changed. Frames come from a feeder thread at the stream's pace
// through a queue of one, so each frame it manages to hand over is one that reached the screen.
// Run under xvfb-run -s "-screen 0 1920x1080x24". Counters: process CPU as a share of one core,
// video frames a second that reached the screen, frames presented a second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/cpu_clock.h"
#include "lib/shell/shell.h"
#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/ui.h"
#include "src/ui/panel_live_stream.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace {

using namespace halvoro;
using namespace std::chrono;

constexpr double WARMUP_SECONDS = 1.5;
constexpr double MEASURED_SECONDS = 6.0;
constexpr int STREAM_FPS = 12;

using halvoro::bench::process_cpu_seconds;

struct Measured {
  double cpu_share = 0;
  double video_fps = 0;
  double presented_fps = 0;
};

// 1280 × 720 frames with detail, a little different each time.
ui::InlineFrame stream_frame(int n) {
  ui::InlineFrame f;
  f.width = 1280;
  f.height = 720;
  f.rgba.resize(static_cast<std::size_t>(f.width) * f.height * 4);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x + n * 7);
      p[1] = static_cast<std::uint8_t>(y + n * 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) + n);
      p[3] = 255;
    }
  }
  return f;
}

class StreamBoard final : public shell::App {
 public:
  explicit StreamBoard(Measured& out) : out_(out) {
    config_.ui.theme = config::ThemePreset::heritage;
    auto& e = config_.experimental;
    e.web_embed_enabled = true;
    e.web_embed_url = "https://a.example/live.m3u8";
    e.web_embed_replace = config::WebEmbedReplacePanel::jewish_history;
    e.web_embed_autoplay = false;
    e.native_inline_fps = STREAM_FPS;
    e.native_inline_max_width = 1280;
    e.native_inline_queue = 1;
    ui::install_fonts(kit_, config_.ui.font);
    ui::install_style(kit_, config_.ui.theme);
    data_ = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), "");
    data_.show_jewish_history_panel = true;

    // A running worker, as the panel would have started it: the feeder plays its part.
    const auto settings = ui::InlineVideoSettings::clamped(e);
    auto& v = view_.inline_video;
    v.source_key = ui::inline_source_key(e, settings);
    v.texture_name = ui::inline_texture_name(v.source_key);
    auto [tx, rx] = bounded_channel<ui::InlineVideoMsg>(settings.queue);
    auto [stop_tx, stop_rx] = bounded_channel<ui::InlineControl>(16);
    v.frames.emplace(std::move(rx));
    v.stop.emplace(std::move(stop_tx));
    v.active = true;
    v.attempted = true;
    feeder_ = std::thread([this, tx = std::move(tx), stop_rx = std::move(stop_rx)]() mutable {
      std::vector<ui::InlineFrame> frames;
      for (int i = 0; i < 8; ++i) frames.push_back(stream_frame(i));
      auto next = steady_clock::now();
      for (int n = 0; !done_; ++n) {
        std::this_thread::sleep_until(next);
        next += microseconds(1'000'000 / STREAM_FPS);
        if (!tx.send(frames[static_cast<std::size_t>(n) % frames.size()])) return;
        ++sent_;
      }
    });
  }
  ~StreamBoard() override {
    done_ = true;
    view_.inline_video.frames.reset();
    feeder_.join();
  }

  void update(shell::Context& ctx) override {
    const double now = ctx.time();
    if (!started_ && now >= WARMUP_SECONDS) {
      started_ = true;
      cpu_start_ = process_cpu_seconds();
      time_start_ = now;
      sent_start_ = sent_;
      presented_start_ = ctx.frame_stats().rendered;
    }
    if (started_ && now - time_start_ >= MEASURED_SECONDS) {
      const double wall = now - time_start_;
      out_.cpu_share = (process_cpu_seconds() - cpu_start_) / wall;
      out_.video_fps = static_cast<double>(sent_ - sent_start_) / wall;
      out_.presented_fps = static_cast<double>(ctx.frame_stats().rendered - presented_start_) / wall;
      ctx.request_close();
    }
    const auto r = ctx.content_rect();
    kit_.set_content_rect(ui::kit::Rect{{r.min.x, r.min.y}, {r.max.x, r.max.y}});
    kit_.begin_frame();
    ui::render(kit_, data_, view_, {}, ui::RenderContext::of(config_), ctx.dt());
    kit_.end_frame();
    if (kit_.fonts_need_rebuild()) ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
    if (kit_.textures_pending()) ctx.run_between_frames([this](shell::Context& c) { kit_.upload_textures(c); });
    // The application's pace: about 60 frames a second.
    ctx.request_repaint_after(0.016);
  }

 private:
  Measured& out_;
  config::AppConfig config_;
  data::DisplayData data_;
  ui::BoardViewState view_;
  ui::kit::Context kit_;
  std::thread feeder_;
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> sent_{0};
  bool started_ = false;
  double cpu_start_ = 0, time_start_ = 0;
  std::uint64_t sent_start_ = 0, presented_start_ = 0;
};

void stream_frames(benchmark::State& state, bool partial, bool present_parts) {
  Measured measured;
  for (auto _ : state) {
    shell::Options options;
    options.title = "stream bench";
    options.width = 1920;
    options.height = 1080;
    options.vsync = false;
    options.resizable = false;
    options.partial_redraw = partial;
    options.present_parts = present_parts;
    auto result = shell::run(options, [&](shell::Context&) { return std::make_unique<StreamBoard>(measured); });
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    state.SetIterationTime(MEASURED_SECONDS);
  }
  state.counters["cpu_share_of_a_core"] = measured.cpu_share;
  state.counters["video_fps_on_screen"] = measured.video_fps;
  state.counters["frames_presented_per_s"] = measured.presented_fps;
}

BENCHMARK_CAPTURE(stream_frames, whole_frames, false, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(stream_frames, changed_parts_copied_whole, true, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(stream_frames, changed_parts_only, true, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
