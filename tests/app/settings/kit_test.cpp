// The settings widget kit: numeric fields clamp on draw, rows wrap, frames and cards keep their
// minimum widths, owner text is drawn as written, and a text field's edit is in the bound string
// when the window stops drawing it (as Escape does).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/settings/harness.h"
#include "src/app/settings/kit/kit.h"

namespace halvoro::app::settings {
namespace {

using testing::SettingsHarness;

// Draws `body` in a window at the top left corner, set up in the order the kit is used here: the
// touch frame comes before Begin and carries the same title, and the style lives in an inner block
// so that it ends before End closes the window.
void window(const char* title, const std::function<void()>& body, ImVec2 size = ImVec2(600, 500)) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  kit::TouchFrame touch(title);
  ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoTitleBar);
  {
    kit::SettingsStyle style;
    body();
  }
  ImGui::End();
}

// `draw` and `holds` capture the same local of the test by reference, so `holds` sees any write
// the field makes to its bound value.
struct ClampCase {
  const char* name;
  std::function<void()> draw;  // draws the field
  std::function<bool()> holds; // the bound value after one frame
  const char* shown;           // what the field shows
};

// What a field shows and what it stores are checked apart: -5 in a range of 0 to 10 shows "0"
// while the variable stays -5. Drawing a page must not by itself change an owner's draft.
TEST(SettingsKitNumbers, FieldsShowAValueOutsideTheirRangeAtItsEndAndNeverRewriteIt) {
  std::int32_t i32 = -5;
  std::uint8_t u8 = 200;
  std::uint32_t u32 = 7;
  // The largest 64-bit value has no exact double, so a round trip through floating point would
  // alter it and the exact comparison would notice.
  std::int64_t i64 = std::numeric_limits<std::int64_t>::max();
  // NaN compares false with both ends of a range, so a plain clamp could let it through; the field
  // is expected to show the lower end, "1.50". It also differs from itself, which is why the check
  // uses isnan.
  float nan = std::numeric_limits<float>::quiet_NaN();
  double over = 99.5;
  double inside = 2.25;
  float slider_low = -1.0f;
  const ClampCase cases[] = {
      {"int below", [&] { kit::drag_number("i32", i32, 0, 10); }, [&] { return i32 == -5; }, "0"},
      {"u8 slider above", [&] { kit::slider_number<std::uint8_t>("u8", u8, 0, 100); }, [&] { return u8 == 200; }, "100"},
      {"u32 below a raised floor", [&] { kit::drag_number<std::uint32_t>("u32", u32, 10, 20); }, [&] { return u32 == 7; }, "10"},
      {"i64 far above", [&] { kit::drag_number<std::int64_t>("i64", i64, -3, 3); },
       [&] { return i64 == std::numeric_limits<std::int64_t>::max(); }, "3"},
      {"float NaN", [&] { kit::drag_number("nan", nan, 1.5f, 4.0f); }, [&] { return std::isnan(nan); }, "1.50"},
      {"double above", [&] { kit::drag_number("over", over, 0.0, 10.0); }, [&] { return over == 99.5; }, "10.00"},
      {"double inside", [&] { kit::drag_number("inside", inside, 0.0, 10.0); }, [&] { return inside == 2.25; }, "2.25"},
      {"float slider below", [&] { kit::slider_number("slider", slider_low, 0.0f, 1.0f); }, [&] { return slider_low == -1.0f; },
       "0.00"},
  };
  for (const auto& c : cases) {
    // A harness per case leaves exactly one widget in the registry, so index 0 is the field under
    // test.
    SettingsHarness h;
    h.set_draw([&] { window("numbers", c.draw); });
    h.frame();
    EXPECT_TRUE(c.holds()) << c.name;
    ASSERT_EQ(h.registry().widgets().size(), 1u) << c.name;
    EXPECT_EQ(h.registry().widgets()[0].value, c.shown) << c.name;
  }
}

