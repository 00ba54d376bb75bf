// A kit scene in the real window, once per theme: the screenshot shows the theme's background and
// card, and text pixels where the galleys were laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "ui_display/pixels.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/ui/kit/ui.h"
#include "src/ui/theme.h"

namespace halvoro::ui::kit_scene {
namespace {

using kit::Color32;
using kit::Rect;
using testing::distance;
using testing::ink;
using testing::pixel;

// Indexed by the number of a ThemePreset, so the order must follow that enum. The names only label
// the PNGs and the failure traces, so a swapped pair would fail no check. A name too few still
// compiles and leaves a null pointer at the end.
constexpr std::array<const char*, THEME_COUNT> THEME_NAMES = {"heritage",      "classic_dark", "steel_blue",
                                                              "forest",        "high_contrast", "paper_light"};

// A picture together with the rectangles laid out for it, so that the test looks for text where
// the layout put it and not at fixed places.
struct Shot {
  std::shared_ptr<const shell::Image> image;
  Rect hebrew_title, bold_label;
};

// Walks through the themes in one window. Each is drawn until its fonts are ready, then
// photographed, and only the arriving screenshot moves theme_ on.
class SceneApp : public shell::App {
 public:
  explicit SceneApp(std::vector<Shot>& shots) : shots_(shots) {
    install_fonts(kit_, {config::FontPreset::noto_sans_hebrew, ""});
  }

  void update(shell::Context& ctx) override {
    // Events come before drawing, while pending_ still holds the rectangles of the theme in the
    // picture; draw() below overwrites them.
    for (const auto& event : ctx.events()) {
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) {
        shots_.push_back({shot->image, pending_.hebrew_title, pending_.bold_label});
        ++theme_;
        // The next theme must draw its own two frames before its screenshot is requested.
        frames_in_theme_ = 0;
      }
    }
    // After the last shot theme_ equals THEME_COUNT, which is no preset, so this returns before
    // the cast below.
    if (theme_ >= THEME_COUNT) {
      ctx.request_close();
      return;
    }
    const auto theme = static_cast<config::ThemePreset>(theme_);
    install_style(kit_, theme);
    kit_.set_content_rect(Rect{{ctx.content_rect().min.x, ctx.content_rect().min.y},
                               {ctx.content_rect().max.x, ctx.content_rect().max.y}});
    kit_.begin_frame();
    draw(theme);
    kit_.end_frame();

    // A frame that still needs glyphs is not counted, as its text may be incomplete. The test for
    // exactly 2 asks for one screenshot a theme, though frames go on being drawn until it arrives.
    if (kit_.fonts_need_rebuild()) {
      ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
    } else if (++frames_in_theme_ == 2) {
      ctx.request_screenshot(static_cast<int>(theme_));
    }
    ctx.request_repaint();
  }

 private:
  void draw(config::ThemePreset theme) {
    const auto role = [theme](std::size_t r) { return theme_colour(r, theme); };
    kit::central_panel(kit_, kit::Frame{kit::Margin::same(4), {}, role(0)}, [&](kit::Ui& ui) {
      auto cols = kit::strip(ui, kit::Axis::horizontal, {kit::Size::exact(300), kit::Size::remainder()});
      const kit::Frame card{kit::Margin::same(10), kit::Margin::same(3), role(1), {1.25f, role(2)}, 10};
      card.show(cols[0], [&](kit::Ui& body) {
        auto rows = kit::strip(body, kit::Axis::vertical, {kit::Size::exact(60), kit::Size::remainder()});
        // Laid out and painted in two steps to keep the galley: its rectangle is relative to its
        // own origin, and moving it by the paint position gives the place on the screen.
        auto g = rows[0].layout_text(kit::LayoutJob::simple(text::visual("שלום Shabbat 123"),
                                                            kit::FontId::proportional(28), role(7)));
        const kit::Vec2 at = rows[0].max_rect().min;
        rows[0].painter().galley(at, g);
        pending_.hebrew_title = g->rect.translate(at);
      });
      // Align::max sets the label against the right edge: the panel ends at 640 - 4 = 636, and the
      // shrink by 20 brings that to 616.
      kit::Ui right = cols[1].child(cols[1].max_rect().shrink(20), kit::Layout::top_down(kit::Align::max));
      pending_.bold_label = right.label(text::visual("ברוכים הבאים Welcome"), kit::FontId{22, bold_family()}, role(9));
    });
  }

