// Cost of a whole board frame as the screen gets it: laid out, drawn by the OpenGL renderer
// (Mesa's software rasteriser under Xvfb, as on a board without GPU drivers) and swapped, at
// 1920 × 1080, with and without the work the renderer leaves out (the background cleared instead
// of painted and card bodies filled only in their corners; the time tables' measurements kept;
// texts whose inputs did not change kept as laid out).
// Run under xvfb-run -s "-screen 0 1920x1080x24". Counters: process CPU and wall time per frame.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>

#include "bench/cpu_clock.h"
#include "lib/shell/shell.h"
#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace {

using namespace halvoro;

constexpr int WARMUP_FRAMES = 30;
constexpr int MEASURED_FRAMES = 120;

using halvoro::bench::process_cpu_seconds;

struct Measured {
  double cpu_seconds = 0;
  double wall_seconds = 0;
};

class BoardApp final : public shell::App {
 public:
  BoardApp(config::ThemePreset theme, ui::FrameSavings savings, Measured& out) : savings_(savings), out_(out) {
    config_.ui.theme = theme;
    ui::install_fonts(kit_, config_.ui.font);
    ui::install_style(kit_, theme);
    using namespace std::chrono;
    data_ = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), "");
  }

  void update(shell::Context& ctx) override {
    if (ctx.frame_index() == WARMUP_FRAMES) {
      cpu_start = process_cpu_seconds();
      wall_start = std::chrono::steady_clock::now();
    }
    if (ctx.frame_index() == WARMUP_FRAMES + MEASURED_FRAMES) {
      out_.cpu_seconds = process_cpu_seconds() - cpu_start;
      out_.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
      ctx.request_close();
    }
    const auto r = ctx.content_rect();
    kit_.set_content_rect(ui::kit::Rect{{r.min.x, r.min.y}, {r.max.x, r.max.y}});
    kit_.begin_frame();
    auto context = ui::RenderContext::of(config_);
    context.savings = savings_;
    ui::render(kit_, data_, view_, {}, context, 1.0f / 60.0f);
    kit_.end_frame();
    // A vertex off screen that moves each frame: every frame is drawn, as on a board whose
    // picture changes (identical frames are the shell's to leave out, measured elsewhere).
    const float x = -10.0f - static_cast<float>(ctx.frame_index() % 2);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(x, -10), ImVec2(x + 1, -9), IM_COL32_WHITE);
    if (kit_.fonts_need_rebuild()) ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
    ctx.request_repaint();
  }

  std::array<std::uint8_t, 4> clear_color() const override {
    if (!savings_.background_cleared) return shell::App::clear_color();
    const auto c = ui::theme_colour(0, config_.ui.theme);
    return {c.r, c.g, c.b, 255};
  }

 private:
  double cpu_start = 0;
  std::chrono::steady_clock::time_point wall_start;
  ui::FrameSavings savings_;
  Measured& out_;
  config::AppConfig config_;
  data::DisplayData data_;
  ui::BoardViewState view_;
  ui::kit::Context kit_;
};

void gl_frame(benchmark::State& state, config::ThemePreset theme, bool lean_fills, bool kept_measures,
              bool kept_layouts) {
  ui::FrameSavings savings;
  savings.background_cleared = lean_fills;
  savings.lean_card_bodies = lean_fills;
  savings.kept_measures = kept_measures;
  savings.kept_layouts = kept_layouts;
  Measured measured;
  for (auto _ : state) {
    shell::Options options;
    options.title = "frame bench";
    options.width = 1920;
    options.height = 1080;
    options.vsync = false;
    options.resizable = false;
    options.partial_redraw = false;  // the cost of a whole frame, every frame
    auto result = shell::run(options, [&](shell::Context&) { return std::make_unique<BoardApp>(theme, savings, measured); });
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    state.SetIterationTime(measured.wall_seconds / MEASURED_FRAMES);
  }
  state.counters["cpu_ms_per_frame"] = measured.cpu_seconds / MEASURED_FRAMES * 1e3;
  state.counters["wall_ms_per_frame"] = measured.wall_seconds / MEASURED_FRAMES * 1e3;
}

#define FRAME_CASES(theme)                                                                                    \
  BENCHMARK_CAPTURE(gl_frame, theme##_before, config::ThemePreset::theme, false, false, false)                 \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(gl_frame, theme##_lean_fills, config::ThemePreset::theme, true, false, false)              \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(gl_frame, theme##_kept_measures, config::ThemePreset::theme, false, true, false)           \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(gl_frame, theme##_both, config::ThemePreset::theme, true, true, false)                     \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(gl_frame, theme##_kept_layouts, config::ThemePreset::theme, false, false, true)            \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(gl_frame, theme##_all, config::ThemePreset::theme, true, true, true)                       \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)

FRAME_CASES(heritage);
FRAME_CASES(classic_dark);

}  // namespace
