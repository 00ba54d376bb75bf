// Cost of one board frame at 1920 × 1080 with the sample data, headless: the board redraws 60
// times a second, so a frame must stay well inside 16.7 ms. A frame with a 64 kB ticker line (a
// long list of announcements) may cost at most 0.5 ms more than the same frame with the sample's.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>

#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace {

using namespace halvoro;

constexpr const char* SAMPLE_TICKER = "Sample announcements • Kiddush after davening • Weather: 41°F, cloudy";

// Announcements in both scripts, repeated to `bytes`.
std::string long_ticker(std::size_t bytes) {
  const std::string announcement = "הודעה לקהל: קידוש אחרי התפילה • Kiddush after davening • ☁ 41°F cloudy • ";
  std::string out;
  while (out.size() + announcement.size() <= bytes) out += announcement;
  return out;
}

class HeadlessBoard {
 public:
  explicit HeadlessBoard(config::ThemePreset theme, std::string ticker = SAMPLE_TICKER, bool kept_layouts = true)
      : kept_layouts_(kept_layouts) {
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    config_.ui.theme = theme;
    ui::install_fonts(kit_, config_.ui.font);
    ui::install_style(kit_, theme);
    using namespace std::chrono;
    data_ = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), ticker);
    // Frames until every size the board asks for is baked into the atlas.
    for (int i = 0; i < 8; ++i) frame(true);
  }
  ~HeadlessBoard() { ImGui::DestroyContext(imgui_); }

  // One frame; `emit` also turns the recorded shapes into Dear ImGui's draw lists.
  void frame(bool emit) {
    kit_.prepare_fonts();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    ImGui::NewFrame();
    kit_.begin_frame();
    auto context = ui::RenderContext::of(config_);
    context.savings.kept_layouts = kept_layouts_;
    ui::render(kit_, data_, view_, {}, context, 1.0f / 60.0f);
    if (emit) kit_.end_frame();
    ImGui::Render();
  }

 private:
  bool kept_layouts_ = true;
  ImGuiContext* imgui_;
  config::AppConfig config_;
  data::DisplayData data_;
  ui::BoardViewState view_;
  ui::kit::Context kit_;
};

void board_frame(benchmark::State& state, config::ThemePreset theme, bool emit) {
  HeadlessBoard board(theme);
  for (auto _ : state) board.frame(emit);
}

// Every text laid out anew each frame, as before laid-out texts were kept.
void board_frame_laid_out_anew(benchmark::State& state, config::ThemePreset theme) {
  HeadlessBoard board(theme, SAMPLE_TICKER, false);
  for (auto _ : state) board.frame(true);
}

void board_frame_with_ticker(benchmark::State& state, config::ThemePreset theme, std::size_t bytes) {
  HeadlessBoard board(theme, bytes == 0 ? std::string(SAMPLE_TICKER) : long_ticker(bytes));
  for (auto _ : state) board.frame(true);
}

BENCHMARK_CAPTURE(board_frame, heritage_layout_only, config::ThemePreset::heritage, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(board_frame, heritage_with_draw_lists, config::ThemePreset::heritage, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(board_frame, classic_dark_with_draw_lists, config::ThemePreset::classic_dark, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(board_frame_laid_out_anew, heritage_with_draw_lists, config::ThemePreset::heritage)
    ->Unit(benchmark::kMicrosecond);
// Against the line above: the 64 kB ticker's own cost.
BENCHMARK_CAPTURE(board_frame_with_ticker, classic_dark_ticker_64kB, config::ThemePreset::classic_dark, 64000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
