// Laid-out text is kept while its inputs stay the same: the same job lays nothing out again, a
// change of any input lays it out anew, and what no frame used in the frame before is forgotten.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "src/ui/kit/galley.h"
#include "src/ui/kit/ui.h"
#include "tests/ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

LayoutJob shacharis() { return LayoutJob::simple("Shacharis 7:00 am", FontId::proportional(20), WHITE, 200); }

TEST(LayoutCache, AnUnchangedJobIsNotLaidOutAgainAndEveryChangedInputIs) {
  FontBook fonts;
  fonts.use_fixed_advance(0.5f);
  const auto first = layout(fonts, shacharis());
  std::uint64_t made = fonts.layouts_made();
  EXPECT_EQ(made, 1u);
  EXPECT_EQ(layout(fonts, shacharis()), first) << "the kept galley itself";
  EXPECT_EQ(fonts.layouts_made(), made);

  const struct {
    const char* input;
    std::function<void(LayoutJob&)> change;
  } cases[] = {
      {"text", [](LayoutJob& j) { j = LayoutJob::simple("Shacharis 7:15 am", FontId::proportional(20), WHITE, 200); }},
      {"size", [](LayoutJob& j) { j.sections[0].format.font.size = 22; }},
      {"family", [](LayoutJob& j) { j.sections[0].format.font.family = FontFamily::named("bold"); }},
      {"colour", [](LayoutJob& j) { j.sections[0].format.color = Color32::rgb(1, 2, 3); }},
      {"wrap width", [](LayoutJob& j) { j.wrap_width = 60; }},
      {"row limit", [](LayoutJob& j) { j.max_rows = 1; }},
      {"alignment", [](LayoutJob& j) { j.halign = Align::max; }},
      {"order", [](LayoutJob& j) { j = LayoutJob::simple(text::visual(j.text), FontId::proportional(20), WHITE, 200); }},
      {"sections", [](LayoutJob& j) { j.sections[0].byte_end = 9; }},
  };
  for (const auto& c : cases) {
    LayoutJob job = shacharis();
    c.change(job);
    const auto changed = layout(fonts, job);
    EXPECT_EQ(fonts.layouts_made(), ++made) << c.input;
    EXPECT_NE(changed, first) << c.input;
    EXPECT_EQ(layout(fonts, job), changed) << c.input << ": kept once laid out";
    EXPECT_EQ(fonts.layouts_made(), made) << c.input;
  }
  // The text floor changes what a small size is laid out at.
  fonts.set_text_floor(24);
  fonts.forget_smallest_laid_out();
  const auto floored = layout(fonts, shacharis());
  EXPECT_EQ(fonts.layouts_made(), ++made);
  EXPECT_EQ(floored->job.sections[0].format.font.size, 24);
  EXPECT_EQ(fonts.smallest_laid_out(), 24.0f);
  fonts.forget_smallest_laid_out();
  (void)layout(fonts, shacharis());
  EXPECT_EQ(fonts.smallest_laid_out(), 24.0f) << "a kept galley still counts as text laid out at its size";
  fonts.set_text_floor(0);

  fonts.set_keep_layouts(false);
  (void)layout(fonts, shacharis());
  EXPECT_EQ(fonts.layouts_made(), ++made) << "kept layouts switched off";
}

TEST(LayoutCache, KeepsWhatTheFrameBeforeUsedForgetsTheRestAndEverythingWithANewAtlas) {
  testing::HeadlessImGui imgui;
  Context ctx;
  const auto a = LayoutJob::simple("Mincha", FontId::proportional(20), WHITE);
  const auto b = LayoutJob::simple("Maariv", FontId::proportional(20), WHITE);
  // Frames until the fonts are baked: stand-in layouts are never kept.
  for (int i = 0; i < 3; ++i) imgui.frame(ctx, [&] { (void)layout(ctx.fonts(), a); });
  ASSERT_FALSE(ctx.fonts_need_rebuild());
  const auto made = ctx.fonts().layouts_made();
  imgui.frame(ctx, [&] {
    (void)layout(ctx.fonts(), a);
    (void)layout(ctx.fonts(), b);
  });
  EXPECT_EQ(ctx.fonts().layouts_made(), made + 1) << "only b is new";
  imgui.frame(ctx, [&] { (void)layout(ctx.fonts(), a); });
  imgui.frame(ctx, [&] { (void)layout(ctx.fonts(), a); });
  EXPECT_EQ(ctx.fonts().layouts_made(), made + 1);
  imgui.frame(ctx, [&] { (void)layout(ctx.fonts(), b); });
  EXPECT_EQ(ctx.fonts().layouts_made(), made + 2) << "b went when a frame passed without it";

  // Another size asked for: the next bake makes a new atlas, whose glyphs measure anew.
  imgui.frame(ctx, [&] {
    (void)layout(ctx.fonts(), b);
    (void)layout(ctx.fonts(), LayoutJob::simple("Maariv", FontId::proportional(70), WHITE));
  });
  ASSERT_TRUE(ctx.fonts_need_rebuild());
  const auto before = ctx.fonts().layouts_made();
  imgui.frame(ctx, [&] { (void)layout(ctx.fonts(), b); });
  EXPECT_EQ(ctx.fonts().layouts_made(), before + 1) << "used in the frame before, but measured with the old atlas";
}

}  // namespace
}  // namespace halvoro::ui::kit