TEST(SettingsKitNumbers, AFieldNotDrawnChangesNothingAndItsValueShowsInTheRegistry) {
  SettingsHarness h;
  int hidden = 500, shown = 500;
  h.set_draw([&] {
    window("numbers", [&] {
      // While the section is closed the call inside the `if` is skipped, so the field isn't drawn
      // and its 500 can't be touched.
      if (kit::collapsing_section("Closed section", false)) kit::drag_number("hidden", hidden, 0, 100);
      kit::drag_number("shown", shown, 0, 100, {.suffix = " min"});
    });
  });
  h.frame();
  EXPECT_EQ(hidden, 500);
  EXPECT_EQ(shown, 500);
  ASSERT_NE(h.find("shown"), nullptr);
  // The registry's value is the clamped number without the " min" suffix.
  EXPECT_EQ(h.find("shown")->value, "100");
  EXPECT_EQ(h.find("shown")->kind, kit::WidgetKind::drag);
  // Opening the section draws the field, which shows the end of its range and still writes nothing.
  h.click("Closed section");
  EXPECT_EQ(hidden, 500);
  EXPECT_EQ(h.find("hidden")->value, "100");
  EXPECT_EQ(h.find("Closed section")->value, "open");
}

TEST(SettingsKitLayout, WrapRowStartsANewLineAtTheRightEdgeAndRowDoesNot) {
  SettingsHarness h;
  h.set_draw([&] {
    window("rows", [&] {
      kit::IdScope wrapping("wrapping");
      kit::wrap_row([&] {
        for (int i = 0; i < 6; ++i) kit::button("Button " + std::to_string(i), {.min_size = ImVec2(150, 30)});
      });
      // Both scopes live to the end of this lambda, so the plain row is drawn with the two of them
      // open. They keep the equally named buttons of the two rows apart, and the lookups below
      // match by the tail of the path.
      kit::IdScope plain("plain");
      kit::row([&] {
        for (int i = 0; i < 6; ++i) kit::button("Button " + std::to_string(i), {.min_size = ImVec2(150, 30)});
      });
    }, ImVec2(500, 400));
  });
  h.frame();
  const auto* first = h.find("wrapping/Button 0");
  const auto* second = h.find("wrapping/Button 1");
  const auto* fourth = h.find("wrapping/Button 3");
  ASSERT_TRUE(first && second && fourth);
  EXPECT_EQ(second->rect.y0, first->rect.y0);
  EXPECT_GT(second->rect.x0, first->rect.x1);
  EXPECT_GT(fourth->rect.y0, first->rect.y1);  // three of 150 fit in 480; the fourth wraps
  EXPECT_EQ(fourth->rect.x0, first->rect.x0);
  // Six buttons of 150 need at least 900 points in a window of 500, so the last one lies past the
  // right edge. It is still recorded with its place, which is how the test can tell that the row
  // didn't wrap.
  const auto* plain_last = h.find("plain/Button 5");
  const auto* plain_first = h.find("plain/Button 0");
  ASSERT_TRUE(plain_last && plain_first);
  EXPECT_EQ(plain_last->rect.y0, plain_first->rect.y0);
}

