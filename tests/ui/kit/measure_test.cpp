/*
 * Checks text measuring in two ways. With a fixed advance the widths are plain arithmetic and need
 * no ImGui context. With real fonts a first frame asks for the sizes, the next one bakes them
 * before drawing, and only then are widths read and compared by ratio or within a tolerance.
 */
#include "src/ui/kit/measure.h"

#include <gtest/gtest.h>

#include "src/ui/theme.h"
#include "ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

TEST(Measure, WidthsOfOneUnwrappedLine) {
  FontBook fonts;
  fonts.use_fixed_advance(0.5f);
  EXPECT_FLOAT_EQ(text_width(fonts, "", FontId::proportional(10)), 0);
  EXPECT_FLOAT_EQ(space_width(fonts, FontId::proportional(10)), 5);
  // Never wrapped, however long.
  EXPECT_FLOAT_EQ(text_width(fonts, std::string(400, 'a') + " b", FontId::monospace(10)), 2010);
  // Two characters at half of 30 each.
  EXPECT_FLOAT_EQ(text_width_at_size(fonts, "ab", 30), 30);
  // The height expected below is the size times the scale, 17 × 2 = 34, for a single row.
  const auto g = layout_title_galley(fonts, "title", 17, 2, Color32::rgb(1, 2, 3));
  EXPECT_EQ(g->rows.size(), 1u);
  EXPECT_FLOAT_EQ(g->size().y, 34);
  EXPECT_EQ(g->job.sections[0].format.color, Color32::rgb(1, 2, 3));
}

TEST(Measure, RealFontsScaleWithTheSize) {
  testing::HeadlessImGui imgui;
  Context ctx;
  ui::install_fonts(ctx, {config::FontPreset::noto_sans_hebrew, ""});
  const std::string text = "Shabbat שבת 12:30";
  imgui.frame(ctx, [&] {
    // The widths are thrown away: this frame only makes the sizes known, so that the next frame's
    // prepare_fonts can bake them.
    for (float size : {11.0f, 19.0f, 23.0f, 46.0f}) (void)text_width_at_size(ctx.fonts(), text, size);
  });
  imgui.frame(ctx, [&] {
    const float w19 = text_width_at_size(ctx.fonts(), text, 19);
    EXPECT_GT(w19, 19 * 5);
    // The ratio is about 2.42. The tolerance leaves room for glyph advances that do not scale
    // exactly between sizes.
    EXPECT_NEAR(text_width_at_size(ctx.fonts(), text, 46) / w19, 46.0f / 19.0f, 0.15f);
    EXPECT_NEAR(text_width_at_size(ctx.fonts(), text, 11) / w19, 11.0f / 19.0f, 0.15f);
    EXPECT_GT(space_width(ctx.fonts(), FontId::proportional(23)), 1);
  });
}

TEST(Measure, DenseScreensKeepWidthsInPoints) {
  testing::HeadlessImGui imgui;
  Context ctx;
  ui::install_fonts(ctx, {config::FontPreset::noto_sans_hebrew, ""});
  const std::string text = "Welcome ברוכים";
  // Texture pixels per point of the glyph 'W' at 24 points.
  const auto density = [&] {
    const ImFont* font = ctx.fonts().resolve(FontId::proportional(24)).font;
    const ImFontGlyph* g = font->FindGlyphNoFallback('W');
    return (g->U1 - g->U0) * static_cast<float>(ImGui::GetIO().Fonts->TexWidth) / (g->X1 - g->X0);
  };
  float plain = 0, dense = 0, plain_density = 0, dense_density = 0;
  imgui.frame(ctx, [&] { (void)text_width_at_size(ctx.fonts(), text, 24); });
  imgui.frame(ctx, [&] {
    plain = text_width_at_size(ctx.fonts(), text, 24);
    plain_density = density();
  });
  // Set between frames, so the next prepare_fonts bakes at the new density. Size 24 has been asked
  // for already, so one frame is enough.
  ctx.fonts().set_pixels_per_point(2);
  imgui.frame(ctx, [&] {
    dense = text_width_at_size(ctx.fonts(), text, 24);
    dense_density = density();
  });
  // Twice the texture pixels must not double the width, or layouts would change with the screen.
  EXPECT_NEAR(dense, plain, plain * 0.03f);
  EXPECT_NEAR(plain_density, 1.0f, 0.05f);
  EXPECT_NEAR(dense_density, 2.0f, 0.1f);
}

}  // namespace
}  // namespace halvoro::ui::kit
