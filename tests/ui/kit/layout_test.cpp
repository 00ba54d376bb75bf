/*
 * Checks the rectangles that strips, frames, layouts, floating areas and scroll areas work out,
 * against numbers that can be done by hand. Most tests need no ImGui context: they set up a
 * Context, call begin_frame, lay out inside central_panel, and read the recorded shapes from
 * ctx.layers() once the panel has returned. Style, font advance and screen size are set before
 * begin_frame. The wheel and drag test alone runs real ImGui frames, because it feeds mouse input
 * through ImGuiIO.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/ui/kit/ui.h"
#include "ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

// The board's spacing (8 across, 5 down) and a font whose characters are all half the size wide.
void board_setup(Context& ctx) {
  // The two spacings differ on purpose, so a test that mixes up the axes gets a wrong position.
  Style style;
  style.item_spacing = {8, 5};
  ctx.set_style(style);
  // With a fixed advance text widths need no baked atlas: four characters at size 10 are 4 × 5 =
  // 20 wide.
  ctx.fonts().use_fixed_advance(0.5f);
}

struct StripCase {
  const char* name;
  // Both are lengths along the strip; the gap comes between cells only, so n cells take n - 1
  // gaps.
  float whole, gap;
  std::vector<Size> sizes;
  std::vector<float> lengths;
};

TEST(Strip, SizesCellsExactRelativeAndRemainder) {
  const std::vector<StripCase> cases = {
      // The board's main row: quarters of the whole width, the middle takes the rest less two gaps.
      {"quarters", 1000, 8, {Size::relative(0.25), Size::remainder(), Size::relative(0.25)}, {250, 484, 250}},
      {"exact and remainder", 100, 5, {Size::exact(30), Size::remainder()}, {30, 65}},
      {"remainder shared", 110, 5, {Size::remainder(), Size::exact(10), Size::remainder()}, {45, 10, 45}},
      {"remainder never negative", 50, 5, {Size::exact(40), Size::exact(30), Size::remainder()}, {40, 30, 0}},
      {"relative limited to its range", 1000, 8, {Size::relative(0.5).at_most(300), Size::relative(0.01).at_least(40)}, {300, 40}},
      {"relative of the whole length, not of what gaps leave", 100, 10, {Size::relative(0.5), Size::relative(0.5)}, {50, 50}},
      {"one cell", 77, 8, {Size::remainder()}, {77}},
      {"nothing", 77, 8, {}, {}},
  };
  // Exact and relative cells are taken first, then the gaps, and what is left is split evenly
  // between the remainders. For "remainder shared" that is 110 - 10 - 2 × 5 = 90, so 45 each. When
  // nothing is left the remainder is 0, as in 50 - 40 - 30 - 10.
  for (const auto& c : cases) {
    const std::vector<float> got = strip_lengths(c.whole, c.gap, c.sizes);
    // Must stop the test on a mismatch, since the loop below indexes the expected lengths with the
    // count of the result.
    ASSERT_EQ(got.size(), c.lengths.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.lengths[i]) << c.name << " cell " << i;
  }
}

TEST(Strip, PlacesCellsInOrderWithGaps) {
  const std::vector<Size> sizes = {Size::exact(20), Size::remainder(), Size::exact(10)};
  // The height of 100 less 30 of exact cells and two gaps of 5 leaves 60, so the middle cell runs
  // from 125 to 185.
  const auto down = strip_cells({{10, 100}, {210, 200}}, Axis::vertical, 5, sizes);
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down[0], (Rect{{10, 100}, {210, 120}}));
  EXPECT_EQ(down[1], (Rect{{10, 125}, {210, 185}}));
  EXPECT_EQ(down[2], (Rect{{10, 190}, {210, 200}}));
  // The same sizes across with a gap of 8 leave 100 - 30 - 16 = 54 for the middle cell, from 28 to
  // 82.
  const auto across = strip_cells({{0, 0}, {100, 50}}, Axis::horizontal, 8, sizes);
  EXPECT_EQ(across[1], (Rect{{28, 0}, {82, 50}}));
  EXPECT_EQ(across[2], (Rect{{90, 0}, {100, 50}}));
}

TEST(Strip, CellsClipWhatTheyDrawAndUseTheStyleSpacing) {
  Context ctx;
  board_setup(ctx);
  ctx.begin_frame();
  central_panel(ctx, Frame{}, [&](Ui& ui) {
    // No gap is passed here: it comes from item_spacing for the strip's axis, so the second row
    // starts at 100 + 5.
    auto rows = strip(ui, Axis::vertical, {Size::exact(100), Size::remainder()});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].max_rect(), (Rect{{0, 0}, {1280, 100}}));
    EXPECT_EQ(rows[1].max_rect(), (Rect{{0, 105}, {1280, 720}}));
    // A quarter of 1280 is 320, and the horizontal spacing of 8 puts the next column at 328.
    auto cols = strip(rows[0], Axis::horizontal, {Size::relative(0.25), Size::remainder()});
    EXPECT_EQ(cols[1].max_rect(), (Rect{{328, 0}, {1280, 100}}));
    // Far larger than the cell on every side, so only the recorded clip can keep it inside. It is
    // painted last, which is why the check below takes the back of the list.
    cols[0].painter().rect_filled({{-50, -50}, {2000, 2000}}, 0, WHITE);
  });
  const auto& shapes = ctx.layers()[0].shapes;
  ASSERT_FALSE(shapes.empty());
  EXPECT_EQ(shapes.back().clip, (Rect{{0, 0}, {320, 100}}));
}

// Going inwards the order is outer margin, stroke, inner margin. The painted box includes the
// stroke but not the outer margin, so the card's edge is at 3 and its content at 3 + 1.25 = 4.25.
TEST(Frame, BoxIsContentPlusInnerMarginStrokeAndOuterMargin) {
  struct Case {
    const char* name;
    Frame frame;
    Rect area;
    Rect content, painted;
  };
  const Stroke thin{1.25f, WHITE};
  const std::vector<Case> cases = {
      {"panel margin", Frame{Margin::same(4)}, {{0, 0}, {100, 50}}, {{4, 4}, {96, 46}}, {{0, 0}, {100, 50}}},
      {"card: outer 3, stroke 1.25", Frame{{}, Margin::same(3), WHITE, thin, 10}, {{0, 0}, {100, 50}},
       {{4.25f, 4.25f}, {95.75f, 45.75f}}, {{3, 3}, {97, 47}}},
      {"uneven margins", Frame{{8, 8, 3, 3}, {1, 2, 3, 4}}, {{10, 10}, {110, 60}}, {{19, 16}, {100, 53}}, {{11, 13}, {108, 56}}},
  };
  for (const auto& c : cases) {
    // Margins are given as left, right, top, bottom. In the uneven case the left edge is 10 + 1 +
    // 8 = 19 and the top is 10 + 3 + 3 = 16.
    EXPECT_EQ(c.frame.content_rect(c.area), c.content) << c.name;
    // Works back outwards from the content: 19 less the inner 8 gives 11 for the uneven case's
    // left edge.
    EXPECT_EQ(c.frame.paint_rect(c.content), c.painted) << c.name;
  }
}

TEST(Frame, WholePointMarginsRoundHalvesAwayFromZero) {
  struct Case {
    float v;
    int want;
  };
  // 4.5 is the telling value, as rounding halves to even would give 4. Results are held to the
  // range -128 to 127, and NAN becomes 0.
  for (const auto& c : std::vector<Case>{{4.5f, 5}, {5.5f, 6}, {6.0f, 6}, {-2.5f, -3}, {127.4f, 127}, {300, 127}, {-300, -128}, {NAN, 0}}) {
    EXPECT_EQ(whole_points(c.v), c.want) << c.v;
  }
}

TEST(Frame, FramesItsContentAndPaintsBehindIt) {
  Context ctx;
  board_setup(ctx);
  ctx.begin_frame();
  Rect box, inner_cell;
  central_panel(ctx, Frame{}, [&](Ui& ui) {
    auto cells = strip(ui, Axis::horizontal, {Size::exact(200), Size::remainder()});
    // The returned box counts the outer margin, so it equals the whole cell even though the fill
    // is painted 3 further in.
    box = Frame{Margin::same(0), Margin::same(3), Color32::rgb(1, 2, 3), {2, WHITE}}.show(cells[0], [&](Ui& body) {
      auto inner = strip(body, Axis::vertical, {Size::exact(34), Size::remainder()});
      inner_cell = inner[0].max_rect();
      // Painted while the frame is still open, so its place after the frame's own rectangle shows
      // that the frame goes behind content it has not yet measured.
      inner[1].painter().rect_filled(inner[1].max_rect(), 0, WHITE);
    });
  });
  // A strip fills its area, so the frame fills the cell.
  EXPECT_EQ(box, (Rect{{0, 0}, {200, 720}}));
  // The outer margin of 3 and the stroke of 2 put the content at 5, and the exact cell of 34 ends
  // at 39.
  EXPECT_EQ(inner_cell, (Rect{{5, 5}, {195, 39}}));
  const auto& shapes = ctx.layers()[0].shapes;
  // Panel fill, the frame (placed before its content), the content.
  ASSERT_EQ(shapes.size(), 3u);
  const auto& frame_rect = std::get<RectShape>(shapes[1].shape);
  EXPECT_EQ(frame_rect.rect, (Rect{{3, 3}, {197, 717}}));
  EXPECT_EQ(frame_rect.fill, Color32::rgb(1, 2, 3));
  EXPECT_EQ(std::get<RectShape>(shapes[2].shape).fill, WHITE);
}

TEST(Layout, PlacesItemsWithSpacingAndAlignment) {
  Context ctx;
  board_setup(ctx);
  ctx.begin_frame();
  central_panel(ctx, Frame{}, [&](Ui& ui) {
    // Align::max in a downward layout pushes items to the right edge, while the vertical spacing
    // of 5 puts the second at 10 + 5 = 15.
    Ui col = ui.child({{0, 0}, {100, 100}}, Layout::top_down(Align::max));
    EXPECT_EQ(col.allocate_space({20, 10}), (Rect{{80, 0}, {100, 10}}));
    EXPECT_EQ(col.allocate_space({30, 10}), (Rect{{70, 15}, {100, 25}}));
    Ui row = ui.child({{0, 0}, {100, 20}}, Layout::left_to_right(Align::center));
    EXPECT_EQ(row.allocate_space({10, 10}), (Rect{{0, 5}, {10, 15}}));
    // Starts at 10 + 8 = 18 and is centred in the row's height of 20: (20 - 4) / 2 = 8.
    EXPECT_EQ(row.allocate_space({10, 4}), (Rect{{18, 8}, {28, 12}}));
    Ui centred = ui.child({{0, 0}, {100, 40}}, Layout::centered_and_justified(Direction::left_to_right));
    const Rect label = centred.label("abcd", FontId::proportional(10), WHITE);
    // A justified label reports the whole area it was given, not the extent of its text; the
    // text's own position is checked from the shapes.
    EXPECT_EQ(label, (Rect{{0, 0}, {100, 40}}));
    // Only the cross axis is stretched: the width grows from 10 to 100 and the height stays 10.
    Ui stretched = ui.child({{0, 0}, {100, 40}}, Layout::top_down(Align::center).with_cross_justify(true));
    EXPECT_EQ(stretched.allocate_space({10, 10}), (Rect{{0, 0}, {100, 10}}));
    // Too large for the area: centred content overflows both sides evenly.
    Ui low = ui.child({{0, 100}, {100, 123.5f}}, Layout::centered_and_justified(Direction::left_to_right));
    EXPECT_EQ(low.label("abcdefghijklmnopqrstuvwxyz", FontId::proportional(24), WHITE), (Rect{{0, 100}, {100, 123.5f}}));
    const auto& overflowing = std::get<TextShape>(ctx.layers()[0].shapes.back().shape);
    // 26 characters of 12 are 312 wide, so the text starts at 50 - 156 = -106, left of the area.
    EXPECT_FLOAT_EQ(overflowing.pos.x, 50 - 26 * 12 / 2.0f);
    // Half the line height of 24 is added to reach the text's middle, which must match the cell's:
    // 100 + 23.5 / 2.
    EXPECT_FLOAT_EQ(overflowing.pos.y + 12, 111.75f);
    Ui demanding = ui.child({{0, 0}, {10, 10}});
    // A minimum size wins over the area given, growing right and down from the top left corner.
    demanding.set_min_size({50, 60});
    EXPECT_EQ(demanding.min_rect(), (Rect{{0, 0}, {50, 60}}));
  });
  // The centred label's galley (4 × 5 wide, 10 high) sits in the middle of its 100 × 40 box.
  const auto& shapes = ctx.layers()[0].shapes;
  // The two labels are the last shapes painted, as allocate_space paints nothing, so the first of
  // them is second from the end.
  const auto& text = std::get<TextShape>(shapes[shapes.size() - 2].shape);
  EXPECT_EQ(text.pos, (Vec2{40, 15}));
}

TEST(FloatingArea, AnchorsToTheScreenAboveThePanel) {
  Context ctx;
  board_setup(ctx);
  ctx.set_screen_size({1000, 600});
  ctx.begin_frame();
  Rect placed;
  central_panel(ctx, Frame{{}, {}, BLACK}, [&](Ui&) {
    // Opened inside the panel's callback but recorded in a layer of its own. Centred on a screen
    // 1000 wide, a box of 200 starts at 400, and the offset moves it 18 down.
    placed = floating_area(ctx, "countdown", CENTER_TOP, {0, 18}, [](Ui& ui) {
      ui.painter().rect_filled(ui.allocate_space({200, 40}), 0, WHITE);
    });
  });
  EXPECT_EQ(placed, (Rect{{400, 18}, {600, 58}}));
  ASSERT_EQ(ctx.layers().size(), 2u);
  EXPECT_EQ(std::get<RectShape>(ctx.layers()[1].shapes[0].shape).rect, placed);
  const Rect banner = floating_area(ctx, "banner", LEFT_TOP, {10, 10}, [](Ui& ui) { ui.allocate_space({50, 20}); });
  EXPECT_EQ(banner, (Rect{{10, 10}, {60, 30}}));
  // Anchored by its own bottom right corner, so the negative offset moves it inwards: 1000 - 5 -
  // 50 = 945 and 600 - 5 - 20 = 575.
  EXPECT_EQ(floating_area(ctx, "corner", RIGHT_BOTTOM, {-5, -5}, [](Ui& ui) { ui.allocate_space({50, 20}); }),
            (Rect{{945, 575}, {995, 595}}));
}

TEST(ScrollArea, OffsetIsSetBeforeAndReadAfter) {
  struct Case {
    const char* name;
    float content_height, offset_in;
    float offset_out, max_offset;
  };
  // The largest offset is the content height less the view's 100, and 0 when the content fits: 300
  // - 100 = 200.
  const std::vector<Case> cases = {
      {"fits", 50, 0, 0, 0},
      {"overflows", 300, 20, 20, 200},
      {"negative offset goes to the top", 300, -5, 0, 200},
      {"offset past the end is limited", 300, 500, 200, 200},
  };
  for (const auto& c : cases) {
    // A new Context for each case, so no content height is carried over from the case before.
    Context ctx;
    board_setup(ctx);
    ctx.begin_frame();
    ScrollOutput out;
    Rect first_item;
    central_panel(ctx, Frame{}, [&](Ui& ui) {
      Ui cell = ui.child({{0, 0}, {200, 100}}, std::nullopt, Rect{{0, 0}, {200, 100}});
      out = vertical_scroll_area(cell, c.name, c.offset_in, [&](Ui& body) {
        first_item = body.allocate_space({200, c.content_height});
      });
    });
    EXPECT_FLOAT_EQ(out.offset, c.offset_out) << c.name;
    EXPECT_FLOAT_EQ(out.max_offset, c.max_offset) << c.name;
    EXPECT_EQ(out.inner_rect, (Rect{{0, 0}, {200, 100}})) << c.name;
    // Content is drawn at the offset that was set (limited to what is known of the content).
    EXPECT_FLOAT_EQ(first_item.top(), -std::max(c.offset_in, 0.0f)) << c.name;
  }
}

// An area of 10 × 10 is raised to 64 on both axes, even with no content.
TEST(ScrollArea, IsAtLeastItsSmallestSize) {
  Context ctx;
  ctx.begin_frame();
  central_panel(ctx, Frame{}, [&](Ui& ui) {
    Ui tiny = ui.child({{0, 0}, {10, 10}});
    EXPECT_EQ(vertical_scroll_area(tiny, "tiny", 0, [](Ui&) {}).inner_rect, (Rect{{0, 0}, {64, 64}}));
  });
}

TEST(ScrollArea, WheelAndDragMoveTheOffsetThatWasSet) {
  testing::HeadlessImGui imgui({400, 300});
  Context ctx;
  board_setup(ctx);
  // Input is written before the frame because NewFrame reads it. The offset passed in stays 40 on
  // every run, so each result is 40 plus what that frame's input moved.
  const auto run = [&](Vec2 mouse, float wheel, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(mouse.x, mouse.y);
    io.MouseWheel = wheel;
    io.MouseDown[0] = down;
    ScrollOutput out;
    imgui.frame(ctx, [&] {
      central_panel(ctx, Frame{}, [&](Ui& ui) {
        Ui cell = ui.child({{0, 0}, {200, 100}}, std::nullopt, Rect{{0, 0}, {200, 100}});
        out = vertical_scroll_area(cell, "panel", 40, [](Ui& body) { body.allocate_space({200, 500}); });
      });
    });
    return out.offset;
  };
  EXPECT_FLOAT_EQ(run({50, 50}, 0, false), 40);
  EXPECT_FLOAT_EQ(run({50, 50}, -1, false), 90);   // one notch down
  EXPECT_FLOAT_EQ(run({300, 50}, -1, false), 40);  // not over the area
  // The press needs a frame of its own: the drag is measured from the mouse position of the frame
  // before, here 50 to 30.
  run({50, 50}, 0, true);                          // press inside
  EXPECT_FLOAT_EQ(run({50, 30}, 0, true), 60);     // drag up by 20
}

}  // namespace
}  // namespace halvoro::ui::kit
