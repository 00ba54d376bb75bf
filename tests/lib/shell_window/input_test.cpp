// Injected SDL events reach ImGui and the frame's event list.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "lib/shell/shell_test_support.h"

namespace {

using shell::Key;
using shell::PointerButton;
using shell::PointerButtonEvent;

TEST(Input, InjectedClickPressesAnImGuiButton) {
  std::optional<ImVec2> button_centre;
  std::optional<std::uint64_t> clicked_in;
  std::vector<std::pair<std::uint64_t, PointerButtonEvent>> buttons;
  bool injected = false;

  auto options = shell_test::window_options();
  options.before_frame = [&](shell::Context&) {
    if (button_centre && !injected) {
      injected = shell::inject::click({button_centre->x, button_centre->y});
    }
  };
  shell_test::run_app(options, [&](shell::Context& ctx) {
    for (const auto& event : ctx.events()) {
      if (const auto* b = std::get_if<PointerButtonEvent>(&event)) buttons.emplace_back(ctx.frame_index(), *b);
    }
    ImGui::SetNextWindowPos(ImVec2(100, 80));
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize);
    if (ImGui::Button("Press me", ImVec2(120, 40))) clicked_in = ctx.frame_index();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::End();
    if (ctx.frame_index() >= 2) button_centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    if (clicked_in && ctx.frame_index() > *clicked_in) ctx.request_close();
    ctx.request_repaint();
  });

  ASSERT_TRUE(injected);
  ASSERT_TRUE(clicked_in.has_value()) << "the button never saw the click";
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(buttons[0].second.pressed);
  EXPECT_FALSE(buttons[1].second.pressed);
  EXPECT_EQ(buttons[0].second.button, PointerButton::primary);
  EXPECT_EQ(buttons[1].first, buttons[0].first + 1) << "a press and its release land in consecutive frames";
  EXPECT_EQ(*clicked_in, buttons[1].first);
  EXPECT_FLOAT_EQ(buttons[0].second.pos.x, button_centre->x);
}

TEST(Input, InjectedKeysAndTextReachTheEventsAndATextField) {
  char buffer[128] = "";
  bool injected = false;
  bool page_up_seen = false;
  bool ctrl_comma_seen = false;
  bool copy_seen = false;
  std::string text_events;
  shell::Modifiers modifiers_after;

  auto options = shell_test::window_options();
  options.before_frame = [&](shell::Context& ctx) {
    if (ctx.frame_index() == 3 && !injected) {
      injected = shell::inject::text("שלום, abc") && shell::inject::key_tap(Key::page_up) &&
                 shell::inject::key_tap(Key::comma, {.ctrl = true}) && shell::inject::key_tap(Key::c, {.ctrl = true});
    }
  };
  shell_test::run_app(options, [&](shell::Context& ctx) {
    for (const auto& event : ctx.events()) {
      if (const auto* t = std::get_if<shell::TextEvent>(&event)) text_events += t->text;
      if (const auto* k = std::get_if<shell::KeyEvent>(&event); k && k->pressed) {
        if (k->key == Key::comma && k->modifiers.ctrl) ctrl_comma_seen = true;
      }
      if (std::holds_alternative<shell::CopyEvent>(event)) copy_seen = true;
    }
    if (ctx.key_pressed(Key::page_up)) page_up_seen = true;
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::Begin("Form");
    if (ctx.frame_index() < 3) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("field", buffer, sizeof buffer);
    ImGui::End();
    modifiers_after = ctx.modifiers();
    if (ctx.frame_index() > 12) ctx.request_close();
    ctx.request_repaint();
  });

  ASSERT_TRUE(injected);
  EXPECT_EQ(text_events, "שלום, abc");
  EXPECT_STREQ(buffer, "שלום, abc");
  EXPECT_TRUE(page_up_seen);
  EXPECT_TRUE(ctrl_comma_seen);
  EXPECT_TRUE(copy_seen);
  EXPECT_EQ(modifiers_after, shell::Modifiers{}) << "released modifier keys stay released";
}

TEST(Input, LongTextIsSplitOnCharacterBoundaries) {
  // 40 two-byte letters: more than one SDL text event can hold.
  std::string hebrew;
  for (int i = 0; i < 40; ++i) hebrew += "א";
  std::string received;
  bool injected = false;
  auto options = shell_test::window_options();
  options.before_frame = [&](shell::Context& ctx) {
    if (ctx.frame_index() == 1 && !injected) injected = shell::inject::text(hebrew);
  };
  shell_test::run_app(options, [&](shell::Context& ctx) {
    for (const auto& event : ctx.events()) {
      if (const auto* t = std::get_if<shell::TextEvent>(&event)) received += t->text;
    }
    if (ctx.frame_index() > 4) ctx.request_close();
    ctx.request_repaint();
  });
  ASSERT_TRUE(injected);
  EXPECT_EQ(received, hebrew);
}

}  // namespace