TEST(SettingsKitBlocks, CardTitlesInUpperCaseAndMinimumWidthsInANarrowWindow) {
  SettingsHarness h;
  float card_width = 0, wide_card_width = 0;
  h.set_draw([&] {
    window("narrow", [&] {
      kit::owner_card("Board summary", [] { kit::label("body"); });
      // Reads the size of the last item, so it must directly follow the card, before anything else
      // is drawn.
      card_width = ImGui::GetItemRectSize().x;
      kit::owner_card("ALREADY UPPER", [] {});
    }, ImVec2(60, 300));
    // Placed below the narrow window, which ends at y 300, so the two don't overlap. It is opened
    // without the kit's style, and the expected width below uses the plain style's padding: with
    // ImGui's default of 8 that is 500 - 16 = 484.
    ImGui::SetNextWindowPos(ImVec2(0, 320));
    ImGui::SetNextWindowSize(ImVec2(500, 300));
    ImGui::Begin("wide", nullptr, ImGuiWindowFlags_NoTitleBar);
    kit::owner_card("Wide", [] {});
    wide_card_width = ImGui::GetItemRectSize().x;
    ImGui::End();
  });
  h.frame();
  ASSERT_NE(h.find("BOARD SUMMARY"), nullptr);
  EXPECT_NE(h.find("ALREADY UPPER"), nullptr);
  EXPECT_EQ(kit::upper_case_title("Board summary"), "BOARD SUMMARY");
  // The window is just 60 points wide, so the card has to keep its minimum and reach past the
  // window's edge.
  EXPECT_GE(card_width, 120.0f);
  // The body band starts 1 + 11 points inside the card, below the title band.
  const auto* title = h.find("BOARD SUMMARY");
  // The id path keeps the title as it was passed, while the title's label is in upper case; hence
  // the two spellings in these lookups.
  const auto* body = h.find("Board summary/body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->rect.x0, title->rect.x0);
  EXPECT_GT(body->rect.y0, title->rect.y1 + 11);
  // In a wide window a card spans the available width.
  const float available = 500 - 2 * ImGui::GetStyle().WindowPadding.x;
  EXPECT_NEAR(wide_card_width, available, 1.0f);
}

TEST(SettingsKitText, OwnerTextIsDrawnAsWrittenAndButtonsTakeAFixedId) {
  SettingsHarness h;
  int clicks = 0;
  // Holds what ImGui treats specially: "%" in format strings, "##" that hides the rest of a label,
  // and "###" that restarts the id. Passed straight through as an ImGui label it would show as
  // "100% ".
  const std::string owner = "100% ##not an id###x";
  h.set_draw([&] {
    window("text", [&] {
      kit::label(owner);
      // A fixed id keeps the button's identity independent of what the owner writes, and lets the
      // test find it by that id.
      if (kit::button(owner, {}, {.id = "owner_button"})) ++clicks;
    });
  });
  h.frame();
  const auto* button = h.find("owner_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->label, owner);
  // The face is as wide as the whole text, "##" and all.
  EXPECT_GT(button->rect.width(), ImGui::CalcTextSize(owner.c_str(), nullptr, false).x);
  h.click("owner_button");
  EXPECT_EQ(clicks, 1);
}

TEST(SettingsKitText, DisabledButtonsIgnoreClicks) {
  SettingsHarness h;
  int clicks = 0;
  h.set_draw([&] { window("buttons", [&] { if (kit::primary_button("GO", ImVec2(150, 36), false)) ++clicks; }); });
  h.frame();
  ASSERT_NE(h.find("GO"), nullptr);
  EXPECT_FALSE(h.find("GO")->enabled);
  EXPECT_GE(h.find("GO")->rect.width(), 150);
  // The harness checks that a widget is visible, not that it is enabled, so a real hover, press
  // and release reach the button and the kit itself has to ignore them.
  h.click("GO");
  EXPECT_EQ(clicks, 0);
}

TEST(SettingsKitText, AnEditIsInTheStringWhenTheFieldStopsBeingDrawn) {
  SettingsHarness h;
  std::string name = "Shul";
  std::optional<std::string> note;
  bool open = true;
  h.set_draw([&] {
    if (!open) return;
    window("fields", [&] {
      kit::text_field("name", name, {.hint = "Name"});
      kit::optional_text_field("note", note, {.hint = "Note"});
    });
  });
  // No frame has been drawn yet; click draws one first. It presses the middle of the field, right
  // of the short text, so the caret lands at the end and " Beth" is appended.
  h.click("name");
  h.type(" Beth");
  h.frame();
  EXPECT_EQ(name, "Shul Beth");
  open = false;  // the window closes while the field is being edited
  // With the field undrawn ImGui lets go of it. The text must already be in `name` by then, since
  // no later call could copy it out of ImGui's own edit buffer.
  h.frames(2);
  EXPECT_EQ(name, "Shul Beth");
  open = true;
  // The frames drawn while closed left the registry empty, so one frame is needed before click can
  // find "note".
  h.frame();
  h.click("note");
  h.type("x");
  h.frame();
  EXPECT_EQ(note, "x");
  h.press_key(ImGuiKey_Backspace);
  h.frame();
  EXPECT_EQ(note, std::nullopt);  // empty is stored as absent
}

TEST(SettingsKitScroll, ContentSizedAreaFollowsItsContentAndDragScrolls) {
  SettingsHarness h;
  int rows = 3;
  h.set_draw([&] {
    window("scroll", [&] {
      kit::scroll_area("small", {.max_height = 300, .shrink_to_content = true}, [&] {
        for (int i = 0; i < rows; ++i) kit::label("row " + std::to_string(i));
      });
      kit::label("after small");
      kit::scroll_area("dragged", {.max_height = 100}, [&] {
        for (int i = 0; i < 40; ++i) kit::label("line " + std::to_string(i));
      });
    });
  });
  // ImGui knows the size of a window's content from the frame before, so an area that follows its
  // content needs a second frame to settle. The same holds after `rows` changes.
  h.frames(2);
  const float small_bottom = h.find("after small")->rect.y0;
  EXPECT_LT(small_bottom, 150);  // three rows, not 300 points
  rows = 60;
  h.frames(2);
  EXPECT_GT(h.find("after small")->rect.y0, 300);  // capped at 300 plus spacing
  // Copied as a number, because the drag draws new frames and with them new records.
  const float line0 = h.find("dragged/line 0")->rect.y0;
  const auto* line3 = h.find("dragged/line 3");
  ASSERT_NE(line3, nullptr);
  // Both points are worked out before the drag's first frame, so the record isn't read after it is
  // replaced. The pointer moves up 40 points in four steps of 10, beside the text; the check asks
  // for more than 20 points of scrolling and not the full 40.
  h.drag(ImVec2(line3->rect.x1 + 100, line3->rect.center_y()), ImVec2(line3->rect.x1 + 100, line3->rect.center_y() - 40));
  EXPECT_LT(h.find("dragged/line 0")->rect.y0, line0 - 20);
}

}  // namespace
}  // namespace halvoro::app::settings