  std::vector<Shot>& shots_;
  kit::Context kit_;
  std::size_t theme_ = 0;
  int frames_in_theme_ = 0;
  Shot pending_;
};

TEST(KitScene, EveryThemeShowsItsColoursAndTheText) {
  std::vector<Shot> shots;
  shell::Options options;
  options.title = "kit scene";
  options.width = 640;
  options.height = 360;
  options.vsync = false;
  options.max_frames = 300;
  auto result = shell::run(options, [&](shell::Context&) { return std::make_unique<SceneApp>(shots); });
  ASSERT_TRUE(result.has_value()) << result.error();
  // The loop below indexes shots by theme, so a run that ended early must stop here.
  ASSERT_EQ(shots.size(), THEME_COUNT);

  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  for (std::size_t t = 0; t < THEME_COUNT; ++t) {
    const auto theme = static_cast<config::ThemePreset>(t);
    const shell::Image& image = *shots[t].image;
    ASSERT_TRUE(image.valid());
    ASSERT_TRUE(shell::write_png((artifacts / (std::string("kit_scene_") + THEME_NAMES[t] + ".png")).string(), image));
    const auto px = [&](int x, int y) {
      const auto p = image.pixel(x, y);
      return Color32::rgb(p[0], p[1], p[2]);
    };
    SCOPED_TRACE(THEME_NAMES[t]);
    // The panel's fill in its margin and in the empty right column; the card's fill inside it.
    EXPECT_EQ(px(1, 1), theme_colour(0, theme));
    // Both points avoid the text: (330, 340) is far below the label, and (150, 300) is in the card
    // below its 60-point title row.
    EXPECT_EQ(px(330, 340), theme_colour(0, theme));
    EXPECT_EQ(px(150, 300), theme_colour(1, theme));
    // Text where the galleys lie, none just below them.
    const Rect title = shots[t].hebrew_title;
    EXPECT_GT(title.width(), 120);
    // Ink is counted against the colour behind the text, the card's fill here and the panel's for
    // the label. The same rectangle moved down by its height plus 10 must hold none, so the count
    // comes from the text and not from a wrong background.
    EXPECT_GT(ink(image, title, theme_colour(1, theme)), 200);
    EXPECT_EQ(ink(image, title.translate({0, title.height() + 10}), theme_colour(1, theme)), 0);
    const Rect label = shots[t].bold_label;
    EXPECT_NEAR(label.right(), 616, 1);  // right-aligned in its column (636 less 20)
    EXPECT_GT(ink(image, label, theme_colour(0, theme)), 150);
    EXPECT_EQ(ink(image, label.translate({0, label.height() + 10}), theme_colour(0, theme)), 0);
  }
}

// The weather icons of the ticker, each drawn in its cell beside the replacement sign that a font
// without them would show.
class IconsApp : public shell::App {
 public:
  explicit IconsApp(std::shared_ptr<const shell::Image>& shot) : shot_(shot) {
    install_fonts(kit_, {config::FontPreset::noto_sans_hebrew, ""});
  }
  void update(shell::Context& ctx) override {
    for (const auto& event : ctx.events()) {
      if (const auto* s = std::get_if<shell::ScreenshotEvent>(&event)) {
        shot_ = s->image;
        ctx.request_close();
        return;
      }
    }
    kit_.begin_frame();
    kit::central_panel(kit_, kit::Frame{{}, {}, kit::BLACK}, [&](kit::Ui& ui) {
      // One cell more than there are icons: the last takes U+FFFD, the picture that each icon is
      // compared with.
      for (std::size_t i = 0; i <= std::size(WEATHER_ICON_CHARS); ++i) {
        std::string text;
        unicode::append_utf8(text, i < std::size(WEATHER_ICON_CHARS) ? WEATHER_ICON_CHARS[i] : U'\uFFFD');
        ui.painter().galley(cell(i).min, ui.layout_text(kit::LayoutJob::simple(text, kit::FontId::proportional(40), kit::WHITE)));
      }
    });
    kit_.end_frame();
    if (kit_.fonts_need_rebuild()) {
      ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
      // Starts the count again, so the screenshot follows two frames in a row with complete fonts.
      frames_ = 0;
    } else if (++frames_ == 2) {
      ctx.request_screenshot();
    }
    ctx.request_repaint();
  }
  // Cells start 60 apart and are 56 wide, so cell 0 covers 10 to 66 and cell 1 starts at 70. All
  // have the same size, which lets their pixels be compared by index. The 640-wide window holds
  // cells 0 to 9, the last ending at 606, so nine icons and the sign fit.
  static Rect cell(std::size_t i) { return Rect::from_min_size({10 + 60.0f * static_cast<float>(i), 10}, {56, 56}); }

 private:
  std::shared_ptr<const shell::Image>& shot_;
  kit::Context kit_;
  int frames_ = 0;
};

TEST(KitScene, WeatherIconsAreDrawnAndNotTheReplacementSign) {
  std::shared_ptr<const shell::Image> shot;
  shell::Options options;
  options.title = "icons";
  options.width = 640;
  options.height = 120;
  options.vsync = false;
  options.max_frames = 120;
  auto result = shell::run(options, [&](shell::Context&) { return std::make_unique<IconsApp>(shot); });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(shot && shot->valid());
  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  ASSERT_TRUE(shell::write_png((artifacts / "kit_weather_icons.png").string(), *shot));
  // The cell's pixels that are lit, as a picture to compare.
  const auto lit = [&](std::size_t i) {
    // Row by row, 56 × 56 = 3136 entries for every cell.
    std::vector<bool> out;
    const Rect r = IconsApp::cell(i);
    for (int y = int(r.top()); y < int(r.bottom()); ++y)
      for (int x = int(r.left()); x < int(r.right()); ++x) out.push_back(distance(shot->pixel(x, y), kit::BLACK) > 90);
    return out;
  };
  const std::vector<bool> replacement = lit(std::size(WEATHER_ICON_CHARS));
  for (std::size_t i = 0; i < std::size(WEATHER_ICON_CHARS); ++i) {
    SCOPED_TRACE(static_cast<std::uint32_t>(WEATHER_ICON_CHARS[i]));
    const std::vector<bool> icon = lit(i);
    // An empty cell would also differ from the sign, so ink is checked separately from the
    // difference.
    EXPECT_GT(std::count(icon.begin(), icon.end(), true), 60) << "no ink";
    std::size_t differ = 0;
    for (std::size_t k = 0; k < icon.size(); ++k) differ += icon[k] != replacement[k];
    EXPECT_GT(differ, 100u) << "drawn as the replacement sign";
  }
}

}  // namespace
}  // namespace halvoro::ui::kit_scene
