// A full stop in the donations card's caption reads as a dot: in the screenshot of the board at the
// three screen sizes a shul has, in both bundled typefaces and in slots of either caption size, the
// brightest pixel of the "." of "shul.example.org" stands out of the band at least half as far as
// the letters' usual brightest pixel does. The PNGs are kept under artifacts/.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/app/board/payment_qr.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/shell_texture.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"
#include "ui_display/variant_shooter.h"

namespace halvoro::ui::caption_dot {
namespace {

using config::PaymentReplacePanel;
using kit::Rect;

const std::string LABEL = "shul.example.org";

struct Variant {
  config::FontPreset font;
  PaymentReplacePanel slot;
  config::DisplayLanguage language = config::DisplayLanguage::english;
  config::ThemePreset theme = config::ThemePreset::heritage;
};

// Where each glyph of the caption was drawn, in pixels, as the painter places its quad.
struct Placed {
  char32_t c;
  Rect quad;
};

struct Shot {
  Variant variant;
  std::shared_ptr<const shell::Image> image;
  float size = 0;
  kit::Color32 band;
  std::vector<Placed> glyphs;
  // The caption as laid out: its text, whether it was cut, where it stands and the band under it.
  std::string caption;
  bool elided = false;
  Rect caption_rect, band_rect;
  float scale = 1;
};

class CaptionApp : public testing::VariantShooter<Variant, Shot> {
 public:
  CaptionApp(shell::Context& ctx, std::vector<Variant> variants, std::vector<Shot>& shots)
      : VariantShooter(std::move(variants), shots, 2) {
    using namespace std::chrono;
    day_ = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), "");
    const auto image = app::qr_code_image("https://shul.example.org/give").value();
    modules_ = app::generated_qr_modules(image);
    code_ = ctx.load_texture("code", image, shell::TextureFilter::nearest);
  }

