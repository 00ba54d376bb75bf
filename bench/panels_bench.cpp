// Cost of the panels' text work per frame: justifying a long English text measures every word, and
// parsing the rich Jewish History text walks every character, so both are cached; a cache hit must
// cost next to nothing against the first build.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "src/config/app_config.h"
#include "src/ui/kit/ui.h"
#include "src/ui/panel_scroll.h"
#include "src/ui/rich_text.h"
#include "src/ui/theme.h"

namespace {

using namespace halvoro;

// The board's fonts baked at the size the panels use.
class Fonts {
 public:
  Fonts() {
    imgui_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ui::install_fonts(kit_, config::AppConfig{}.ui.font);
    kit_.fonts().resolve(ui::kit::FontId::proportional(18));
    kit_.prepare_fonts();
  }
  ~Fonts() { ImGui::DestroyContext(imgui_); }
  const ui::kit::FontBook& book() const { return kit_.fonts(); }

 private:
  ImGuiContext* imgui_;
  ui::kit::Context kit_;
};

std::string long_text() {
  std::string out;
  for (int i = 0; i < 12; ++i) {
    out += "On this day the printers finished setting the pages of a new edition of a classic book, and the "
           "first copies were bound and sent to the communities that had asked for them.\n\n";
  }
  return out;
}

std::string rich_page() {
  std::string out;
  for (int i = 0; i < 12; ++i) {
    out += "<b>5600 (1840):</b> The first school in the city opened its doors with <i>twelve</i> pupils &amp; "
           "two teachers.<br><p>A new building was dedicated&nbsp;&mdash; the library moved into it.</p>";
  }
  return out;
}

void justify_uncached(benchmark::State& state) {
  Fonts fonts;
  const std::string text = long_text();
  for (auto _ : state) benchmark::DoNotOptimize(ui::layout_justified_paragraphs(fonts.book(), text, 18, 300));
}
BENCHMARK(justify_uncached);

void justify_cache_hit(benchmark::State& state) {
  Fonts fonts;
  const std::string text = long_text();
  ui::ParagraphGalleyCache cache;
  ui::cached_paragraph_galley(cache, fonts.book(), text, 18, 300);
  for (auto _ : state) benchmark::DoNotOptimize(ui::cached_paragraph_galley(cache, fonts.book(), text, 18, 300));
}
BENCHMARK(justify_cache_hit);

void rich_text_parse(benchmark::State& state) {
  const std::string page = rich_page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui::build_rich_text_job(page, ui::kit::WHITE, ui::kit::BLACK, 18));
  }
}
BENCHMARK(rich_text_parse);

void rich_text_cache_hit(benchmark::State& state) {
  const std::string page = rich_page();
  const ui::BoardPalette palette = ui::BoardPalette::of(config::ThemePreset::heritage);
  ui::RichTextCache cache;
  ui::update_rich_text_cache(cache, palette, page, 18, 300);
  for (auto _ : state) benchmark::DoNotOptimize(ui::update_rich_text_cache(cache, palette, page, 18, 300));
}
BENCHMARK(rich_text_cache_hit);

}  // namespace