namespace halvoro::app::settings {
namespace {

TEST(SettingsKitFields, ComboOptionsOfAnyTextCheckBoxAndMultilineHint) {
  testing::SettingsHarness h;
  std::size_t selected = 0;
  bool on = false;
  std::string notes;
  const std::string_view options[] = {"Plain", "100% ##two", "Third"};
  h.set_draw([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 500));
    ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoTitleBar);
    {
      kit::SettingsStyle style;
      kit::combo("choice", selected, options);
      kit::check_box("Show it", on);
      kit::multiline_text("notes", notes, {.hint = "One line per name"});
    }
    ImGui::End();
  });
  h.frame();
  ASSERT_NE(h.find("choice"), nullptr);
  EXPECT_EQ(h.find("choice")->value, "Plain");
  // A copy, since the click that opens the list redraws the registry.
  const auto face = h.find("choice")->rect;
  // Open the list, then pick the second option, which lies one row below the first.
  h.click("choice");
  const float row = ImGui::GetTextLineHeightWithSpacing();
  // The list opens right below the face. From its top the point skips the padding and the first
  // row, then goes half a row into the second: with ImGui's default font and spacing, 8 + 17 + 8.5
  // = 33.5 points below the face.
  h.click_at(ImVec2(face.x0 + 20, face.y1 + ImGui::GetStyle().WindowPadding.y + row + row / 2));
  EXPECT_EQ(selected, 1u);
  // The choice is made in the release frame, and another frame lets the face show the new option.
  h.frame();
  EXPECT_EQ(h.find("choice")->value, "100% ##two");

  h.click("Show it");
  EXPECT_TRUE(on);
  EXPECT_EQ(h.find("Show it")->value, "true");
  // A multiline field without text is recorded with its hint as the label.
  EXPECT_EQ(h.find("notes")->label, "One line per name");
  h.click("notes");
  h.type("Reb Moshe");
  h.frame();
  EXPECT_EQ(notes, "Reb Moshe");
}

}  // namespace
}  // namespace halvoro::app::settings