 private:
  Shot draw(shell::Context& ctx, const Variant& v) override {
    config::AppConfig config;
    config.ui.font.preset = v.font;
    config.ui.language = v.language;
    config.ui.theme = v.theme;
    config.payments.enabled = true;
    config.payments.replace = v.slot;
    config.payments.zelle.account_label = LABEL;
    install_fonts(kit_, config.ui.font);
    install_style(kit_, config.ui.theme);
    BoardTextures textures;
    textures.zelle_qr = kit::texture_ref(code_);
    textures.qr_modules[0] = modules_;
    const auto content = ctx.content_rect();
    kit_.set_content_rect(Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    render(kit_, day_, view_, textures, RenderContext::of(config), 0.0f);
    kit_.end_frame();
    Shot shot{v, nullptr, 0, {}, {}};
    shot.scale = board_scale(kit_);
    const float ppp = kit_.fonts().pixels_per_point();
    std::optional<kit::Color32> band;
    Rect band_rect;
    for (const auto& layer : kit_.layers())
      for (const auto& shape : layer.shapes) {
        if (const auto* r = std::get_if<kit::RectShape>(&shape.shape)) {
          band = r->fill;
          band_rect = r->rect;
        }
        const auto* t = std::get_if<kit::TextShape>(&shape.shape);
        if (t == nullptr || t->galley->text().find("shul.") == std::string::npos) continue;
        const kit::Galley& g = *t->galley;
        shot.band = band.value_or(kit::BLACK);
        shot.caption = g.text();
        shot.elided = g.elided;
        shot.caption_rect = g.rect.translate(t->pos);
        shot.band_rect = band_rect;
        shot.size = g.job.sections[0].format.font.size;
        const kit::ResolvedFont f = kit_.fonts().resolve(g.job.sections[0].format.font);
        if (f.font == nullptr) continue;
        const float scale = f.size / f.font->FontSize;
        for (const kit::Row& row : g.rows)
          for (const kit::Glyph& gl : row.glyphs) {
            const ImFontGlyph* im = f.font->FindGlyphNoFallback(static_cast<ImWchar>(gl.c));
            if (im == nullptr || !im->Visible) continue;
            // As ImFont::RenderChar places it: the origin on a whole point, the quad scaled from there.
            const kit::Vec2 o{std::floor(t->pos.x + gl.x), std::floor(t->pos.y + row.rect.top())};
            shot.glyphs.push_back({gl.c, Rect{(o + kit::Vec2{im->X0, im->Y0} * scale) * ppp,
                                              (o + kit::Vec2{im->X1, im->Y1} * scale) * ppp}});
          }
      }
    return shot;
  }

  data::DisplayData day_;
  BoardViewState view_;
  shell::TextureHandle code_;
  int modules_ = 0;
};

// How far a pixel stands from the band towards the caption's white, 0 to 1.
float lift(const shell::Image& image, int x, int y, kit::Color32 band) {
  const auto p = image.pixel(x, y);
  const float from = 0.299f * band.r + 0.587f * band.g + 0.114f * band.b;
  const float at = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  return std::clamp((at - from) / std::max(255.0f - from, 1.0f), 0.0f, 1.0f);
}

// The brightest pixel of glyph `i` among those whose centre no other glyph's quad covers: a dot
// drawn into the column of the "l" before it is no dot to the reader.
float peak(const Shot& shot, std::size_t i) {
  const Rect q = shot.glyphs[i].quad;
  float best = 0;
  for (int y = static_cast<int>(std::floor(q.top())); y < static_cast<int>(std::ceil(q.bottom())); ++y)
    for (int x = static_cast<int>(std::floor(q.left())); x < static_cast<int>(std::ceil(q.right())); ++x) {
      const kit::Vec2 c{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      bool shared = false;
      for (std::size_t j = 0; j < shot.glyphs.size(); ++j)
        shared = shared || (j != i && shot.glyphs[j].quad.contains(c));
      if (!shared) best = std::max(best, lift(*shot.image, x, y, shot.band));
    }
  return best;
}

void check_size(int width, int height) {
  std::vector<Variant> variants;
  for (auto font : {config::FontPreset::noto_sans_hebrew, config::FontPreset::david_libre})
    for (auto slot : {PaymentReplacePanel::jewish_history, PaymentReplacePanel::hayom_yom_hebrew,
                      PaymentReplacePanel::tehillim, PaymentReplacePanel::daily_study})
      variants.push_back({font, slot});
  std::vector<Shot> shots;
  auto result = shell::run(testing::screenshot_window("caption dot", width, height, 1500), [&](shell::Context& ctx) {
    return std::make_unique<CaptionApp>(ctx, variants, shots);
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(shots.size(), variants.size());
  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  for (const Shot& shot : shots) {
    const std::string name = "caption_dot_" + std::to_string(static_cast<int>(shot.variant.font)) + "_" +
                             std::to_string(static_cast<int>(shot.variant.slot)) + "_" + std::to_string(width);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shot.image && shot.image->valid());
    ASSERT_TRUE(shell::write_png((artifacts / (name + ".png")).string(), *shot.image));
    ASSERT_FALSE(shot.glyphs.empty()) << "the caption is drawn";
    std::vector<float> letters;
    std::optional<float> dot;
    for (std::size_t i = 0; i < shot.glyphs.size(); ++i) {
      const char32_t c = shot.glyphs[i].c;
      if (c == U'.' && !dot) dot = peak(shot, i);
      else if (c >= U'a' && c <= U'z') letters.push_back(peak(shot, i));
    }
    ASSERT_TRUE(dot.has_value());
    ASSERT_FALSE(letters.empty());
    std::nth_element(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(letters.size() / 2), letters.end());
    const float letter = letters[letters.size() / 2];
    std::printf("measured %s: size %.2f, dot %.2f, letters %.2f, ratio %.2f\n", name.c_str(), shot.size, *dot, letter,
                *dot / letter);
    EXPECT_GE(*dot, 0.5f * letter) << "size " << shot.size;
  }
}

// The address in the caption is whole at the smallest screen a shul has, in every slot the card can
// take, on the English and the Hebrew board, in every theme: the card's own fitting gives it a
// smaller size (never below 12s) or a second line rather than cutting it.
TEST(CaptionFit, TheAddressIsWholeInEverySlotAt1024x600) {
  std::vector<Variant> variants;
  for (auto language : {config::DisplayLanguage::english, config::DisplayLanguage::hebrew})
    for (auto theme : {config::ThemePreset::heritage, config::ThemePreset::classic_dark, config::ThemePreset::steel_blue,
                       config::ThemePreset::forest, config::ThemePreset::high_contrast, config::ThemePreset::paper_light})
      for (auto slot : {PaymentReplacePanel::jewish_history, PaymentReplacePanel::hayom_yom_hebrew,
                        PaymentReplacePanel::hayom_yom_english, PaymentReplacePanel::tehillim,
                        PaymentReplacePanel::daily_study, PaymentReplacePanel::mispalelim})
        variants.push_back({config::FontPreset::noto_sans_hebrew, slot, language, theme});
  std::vector<Shot> shots;
  auto result = shell::run(testing::screenshot_window("caption fit", 1024, 600, 6000), [&](shell::Context& ctx) {
    return std::make_unique<CaptionApp>(ctx, variants, shots);
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(shots.size(), variants.size());
  for (const Shot& shot : shots) {
    SCOPED_TRACE("language " + std::to_string(static_cast<int>(shot.variant.language)) + ", theme " +
                 std::to_string(static_cast<int>(shot.variant.theme)) + ", slot " +
                 std::to_string(static_cast<int>(shot.variant.slot)));
    ASSERT_FALSE(shot.caption.empty()) << "the card with its caption is drawn";
    std::printf("measured caption fit: language %d theme %d slot %d: size %.2f (12s %.2f), band %.1f wide, \"%s\"\n",
                static_cast<int>(shot.variant.language), static_cast<int>(shot.variant.theme),
                static_cast<int>(shot.variant.slot), shot.size, 12 * shot.scale, shot.band_rect.width(),
                shot.caption.c_str());
    EXPECT_NE(shot.caption.find(LABEL), std::string::npos) << shot.caption;
    EXPECT_FALSE(shot.elided) << shot.caption;
    EXPECT_GE(shot.size, 12 * shot.scale - 0.01f);
    EXPECT_GE(shot.caption_rect.left(), shot.band_rect.left() - 0.5f) << "within its band";
    EXPECT_LE(shot.caption_rect.right(), shot.band_rect.right() + 0.5f) << "within its band";
  }
}

TEST(CaptionDot, At1024x600) { check_size(1024, 600); }
TEST(CaptionDot, At1280x720) { check_size(1280, 720); }
TEST(CaptionDot, At1920x1080) { check_size(1920, 1080); }

}  // namespace
}  // namespace halvoro::ui::caption_dot
