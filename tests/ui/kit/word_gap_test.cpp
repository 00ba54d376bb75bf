// Words stand apart at every size: laid out in the board's fonts and inked as the atlas draws them,
// the clear columns between two words are at least twice those between two letters of a word, down
// to the smallest text of the smallest screen; and a full stop keeps its ink.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/measure.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"
#include "ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

// The screen columns one glyph inks (alpha of at least a quarter in its atlas bitmap), or none.
struct Ink {
  int first = 0, last = -1;
  bool any() const { return last >= first; }
};

Ink glyph_ink(const FontBook& fonts, const Galley& galley, const Glyph& glyph) {
  const ResolvedFont f = fonts.resolve(galley.job.sections[glyph.section].format.font);
  const ImFontGlyph* g = f.font == nullptr ? nullptr : f.font->FindGlyphNoFallback(static_cast<ImWchar>(atlas_char(glyph.c)));
  if (g == nullptr || !g->Visible) return {};
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &tw, &th);
  const int u0 = static_cast<int>(std::lround(g->U0 * tw)), u1 = static_cast<int>(std::lround(g->U1 * tw));
  const int v0 = static_cast<int>(std::lround(g->V0 * th)), v1 = static_cast<int>(std::lround(g->V1 * th));
  const float scale = f.size / f.font->FontSize;
  const float texel = (g->X1 - g->X0) / static_cast<float>(std::max(u1 - u0, 1));
  Ink ink{1 << 30, -(1 << 30)};
  for (int u = u0; u < u1; ++u) {
    int alpha = 0;
    for (int v = v0; v < v1; ++v) alpha = std::max<int>(alpha, pixels[v * tw + u]);
    if (alpha < 64) continue;
    const int column = static_cast<int>(std::floor(glyph.x + (g->X0 + (static_cast<float>(u - u0) + 0.5f) * texel) * scale));
    ink.first = std::min(ink.first, column);
    ink.last = std::max(ink.last, column);
  }
  return ink.any() ? ink : Ink{};
}

