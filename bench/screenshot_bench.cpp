// What a screenshot costs the main thread: the board at 1920 × 1080 (Mesa's software rasteriser
// under Xvfb), drawn as the real board draws it (only what changed), asked for a screenshot every
// few frames, each capture handed to the job that makes its PNG, as a screenshot command does. The
// main thread's CPU over the same frames without screenshots is taken off, so the counter is what
// one screenshot adds; the longest frame of the run is the longest the board stood still.
// Two forms side by side: the capture copied on the GPU and read back by the encoding job (beside:1),
// and read back in the frame itself (beside:0).
// Run under xvfb-run -s "-screen 0 1920x1080x24", pinned to two cores (taskset -c 0,1).

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include "lib/shell/shell.h"
#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/remote/workers.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace {

using namespace halvoro;

constexpr int WARMUP_FRAMES = 30;
constexpr int SHOTS = 12;
// As the board does, a screenshot is asked for only once the last one is encoded (the board holds
// one capture at a time); the frames between are enough for that on two busy cores.
constexpr int FRAMES_PER_SHOT = 30;
constexpr int PHASE_FRAMES = SHOTS * FRAMES_PER_SHOT;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Measured {
  double plain_cpu = 0;   // main thread, the frames without screenshots
  double shots_cpu = 0;   // main thread, as many frames with SHOTS screenshots
  double longest_frame = 0;
  int requested = 0;
  int delivered = 0;
  int encoded = 0;
  bool failed = false;
};

class ShootingBoard final : public shell::App {
 public:
  explicit ShootingBoard(Measured& out) : out_(out) {
    ui::install_fonts(kit_, config_.ui.font);
    ui::install_style(kit_, config_.ui.theme);
    using namespace std::chrono;
    data_ = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), "");
  }

  void update(shell::Context& ctx) override {
    const double now = thread_cpu_seconds();
    const auto wall = std::chrono::steady_clock::now();
    const std::uint64_t n = ctx.frame_index();
    const std::uint64_t plain_from = WARMUP_FRAMES, shots_from = plain_from + PHASE_FRAMES,
                        shots_to = shots_from + PHASE_FRAMES;
    if (n == plain_from) phase_start_ = now;
    if (n == shots_from) {
      out_.plain_cpu = now - phase_start_;
      phase_start_ = now;
    }
    if (n == shots_to) out_.shots_cpu = now - phase_start_;
    if (n > shots_from && n <= shots_to)
      out_.longest_frame = std::max(out_.longest_frame, std::chrono::duration<double>(wall - last_wall_).count());
    last_wall_ = wall;

    for (const auto& event : ctx.events()) {
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) {
        ++out_.delivered;
        encodes_.push_back(remote::start_screenshot_encode(shot->capture));
      }
    }
    std::erase_if(encodes_, [&](auto& rx) {
      auto got = rx.try_recv();
      if (std::holds_alternative<Empty>(got)) return false;
      auto* png = std::get_if<std::expected<remote::SharedPng, std::string>>(&got);
      if (png && *png) ++out_.encoded;
      else out_.failed = true;
      return true;
    });
    if (n >= shots_from && n < shots_to && (n - shots_from) % FRAMES_PER_SHOT == 0 && encodes_.empty() &&
        out_.delivered == out_.requested) {
      ctx.request_screenshot();
      ++out_.requested;
    }
    if (n >= shots_to && encodes_.empty() && out_.delivered == out_.requested) ctx.request_close();

    const auto r = ctx.content_rect();
    kit_.set_content_rect(ui::kit::Rect{{r.min.x, r.min.y}, {r.max.x, r.max.y}});
    kit_.begin_frame();
    ui::render(kit_, data_, view_, {}, ui::RenderContext::of(config_), 1.0f / 60.0f);
    kit_.end_frame();
    if (kit_.fonts_need_rebuild()) ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
    ctx.request_repaint_after(1.0 / 60.0);
  }

 private:
  Measured& out_;
  config::AppConfig config_;
  data::DisplayData data_;
  ui::BoardViewState view_;
  ui::kit::Context kit_;
  double phase_start_ = 0;
  std::chrono::steady_clock::time_point last_wall_ = std::chrono::steady_clock::now();
  std::vector<remote::JobReceiver<remote::SharedPng>> encodes_;
};

void screenshot(benchmark::State& state) {
  Measured measured;
  for (auto _ : state) {
    shell::Options options;
    options.title = "screenshot bench";
    options.width = 1920;
    options.height = 1080;
    options.vsync = false;
    options.resizable = false;
    options.read_captures_beside = state.range(0) != 0;
    options.max_frames = WARMUP_FRAMES + 2 * PHASE_FRAMES + 2000;  // the encodes end long before
    auto result = shell::run(options, [&](shell::Context&) { return std::make_unique<ShootingBoard>(measured); });
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    if (measured.failed || measured.requested == 0 || measured.encoded != measured.requested) {
      state.SkipWithError("a screenshot was not delivered or not encoded");
      return;
    }
    state.SetIterationTime((measured.shots_cpu - measured.plain_cpu) / measured.requested);
  }
  state.counters["main_cpu_ms_per_shot"] = (measured.shots_cpu - measured.plain_cpu) / std::max(measured.requested, 1) * 1e3;
  state.counters["shots"] = measured.requested;
  state.counters["main_cpu_ms_per_plain_frame"] = measured.plain_cpu / PHASE_FRAMES * 1e3;
  state.counters["longest_frame_ms"] = measured.longest_frame * 1e3;
}

BENCHMARK(screenshot)->ArgName("beside")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
