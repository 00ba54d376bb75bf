// Only what changed is drawn again: the damage of a frame is the places of the commands that
// differ from the frame on screen, and a frame drawn in pieces looks exactly like one drawn whole.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "lib/shell/damage.h"
#include "lib/shell/shell.h"
#include "lib/shell/shell_test_support.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace {

using shell::DamageRect;
using shell::FrameSummary;
using shell::Piece;

// One command of the given state and pieces.
FrameSummary one_command(std::uint64_t state, std::vector<Piece> pieces) {
  FrameSummary f;
  f.commands.push_back({state, 0, pieces.size()});
  f.pieces = std::move(pieces);
  return f;
}

TEST(Damage, OnlyThePiecesThatChangedThenAndNow) {
  const DamageRect screen{0, 0, 1000, 1000};
  const Piece background{1, {0, 0, 1000, 1000}}, label{2, {10, 10, 20, 20}}, moved{3, {15, 10, 25, 20}},
      video{4, {500, 500, 600, 600}}, other_video{5, {500, 500, 600, 600}}, extra{6, {700, 10, 710, 20}};
  const FrameSummary shown = one_command(7, {background, label, video});
  const struct {
    const char* what;
    FrameSummary drawn;
    std::optional<std::vector<DamageRect>> damage;
  } cases[] = {
      {"nothing changed", shown, std::vector<DamageRect>{}},
      {"one piece changed in place", one_command(7, {background, label, other_video}),
       std::vector<DamageRect>{{498, 498, 602, 602}}},
      {"one moved: where it was and where it is, as one once they overlap",
       one_command(7, {background, moved, video}), std::vector<DamageRect>{{8, 8, 27, 22}}},
      {"a piece more in the middle: only it", one_command(7, {background, label, extra, video}),
       std::vector<DamageRect>{{698, 8, 712, 22}}},
      {"the texture's pixels changed: the whole command", one_command(8, {background, label, video}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::damage_between(shown, c.drawn, screen), c.damage) << c.what;
  }
  FrameSummary two = shown;
  two.commands.push_back({9, 3, 0});
  EXPECT_EQ(shell::damage_between(shown, two, screen), std::nullopt) << "a command more: all of it";

  // Many small pieces are merged down to a few.
  std::vector<Piece> before, after;
  for (int i = 0; i < 10; ++i) {
    before.push_back({static_cast<std::uint64_t>(i), {i * 90.0f, 0, i * 90.0f + 10, 10}});
    after.push_back({static_cast<std::uint64_t>(i + 100), {i * 90.0f, 0, i * 90.0f + 10, 10}});
  }
  const auto merged = shell::damage_between(one_command(1, before), one_command(1, after), screen, 4);
  ASSERT_TRUE(merged);
  EXPECT_LE(merged->size(), 4u);
}

TEST(Damage, WhatABackBufferOfAGivenAgeLacks) {
  const DamageRect a{0, 0, 10, 10}, b{20, 20, 30, 30}, c{40, 40, 50, 50};
  const shell::DamageHistory recent{std::vector{a}, std::vector{b, c}, std::nullopt, std::vector{c}};
  const struct {
    unsigned age;
    std::optional<std::vector<DamageRect>> copy;
  } cases[] = {
      {0, std::nullopt},  // content unknown
      {1, std::vector{a}},
      {2, std::vector{a, b, c}},
      {3, std::nullopt},  // a frame drawn whole in between
      {5, std::nullopt},  // older than what is kept
  };
  for (const auto& c : cases) EXPECT_EQ(shell::damage_since(recent, c.age), c.copy) << "age " << c.age;
}

TEST(Damage, RectanglesAreCopiedAsTheirBoxWhereThatCostsLessThanCopyingThemApart) {
  constexpr float OVERHEAD = 10'000;  // pixels a copy costs beyond its own
  const DamageRect digit_a{100, 20, 130, 60}, digit_b{140, 20, 170, 60};
  const DamageRect left_edge{0, 0, 100, 1080}, right_edge{1820, 0, 1920, 1080};
  const DamageRect corner{1800, 1000, 1820, 1020};
  const struct {
    const char* what;
    std::vector<DamageRect> rects;
    std::vector<DamageRect> copies;
  } cases[] = {
      {"nothing", {}, {}},
      {"one rectangle", {digit_a}, {digit_a}},
      {"two near ones: their box", {digit_a, digit_b}, {{100, 20, 170, 60}}},
      {"overlapping ones: their box", {digit_a, {120, 30, 150, 70}}, {{100, 20, 150, 70}}},
      {"two far edges: apart", {left_edge, right_edge}, {left_edge, right_edge}},
      {"near ones and a far one: the near ones' box and the far one", {digit_a, digit_b, corner},
       {{100, 20, 170, 60}, corner}},
      {"empty ones are left out", {digit_a, {5, 5, 5, 9}}, {digit_a}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::copies_for(c.rects, OVERHEAD), c.copies) << c.what;
  // With the default cost two digits far apart on one line are still one copy.
  EXPECT_EQ(shell::copies_for({{100, 20, 130, 60}, {900, 20, 930, 60}}).size(), 1u);
}

struct Shown {
  std::optional<shell::Image> drawn;   // the frame as drawn (the back buffer)
  std::optional<shell::Image> window;  // what reached the window
};

// The window of the current GL context as the X server shows it, read back with XGetImage
// (through the libX11 the shell's SDL already loaded). Other test programs may share the server
// and put their windows over this one: `on_top` tells, `raise` puts it back on top.
struct XWindow {
  ::Display* display = nullptr;
  Window window = 0;
  void* x11 = nullptr;
  decltype(&XGetImage) get_image = nullptr;
  decltype(&XQueryTree) query_tree = nullptr;
  decltype(&XGetWindowAttributes) attributes = nullptr;
  decltype(&XRaiseWindow) raise_window = nullptr;
  decltype(&XFree) free = nullptr;

  XWindow() {
    auto display_of = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    auto drawable_of = reinterpret_cast<unsigned long (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!display_of || !drawable_of || !x11) return;
    get_image = reinterpret_cast<decltype(get_image)>(dlsym(x11, "XGetImage"));
    query_tree = reinterpret_cast<decltype(query_tree)>(dlsym(x11, "XQueryTree"));
    attributes = reinterpret_cast<decltype(attributes)>(dlsym(x11, "XGetWindowAttributes"));
    raise_window = reinterpret_cast<decltype(raise_window)>(dlsym(x11, "XRaiseWindow"));
    free = reinterpret_cast<decltype(free)>(dlsym(x11, "XFree"));
    display = static_cast<::Display*>(display_of());
    window = drawable_of();
  }
  ~XWindow() {
    if (x11) dlclose(x11);
  }
  bool usable() const { return display && window && get_image && query_tree && attributes && raise_window && free; }

  // No other window of the server is over any part of this one.
  bool on_top() const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XWindowAttributes mine{};
    if (!attributes(display, window, &mine) || !query_tree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
      return false;
    bool above = false, covered = false;
    for (unsigned i = 0; i < count && !covered; ++i) {
      if (children[i] == window) {
        above = true;
        continue;
      }
      XWindowAttributes other{};
      if (!above || !attributes(display, children[i], &other) || other.map_state != IsViewable) continue;
      covered = other.x < mine.x + mine.width && mine.x < other.x + other.width && other.y < mine.y + mine.height &&
                mine.y < other.y + other.height;
    }
    if (children) free(children);
    return above && !covered;
  }
  void raise() const { raise_window(display, window); }

  std::optional<shell::Image> pixels(int width, int height) const {
    XImage* got = get_image(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!got) return std::nullopt;
    shell::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(got, x, y);
        std::uint8_t* out = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        out[0] = static_cast<std::uint8_t>((p & got->red_mask) >> std::countr_zero(got->red_mask));
        out[1] = static_cast<std::uint8_t>((p & got->green_mask) >> std::countr_zero(got->green_mask));
        out[2] = static_cast<std::uint8_t>((p & got->blue_mask) >> std::countr_zero(got->blue_mask));
        out[3] = 255;
      }
    XDestroyImage(got);
    return image;
  }
};

// Frame by frame: a square that moves, a texture whose pixels change and a translucent band over
// both, on a background; the last frame as drawn and as it reached the window.
Shown last_frame(bool partial, bool present_parts, int frames) {
  shell::Options options = shell_test::window_options();
  options.partial_redraw = partial;
  options.present_parts = present_parts;
  options.max_frames = frames + 200;
  Shown shown;
  constexpr int SETTLE = 8;
  int read_at = frames + SETTLE, raises = 0;
  shell::TextureHandle texture;
  auto update = [&](shell::Context& ctx) {
    for (const auto& event : ctx.events())
      if (const auto* s = std::get_if<shell::ScreenshotEvent>(&event)) shown.drawn = s->image();
    // After the last frame the picture stays for a while, so that a late expose of the window is
    // answered before the window is read; a window found under another is raised and waited for.
    const auto n = static_cast<int>(ctx.frame_index());
    if (n == read_at) {
      XWindow x;
      if (x.usable() && !x.on_top() && raises < 20) {
        x.raise();
        ++raises;
        read_at += SETTLE;
      } else {
        if (x.usable() && x.on_top() && shown.drawn) shown.window = x.pixels(shown.drawn->width, shown.drawn->height);
        return ctx.request_close();
      }
    }
    if (n > frames) SDL_Delay(25);
    const int i = std::min(n, frames);
    if (n <= frames) {
      const auto shade = static_cast<std::uint8_t>(40 + 20 * (i % 8));
      texture.set(shell::Image::filled(2, 2, {shade, 80, 200, 255}));
    }
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(0, 0), ImVec2(640, 360), IM_COL32(30, 60, 90, 255));
    list->AddCircleFilled(ImVec2(static_cast<float>(40 + 17 * i), 80), 25, IM_COL32(250, 200, 0, 255));
    list->AddImage(texture.id(), ImVec2(300, 150), ImVec2(420, 240));
    list->AddRectFilled(ImVec2(0, 60), ImVec2(640, 200), IM_COL32(255, 255, 255, 90));
    list->AddText(ImVec2(10, 300), IM_COL32(255, 255, 255, 255), i % 2 ? "odd" : "even");
    if (n == frames) ctx.request_screenshot();
    ctx.request_repaint();
  };
  auto result = shell::run(options, [&](shell::Context& ctx) {
    texture = ctx.load_texture("swatch", shell::Image::filled(2, 2, {0, 0, 0, 255}), shell::TextureFilter::nearest);
    return std::make_unique<shell_test::FnApp>(update, std::array<std::uint8_t, 4>{0, 0, 0, 255});
  });
  texture = {};
  if (!result) ADD_FAILURE() << result.error();
  return shown;
}

