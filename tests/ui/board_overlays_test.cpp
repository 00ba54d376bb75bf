/*
 * Checks the countdown, the alert flash and the test-mode banner, first as plain functions of
 * their inputs and then as drawn. For the drawn part, Frame renders a whole board and looks up an
 * overlay's layer by its id; a missing layer means the overlay was not shown. The flash has no
 * layer of its own and is looked for among the board's shapes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/text/bidi.h"
#include "src/ui/board_overlays.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Color32;
using testing::HeadlessBoard;

// Minutes never turn into hours, so 6000 seconds read 100:00, and a negative count is shown as
// zero.
TEST(Countdown, ShowsMinutesAndSecondsAtLeastTwoDigitsEach) {
  const struct {
    std::int64_t n;
    const char* text;
  } cases[] = {{125, "02:05"}, {0, "00:00"},  {5, "00:05"}, {3600, "60:00"},
               {6000, "100:00"}, {-5, "00:00"}, {-65, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(countdown_clock(c.n), c.text) << c.n;
}

// The Hebrew text comes back already in visual order, so drawing it must not reorder it again.
TEST(Countdown, TextFollowsTheLanguage) {
  EXPECT_EQ(countdown_text(125, config::DisplayLanguage::english), "Sof Zman Krias Shema in 02:05");
  const std::string he = countdown_text(125, config::DisplayLanguage::hebrew).str();
  EXPECT_EQ(he, text::visual("סוף זמן ק\"ש בעוד 02:05").str());
  EXPECT_EQ(he.find("02:05"), 0u);  // the digits keep their order, at the visual left
}

// The rate counts colour changes, not full cycles: each colour lasts 1 / hz seconds, red first. At
// 2 Hz white begins at 0.5 and red returns at 1.0. Zero, negative and NaN rates fall back to the
// lowest rate, 0.2 Hz.
TEST(Flash, AlternatesRedAndWhiteAtTheConfiguredRate) {
  const Color32 red = Color32::from_rgba_unmultiplied(220, 0, 0, 55);
  const Color32 white = Color32::from_rgba_unmultiplied(255, 255, 255, 35);
  const struct {
    double t;
    float hz;
    bool white;
  } cases[] = {
      {0.0, 1, false}, {0.99, 1, false}, {1.0, 1, true},  {1.99, 1, true}, {2.5, 1, false},
      {0.4, 2, false}, {0.5, 2, true},   {1.0, 2, false},
      {4.9, 0.1f, false}, {5.1, 0.1f, true},   // below 0.2 Hz counts as 0.2: 5-second spans
      {4.9, 0, false},    {5.1, -3, true},     {5.1, NAN, true},
  };
  for (const auto& c : cases) EXPECT_EQ(flash_colour(c.t, c.hz), c.white ? white : red) << c.t << " @" << c.hz;
}

// There is no text only when the offset is 0 and no time is set; a positive offset carries its
// plus sign.
TEST(TestBanner, NamesTheDayOffsetAndTheTestTime) {
  const struct {
    std::int32_t days;
    std::optional<data::LocalTime> time;
    std::optional<std::string> text;
  } cases[] = {
      {0, std::nullopt, std::nullopt},
      {1, std::nullopt, "TEST: +1d"},
      {-3, data::LocalTime::hms(7, 5, 9), "TEST: -3d 07:05:09"},
      {0, data::LocalTime::hms(23, 0, 0), "TEST: 23:00:00"},
      {0, data::LocalTime::hms(0, 0, 0), "TEST: 00:00:00"},  // midnight is a test time too
  };
  for (const auto& c : cases) EXPECT_EQ(test_banner_text(c.days, c.time), c.text);
}

// Set config and data before draw, which renders one frame with a time step of 0. The pointer from
// layer refers into the board's context, so it must not outlive the Frame.
struct Frame {
  HeadlessBoard board;
  config::AppConfig config;
  BoardViewState view;
  data::DisplayData data = testing::small_day();
  void draw(config::ThemePreset theme = config::ThemePreset::heritage, std::int32_t day_offset = 0) {
    config.ui.theme = theme;
    board.ctx.begin_frame();
    render(board.ctx, data, view, {}, RenderContext::of(config, day_offset), 0);
  }
  const kit::Layer* layer(const std::string& id) const {
    for (const auto& l : board.ctx.layers())
      if (l.id == id) return &l;
    return nullptr;
  }
};

TEST(Overlays, CountdownBoxShowsWhateverTheAlertSettingAndTheFlashOnlyWhenEnabled) {
  for (bool enabled : {true, false}) {
    Frame f;
    f.config.alerts.sof_zman_ksh_enabled = enabled;
    f.config.ui.language = config::DisplayLanguage::english;
    f.data.sof_zman_ksh_countdown = 75;
    f.draw();
    const kit::Layer* box = f.layer("ksh_countdown");
    ASSERT_NE(box, nullptr) << enabled;
    const auto texts = testing::texts_of(box->shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Sof Zman Krias Shema in 01:15");
    EXPECT_FLOAT_EQ(texts[0].size, 28);
    EXPECT_FLOAT_EQ(texts[0].rect.top(), 18 + 2 + 10);  // 18 below the top, inside border and margin
    EXPECT_FLOAT_EQ(texts[0].rect.center().x, 640);

    // The flash: a square fill of the panel's content, right after the panel's own fill.
    const auto rects = testing::shapes_of<kit::RectShape>(f.board.shapes());
    // The size is tested first so that rects[1] exists. With the alert off another shape may stand
    // there, hence the check of both rectangle and colour.
    const bool flashed = rects.size() > 1 && rects[1].rect == kit::Rect{{4, 4}, {1276, 716}} &&
                         rects[1].fill == Color32::from_rgba_unmultiplied(220, 0, 0, 55);
    EXPECT_EQ(flashed, enabled);
  }
  // The small day has no countdown of its own, so the box must be absent.
  Frame none;
  none.draw();
  EXPECT_EQ(none.layer("ksh_countdown"), nullptr);
}

// The box starts 10 points in from both edges. Its alpha of 217 is 85 % of 255, and the colour
// channels are already multiplied by it. The hint line follows 5 points below the banner text.
TEST(Overlays, TestBannerBoxAtTheTopLeft) {
  Frame f;
  f.draw(config::ThemePreset::paper_light, -2);
  const kit::Layer* banner = f.layer("test_mode_banner");
  ASSERT_NE(banner, nullptr);
  const auto rects = testing::shapes_of<kit::RectShape>(banner->shapes);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].fill, Color32::premultiplied(217, 214, 208, 217));  // role 1 at 85 %
  EXPECT_EQ(rects[0].stroke, (kit::Stroke{1.0f, Color32::rgb(195, 185, 168)}));
  EXPECT_EQ(rects[0].rect.min, (kit::Vec2{10, 10}));
  const auto texts = testing::texts_of(banner->shapes);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "TEST: -2d");
  EXPECT_FLOAT_EQ(texts[0].size, 16);
  EXPECT_EQ(texts[0].colour, Color32::rgb(178, 105, 25));
  EXPECT_EQ(texts[1].text, "Settings -> Testing can change day/time");
  EXPECT_FLOAT_EQ(texts[1].size, 12);
  EXPECT_FLOAT_EQ(texts[1].rect.top(), texts[0].rect.bottom() + 5);

  // With an offset of 0 and no test time there is no banner text, so no layer may be made.
  Frame none;
  none.draw();
  EXPECT_EQ(none.layer("test_mode_banner"), nullptr);
}

}  // namespace
}  // namespace halvoro::ui