struct Gaps {
  std::vector<int> letter_gaps;  // clear columns between two letters of one word
  int widest_letter_gap() const { return letter_gaps.empty() ? 0 : *std::max_element(letter_gaps.begin(), letter_gaps.end()); }
  // The usual gap between two letters: the median.
  int letter_gap() const {
    if (letter_gaps.empty()) return 0;
    std::vector<int> v = letter_gaps;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
  int narrowest_word_gap = 1 << 30;
  bool dots_inked = true;
};

// The gaps of a one-row text in the fonts as baked.
Gaps gaps_of(const FontBook& fonts, const Galley& galley) {
  Gaps out;
  const std::vector<Glyph>& glyphs = galley.rows.at(0).glyphs;
  std::optional<Ink> before;  // the last inked glyph
  bool space_since = false;
  for (const Glyph& g : glyphs) {
    if (g.c == U' ') {
      space_since = true;
      continue;
    }
    const Ink ink = glyph_ink(fonts, galley, g);
    if (g.c == U'.') out.dots_inked = out.dots_inked && ink.any();
    if (!ink.any()) continue;
    if (before) {
      const int clear = std::max(ink.first - before->last - 1, 0);
      if (space_since) {
        out.narrowest_word_gap = std::min(out.narrowest_word_gap, clear);
      } else {
        out.letter_gaps.push_back(clear);
      }
    }
    before = ink;
    space_since = false;
  }
  return out;
}

TEST(WordGap, WordsStandApartFromTheSmallestBoardTextUp) {
  testing::HeadlessImGui imgui({1024, 600});
  Context ctx;
  const std::string texts[] = {"הלכות תפילה פרק ה", "עשרה בטבת", "סוף זמן קריאת שמע", "shul.example.org and more",
                               "Shacharis 7:00 am"};
  // The board's text floor on the three screens a shul has, and a few sizes above it.
  std::vector<float> sizes;
  for (kit::Vec2 screen : {kit::Vec2{1024, 600}, kit::Vec2{1280, 720}, kit::Vec2{1920, 1080}})
    sizes.push_back(BOARD_TEXT_FLOOR * board_scale(screen));
  for (float size : {13.0f, 15.0f, 18.0f, 24.0f}) sizes.push_back(size);
  for (config::FontPreset preset : {config::FontPreset::noto_sans_hebrew, config::FontPreset::david_libre}) {
    ui::install_fonts(ctx, {preset, ""});
    const auto lay_out_all = [&] {
      std::vector<std::shared_ptr<const Galley>> out;
      for (float size : sizes)
        for (const std::string& t : texts) out.push_back(layout(ctx.fonts(), LayoutJob::simple(t, FontId::proportional(size), WHITE)));
      return out;
    };
    imgui.frame(ctx, [&] { (void)lay_out_all(); });  // asks for the rungs, baked before the next frame
    imgui.frame(ctx, [&] {
      for (const auto& galley : lay_out_all()) {
        const Gaps g = gaps_of(ctx.fonts(), *galley);
        const std::string what = galley->job.text + " at " + std::to_string(galley->job.sections[0].format.font.size) +
                                 " (preset " + std::to_string(static_cast<int>(preset)) + ")";
        // Twice the usual letter gap (a clear column at the least), and wider than any letter gap.
        EXPECT_GE(g.narrowest_word_gap, 2 * std::max(g.letter_gap(), 1))
            << what << ": word gap " << g.narrowest_word_gap << " px, letter gap " << g.letter_gap() << " px";
        EXPECT_GT(g.narrowest_word_gap, g.widest_letter_gap())
            << what << ": word gap " << g.narrowest_word_gap << " px, letter gap up to " << g.widest_letter_gap() << " px";
        EXPECT_TRUE(g.dots_inked) << what;
      }
    });
  }
}

// The same on the board itself: the Hebrew board of a sample day at 1024x600, every text of more
// than one word at the smallest size any text is drawn at.
TEST(WordGap, TheSmallestTextOfTheBoardAt1024x600KeepsItsWordsApart) {
  testing::HeadlessImGui imgui({1024, 600});
  Context ctx;
  auto config = config::AppConfig::defaults();
  config.ui.language = config::DisplayLanguage::hebrew;
  ui::install_fonts(ctx, config.ui.font);
  ui::install_style(ctx, config.ui.theme);
  using namespace std::chrono;
  const data::DisplayData day =
      data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(8)), "");
  BoardViewState view;
  for (int i = 0; i < 3; ++i) {  // the sizes the board asks for are baked after the first frames
    imgui.frame(ctx, [&] { render(ctx, day, view, {}, RenderContext::of(config), 1.0f / 60); });
  }
  float smallest = INF;
  std::vector<std::shared_ptr<const Galley>> galleys;
  for (const Layer& layer : ctx.layers())
    for (const auto& shape : layer.shapes)
      if (const auto* t = std::get_if<TextShape>(&shape.shape); t != nullptr && t->galley->rows.size() == 1) {
        galleys.push_back(t->galley);
        smallest = std::min(smallest, t->galley->job.sections[0].format.font.size);
      }
  std::size_t checked = 0;
  for (const auto& galley : galleys) {
    const std::string& text = galley->job.text;
    if (galley->job.sections[0].format.font.size > smallest + 0.01f || text.find(' ') == std::string::npos) continue;
    if (!text::has_hebrew(text)) continue;
    const Gaps g = gaps_of(ctx.fonts(), *galley);
    if (g.letter_gaps.empty() || g.narrowest_word_gap == 1 << 30) continue;
    ++checked;
    EXPECT_GE(g.narrowest_word_gap, 2 * std::max(g.letter_gap(), 1))
        << text << " at " << smallest << ": word gap " << g.narrowest_word_gap << " px, letter gap " << g.letter_gap();
    EXPECT_GT(g.narrowest_word_gap, g.widest_letter_gap())
        << text << " at " << smallest << ": word gap " << g.narrowest_word_gap << " px, letter gap up to " << g.widest_letter_gap();
  }
  EXPECT_GT(checked, 3u) << "texts of several words at the smallest size " << smallest;
}

}  // namespace
}  // namespace halvoro::ui::kit
