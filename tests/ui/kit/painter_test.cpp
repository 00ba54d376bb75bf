/*
 * Follows colours and shapes from painter calls to ImGui vertices. Colours are kept premultiplied
 * and turned straight only on output. Painter calls are recorded with a clip in the context's
 * first layer, which can be read without ImGui, while the last test runs a whole frame and reads
 * the draw list it produced.
 */
#include "src/ui/kit/painter.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "src/ui/kit/ui.h"
#include "ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

// Percent scales all four channels and rounds to nearest: 20 percent of (250, 247, 239, 255) is
// 50, 49.4, 47.8 and 51, kept as (50, 49, 48, 51). Going straight divides by alpha again, so 50 ×
// 255 / 51 gives back 250, or 0xFA.
TEST(Color, PercentAndStraightAlpha) {
  struct Case {
    Color32 in;
    float percent;
    Color32 out;
  };
  const std::vector<Case> cases = {
      {Color32::rgb(250, 247, 239), 20, {50, 49, 48, 51}},
      {Color32::rgb(250, 247, 239), 65, {163, 161, 155, 166}},
      {Color32::rgb(255, 255, 255), 100, Color32::rgb(255, 255, 255)},
      {Color32::rgb(255, 255, 255), 150, Color32::rgb(255, 255, 255)},  // capped
      {Color32::rgb(10, 20, 30), 0, TRANSPARENT},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.at_percent(c.percent), c.out) << c.percent;

  // Premultiplied to straight 0xAABBGGRR, only when painted.
  EXPECT_EQ(Color32(50, 49, 48, 51).to_straight_abgr(), 0x33F0F5FAu);
  EXPECT_EQ(Color32::white_alpha(128).to_straight_abgr(), 0x80FFFFFFu);
  EXPECT_EQ(Color32::rgb(1, 2, 3).to_straight_abgr(), 0xFF030201u);
  // Zero alpha must give zero and not reach a division by it.
  EXPECT_EQ(TRANSPARENT.to_straight_abgr(), 0u);
  // The other way round: 200 × 128 / 255 is 100.4, stored as 100.
  EXPECT_EQ(Color32::from_rgba_unmultiplied(200, 100, 0, 128), (Color32{100, 50, 0, 128}));
}

TEST(Painter, RecordsCallsInOrderWithTheirClip) {
  Context ctx;
  ctx.fonts().use_fixed_advance(0.5f);
  ctx.begin_frame();
  central_panel(ctx, Frame{}, [&](Ui& ui) {
    Ui cell = ui.child({{10, 10}, {110, 60}}, std::nullopt, Rect{{10, 10}, {110, 60}});
    Painter p = cell.painter();
    p.rect({{10, 10}, {50, 50}}, 4, Color32::rgb(1, 1, 1), {2, WHITE});
    p.circle_filled({30, 30}, 5, WHITE);
    // Starts outside the clip and is still recorded whole, since recording does not cut the
    // geometry.
    p.line({0, 0}, {100, 100}, {1, WHITE});
    p.convex_polygon({{0, 0}, {10, 0}, {5, 5}}, WHITE, {});
    // The texture handle is a mere number: the call is recorded here and nothing is rendered from
    // it.
    p.image({reinterpret_cast<void*>(7), {64, 32}}, {{10, 10}, {74, 42}}, {{0, 0}, {1, 1}}, Color32::white_alpha(100));
    // Four characters of 5 make a box of 20 × 10, centred on (60, 35).
    const Rect t = p.text({60, 35}, CENTER_CENTER, "abcd", FontId::proportional(10), WHITE);
    EXPECT_EQ(t, (Rect{{50, 30}, {70, 40}}));
    p.galley({0, 0}, cell.layout_text(LayoutJob::simple("", FontId::proportional(10), WHITE)));  // empty: nothing
    p.with_clip_rect({{500, 500}, {600, 600}}).rect_filled({{0, 0}, {1, 1}}, 0, WHITE);       // clipped away
  });
  const auto& shapes = ctx.layers()[0].shapes;
  // Stops the test before the fixed indexes below could read past the end.
  ASSERT_EQ(shapes.size(), 7u);  // the panel's fill and six calls
  EXPECT_TRUE(std::holds_alternative<RectShape>(shapes[1].shape));
  EXPECT_TRUE(std::holds_alternative<CircleShape>(shapes[2].shape));
  EXPECT_TRUE(std::holds_alternative<LineShape>(shapes[3].shape));
  EXPECT_TRUE(std::holds_alternative<PolygonShape>(shapes[4].shape));
  EXPECT_EQ(std::get<ImageShape>(shapes[5].shape).tint, Color32::white_alpha(100));
  EXPECT_EQ(std::get<TextShape>(shapes[6].shape).galley->text(), "abcd");
  // Starts at 1 to skip the panel's own fill, which is not painted through the cell.
  for (std::size_t i = 1; i < shapes.size(); ++i) EXPECT_EQ(shapes[i].clip, (Rect{{10, 10}, {110, 60}})) << i;
}

TEST(Painter, EmitsIntoTheBackgroundDrawListWithStraightColours) {
  testing::HeadlessImGui imgui({400, 300});
  Context ctx;
  ctx.fonts().set_definitions(FontDefinitions::toolkit_default());
  // Premultiplied: red equals alpha, so the straight colour is full red at alpha 128.
  const Color32 half_red{128, 0, 0, 128};
  ImDrawData* data = imgui.frame(ctx, [&] {
    central_panel(ctx, Frame{{}, {}, half_red}, [&](Ui& ui) {
      Ui cell = ui.child({{20, 20}, {120, 70}}, std::nullopt, Rect{{20, 20}, {120, 70}});
      cell.painter().galley({20, 20}, cell.layout_text(LayoutJob::simple("AB C", FontId::proportional(14), WHITE)));
    });
  });
  // The draw data belongs to ImGui and is read here before another frame starts.
  ASSERT_EQ(data->CmdListsCount, 1);
  const ImDrawList* list = data->CmdLists[0];
  // The space in "AB C" draws nothing, so three glyphs count, 16 vertices in all at the least.
  ASSERT_GE(list->VtxBuffer.Size, 4 + 3 * 4);  // the fill, then four corners per drawn glyph
  EXPECT_EQ(list->VtxBuffer[0].col, 0x800000FFu);  // straight (255, 0, 0, 128)
  bool clipped_to_cell = false;
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    // ClipRect holds left, top, right and bottom, not a width and height. Whole numbers compare
    // exactly as floats.
    if (cmd.ClipRect.x == 20 && cmd.ClipRect.y == 20 && cmd.ClipRect.z == 120 && cmd.ClipRect.w == 70) clipped_to_cell = true;
  }
  EXPECT_TRUE(clipped_to_cell);
  // The text is painted last, so the final vertex is a glyph's, and opaque white comes through
  // unchanged.
  EXPECT_EQ(list->VtxBuffer.back().col, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace halvoro::ui::kit