void expect_same(const std::optional<shell::Image>& got, const shell::Image& want, const char* what) {
  ASSERT_TRUE(got) << what;
  ASSERT_EQ(got->width, want.width) << what;
  ASSERT_EQ(got->height, want.height) << what;
  std::size_t differing = 0;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < got->rgba.size(); ++i) {
    if (got->rgba[i] == want.rgba[i]) continue;
    ++differing;
    if (!first) first = i / 4;
  }
  const std::size_t at = first.value_or(0);
  EXPECT_EQ(differing, 0u) << what << ": first at x " << at % want.width << ", y " << at / want.width << ": "
                           << int(got->rgba[at * 4]) << "," << int(got->rgba[at * 4 + 1]) << ","
                           << int(got->rgba[at * 4 + 2]) << " for " << int(want.rgba[at * 4]) << ","
                           << int(want.rgba[at * 4 + 1]) << "," << int(want.rgba[at * 4 + 2]);
}

TEST(PartialFrames, AFrameDrawnInPiecesLooksLikeOneDrawnWhole) {
  constexpr int FRAMES = 12;
  const Shown whole = last_frame(false, false, FRAMES);
  ASSERT_TRUE(whole.drawn);
  const struct {
    const char* what;
    bool present_parts;
  } cases[] = {{"drawn in pieces, copied whole", false}, {"drawn and put on the window in pieces", true}};
  for (const auto& c : cases) {
    const Shown pieces = last_frame(true, c.present_parts, FRAMES);
    expect_same(pieces.drawn, *whole.drawn, c.what);
    expect_same(pieces.window, *whole.drawn, c.what);
  }
  expect_same(whole.window, *whole.drawn, "drawn whole, on the window");
}

}  // namespace
