// The whole board from the sample data in the real window: every theme in both languages at three
// screen sizes. Each screenshot must show the theme's background, the header band, and text in
// every row; the PNGs are kept under the build directory's artifacts/ for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "ui_display/pixels.h"
#include "ui_display/variant_shooter.h"
#include "src/base/siphash.h"
#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace halvoro::ui::board_screenshot {
namespace {

using kit::Color32;
using kit::Rect;
using testing::distance;
using testing::ink;
using testing::pixel;

constexpr std::array<const char*, THEME_COUNT> THEME_NAMES = {"heritage",      "classic_dark", "steel_blue",
                                                              "forest",        "high_contrast", "paper_light"};

struct Variant {
  config::ThemePreset theme;
  config::DisplayLanguage language;
  bool overlays = false;  // a running countdown and a test day and time
  std::optional<FrameSavings> savings;  // else the renderer's default
  std::string name() const {
    return std::string(THEME_NAMES[static_cast<std::size_t>(theme)]) +
           (language == config::DisplayLanguage::english ? "_en" : "_he") + (overlays ? "_overlays" : "");
  }
};

struct RowText {
  Rect rect;  // where a text of the row was drawn, within its clip
  std::string text;
};

struct Shot {
  Variant variant;
  std::shared_ptr<const shell::Image> image;
  std::vector<Rect> rows;
  std::vector<RowText> row_texts;  // one per row, empty rect when the row drew no text
};

// A fixed moment (Monday 2 February 2026, 15:00 UTC) so that every run draws the same day.
data::Moment sample_moment() {
  using namespace std::chrono;
  return data::Moment(sys_days(year(2026) / February / 2) + hours(15));
}

std::vector<Rect> row_rects(Rect panel, float s, const data::DisplayData& data, float gap) {
  const BoardRowHeights h = board_row_heights(s, panel.height(), notes_row_shown(data));
  std::vector<kit::Size> sizes = {kit::Size::exact(h.header), kit::Size::exact(h.main)};
  if (h.notes) sizes.push_back(kit::Size::exact(*h.notes));
  sizes.push_back(kit::Size::remainder());
  sizes.push_back(kit::Size::exact(h.status));
  sizes.push_back(kit::Size::exact(h.ticker));
  return kit::strip_cells(panel, kit::Axis::vertical, gap, sizes);
}

// The first visible, non-blank text whose middle lies in each row.
std::vector<RowText> texts_by_row(const kit::ShapeList& shapes, const std::vector<Rect>& rows) {
  std::vector<RowText> out(rows.size());
  for (const auto& s : shapes) {
    const auto* t = std::get_if<kit::TextShape>(&s.shape);
    if (t == nullptr || t->galley->text().find_first_not_of(" \n") == std::string::npos) continue;
    const Rect r = t->galley->rect.translate(t->pos).intersect(s.clip);
    if (r.width() < 4 || r.height() < 4) continue;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (out[i].rect.width() <= 0 && rows[i].contains(r.center())) out[i] = {r, t->galley->text()};
    }
  }
  return out;
}

class BoardApp : public testing::VariantShooter<Variant, Shot> {
 public:
  BoardApp(std::vector<Variant> variants, std::vector<Shot>& shots) : VariantShooter(std::move(variants), shots, 2) {
    install_fonts(kit_, config_.ui.font);
    data_ = data::SampleProvider().get(sample_moment(), "Sample announcements • Kiddush after davening • Weather: 41°F, cloudy");
    // The ticker already under way, so that its text is in view in the first screenshot.
    view_.ticker_started = true;
    view_.ticker_text_hash = hash_text(data_.ticker_line);
    view_.ticker_offset = 60;
  }

  // The board's background when this variant has the window cleared to it, as the board program does.
  std::array<std::uint8_t, 4> clear_color() const override {
    const Variant* v = current();
    if (v == nullptr || !v->savings || !v->savings->background_cleared) return shell::App::clear_color();
    const Color32 c = theme_colour(0, v->theme);
    return {c.r, c.g, c.b, 255};
  }

 private:
  Shot draw(shell::Context& ctx, const Variant& v) override {
    config_.ui.theme = v.theme;
    config_.ui.language = v.language;
    install_style(kit_, v.theme);
    const auto content = ctx.content_rect();
    kit_.set_content_rect(Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    data::DisplayData data = data_;
    std::int32_t day_offset = 0;
    std::optional<data::LocalTime> test_time;
    if (v.overlays) {
      data.sof_zman_ksh_countdown = 125;
      day_offset = 1;
      test_time = data::LocalTime::hms(9, 30, 0);
    }
    // dt 0: the ticker and the panels stand still, so every screenshot shows the same board.
    auto context = RenderContext::of(config_, day_offset, test_time);
    if (v.savings) context.savings = *v.savings;
    render(kit_, data, view_, {}, context, 0.0f);
    const Rect panel = kit_.content_rect().shrink(4);
    Shot shot{v, nullptr, row_rects(panel, board_scale(kit_), data_, kit_.item_spacing().y), {}};
    shot.row_texts = texts_by_row(kit_.layers()[0].shapes, shot.rows);
    kit_.end_frame();
    return shot;
  }

  config::AppConfig config_;
  data::DisplayData data_;
  BoardViewState view_;
};

std::vector<Shot> shoot(const std::vector<Variant>& variants, int width, int height) {
  std::vector<Shot> shots;
  auto result = shell::run(testing::screenshot_window("board", width, height, 600),
                           [&](shell::Context&) { return std::make_unique<BoardApp>(variants, shots); });
  EXPECT_TRUE(result.has_value()) << result.error();
  return shots;
}

void check_size(int width, int height) {
  std::vector<Variant> variants;
  for (std::size_t t = 0; t < THEME_COUNT; ++t) {
    for (auto lang : {config::DisplayLanguage::hebrew, config::DisplayLanguage::english}) {
      variants.push_back({static_cast<config::ThemePreset>(t), lang});
    }
  }
  variants.push_back({config::ThemePreset::heritage, config::DisplayLanguage::english, true});
  variants.push_back({config::ThemePreset::paper_light, config::DisplayLanguage::hebrew, true});
  const std::vector<Shot> shots = shoot(variants, width, height);
  ASSERT_EQ(shots.size(), variants.size());

  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  for (const Shot& shot : shots) {
    const shell::Image& image = *shot.image;
    const std::string name = "board_" + shot.variant.name() + "_" + std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(name);
    ASSERT_TRUE(image.valid());
    ASSERT_EQ(image.width, width);
    ASSERT_TRUE(shell::write_png((artifacts / (name + ".png")).string(), image));
    const BoardPalette palette = BoardPalette::of(shot.variant.theme);

    if (shot.variant.overlays) {
      // The countdown box in red at the top centre; the test banner's card at the top left; the
      // flash over the background in the margin.
      const Color32 box = pixel(image, width / 2.0f, 18 + 4);
      EXPECT_GT(box.r, 120);
      EXPECT_LT(box.g, 60);
      const Shot* plain = nullptr;
      for (const Shot& other : shots) {
        if (!other.variant.overlays && other.variant.theme == shot.variant.theme &&
            other.variant.language == shot.variant.language)
          plain = &other;
      }
      ASSERT_NE(plain, nullptr);
      EXPECT_GT(distance(image.pixel(13, 13), pixel(*plain->image, 13, 13)), 20) << "test banner";
      const float gap_y = shot.rows.at(1).center().y;  // left of the first card, inside the panel
      EXPECT_GT(distance(image.pixel(5, int(gap_y)), pixel(*plain->image, 5, gap_y)), 5) << "flash";
      EXPECT_EQ(pixel(image, 1, 1), palette[ROLE_BACKGROUND]);  // the panel's margin does not flash
    } else {
      // The panel's margin shows the theme's background.
      EXPECT_EQ(pixel(image, 1, 1), palette[ROLE_BACKGROUND]);
      EXPECT_EQ(pixel(image, width - 2, height / 2.0f), palette[ROLE_BACKGROUND]);
    }

    // The header band (or the heritage banner's body) in its colour.
    const Rect header = shot.rows.at(0);
    if (palette.heritage) {
      const float banner_left = header.left() + 0.3f * header.width() + 8 + 3;
      EXPECT_EQ(pixel(image, banner_left + 3, header.bottom() - 6), palette[ROLE_INSET_FILL]);
    } else {
      EXPECT_EQ(pixel(image, header.left() + 12, header.center().y), palette[ROLE_INSET_FILL]);
      EXPECT_EQ(pixel(image, header.right() - 12, header.center().y), palette[ROLE_INSET_FILL]);
    }

    // Every row drew a text, and it shows (the plain boards: the overlays lie over some texts).
    if (shot.variant.overlays) continue;
    ASSERT_EQ(shot.row_texts.size(), shot.rows.size());
    for (std::size_t i = 0; i < shot.rows.size(); ++i) {
      const RowText& t = shot.row_texts[i];
      EXPECT_GT(t.rect.width(), 0) << "row " << i << " drew no text";
      EXPECT_GT(ink(image, t.rect), 15) << "row " << i << " text '" << t.text << "' left no ink";
    }
  }
}

// Clearing the window to the background instead of painting it, and filling card bodies only in
// their corners, leave every pixel within one level of every channel of the full fills.
TEST(BoardScreenshots, LeanFillsLeaveThePixelsOfFullFills) {
  FrameSavings full;
  full.lean_card_bodies = false;
  full.background_cleared = false;
  FrameSavings lean;
  lean.lean_card_bodies = true;
  lean.background_cleared = true;
  std::vector<Variant> variants;
  for (std::size_t t = 0; t < THEME_COUNT; ++t) {
    for (const FrameSavings& savings : {full, lean})
      variants.push_back({static_cast<config::ThemePreset>(t), config::DisplayLanguage::hebrew, false, savings});
  }
  const std::vector<Shot> shots = shoot(variants, 1280, 720);
  ASSERT_EQ(shots.size(), variants.size());
  for (std::size_t i = 0; i + 1 < shots.size(); i += 2) {
    const shell::Image& a = *shots[i].image;
    const shell::Image& b = *shots[i + 1].image;
    SCOPED_TRACE(THEME_NAMES[static_cast<std::size_t>(shots[i].variant.theme)]);
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    int worst = 0;
    std::size_t changed = 0;
    for (std::size_t k = 0; k < a.rgba.size(); ++k) {
      const int d = std::abs(int(a.rgba[k]) - int(b.rgba[k]));
      worst = std::max(worst, d);
      changed += d != 0;
    }
    EXPECT_LE(worst, 1) << changed << " channel values differ";
  }
}

TEST(BoardScreenshots, At1280x720) { check_size(1280, 720); }
TEST(BoardScreenshots, At1920x1080) { check_size(1920, 1080); }
TEST(BoardScreenshots, At1024x600) { check_size(1024, 600); }

}  // namespace
}  // namespace halvoro::ui::board_screenshot
