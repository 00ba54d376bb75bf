#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "src/text/bidi.h"
#include "src/ui/donations.h"
#include "src/ui/theme.h"
#include "tests/ui/board_fixture.h"
#include "tests/ui/kit/headless.h"

namespace halvoro::ui {
namespace {

using config::PaymentProvider;
using kit::Rect;
using kit::Ui;

kit::TextureRef texture(float w, float h) { return {reinterpret_cast<void*>(0x10), {w, h}}; }

// Zelle and Cash App enabled with their codes, no account labels.
config::PaymentsConfig two_accounts(std::uint64_t rotation) {
  config::PaymentsConfig p;
  p.enabled = true;
  p.rotation_seconds = rotation;
  for (auto provider : config::PAYMENT_PROVIDERS) {
    p.account(provider).enabled = false;
    p.account(provider).account_label.clear();
  }
  p.zelle.enabled = true;
  p.cash_app.enabled = true;
  return p;
}

BoardTextures codes(std::initializer_list<PaymentProvider> present) {
  BoardTextures t;
  for (auto p : present) {
    std::optional<kit::TextureRef>* slot[] = {&t.zelle_qr, &t.cash_app_qr, &t.venmo_qr, &t.paypal_qr, &t.custom_qr};
    *slot[static_cast<int>(p)] = texture(100, 100);
  }
  return t;
}

struct CardFrame {
  std::optional<PaymentProvider> shown;  // by the band's colour
  RepaintRequest repaint;
  std::vector<testing::DrawnText> texts;
};

// One frame of the card in a 300 × 400 slot with the GUI clock at `seconds`.
CardFrame card_at(double seconds, const config::PaymentsConfig& payments, const BoardTextures& textures,
                  config::DisplayLanguage language = config::DisplayLanguage::english) {
  kit::testing::HeadlessImGui imgui({1280, 720});
  ImGui::GetIO().DeltaTime = static_cast<float>(seconds);  // the first frame's clock is its step
  kit::Context ctx;
  ctx.fonts().use_fixed_advance(testing::FAKE_EM);
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  CardFrame out;
  imgui.frame(ctx, [&] {
    EXPECT_NEAR(ctx.time(), seconds, 1e-3);
    kit::central_panel(ctx, kit::Frame{}, [&](Ui& ui) {
      Ui slot = ui.child(Rect::from_min_size({0, 0}, {300, 400}), std::nullopt, Rect::from_min_size({0, 0}, {300, 400}));
      donations_card(slot, palette, language, payments, textures, out.repaint);
    });
  });
  for (const auto& r : testing::shapes_of<kit::RectShape>(ctx.layers()[0].shapes)) {
    for (auto p : config::PAYMENT_PROVIDERS) {
      if (r.fill == payment_style(p).band) out.shown = p;
    }
  }
  out.texts = testing::texts_of(ctx.layers()[0].shapes);
  return out;
}

TEST(DonationsCard, RotatesOverEnabledAccountsWithCodesOnTheGuiClock) {
  const auto both = codes({PaymentProvider::zelle, PaymentProvider::cash_app});
  config::PaymentsConfig no_zelle_code = two_accounts(10);
  no_zelle_code.venmo.enabled = true;
  const auto cash_venmo = codes({PaymentProvider::cash_app, PaymentProvider::venmo});
  config::PaymentsConfig zelle_disabled = two_accounts(10);
  zelle_disabled.zelle.enabled = false;
  const struct {
    const char* what;
    config::PaymentsConfig payments;
    BoardTextures textures;
    double t;
    PaymentProvider shown;
  } cases[] = {
      {"start", two_accounts(10), both, 0, PaymentProvider::zelle},
      {"just before the period", two_accounts(10), both, 9.999, PaymentProvider::zelle},
      {"the period", two_accounts(10), both, 10, PaymentProvider::cash_app},
      {"two periods", two_accounts(10), both, 20, PaymentProvider::zelle},
      {"rotation 0 as 1 s", two_accounts(0), both, 1, PaymentProvider::cash_app},
      {"rotation 0 as 1 s, again", two_accounts(0), both, 2, PaymentProvider::zelle},
      {"rotation 1", two_accounts(1), both, 3, PaymentProvider::cash_app},
      {"account without a code skipped", no_zelle_code, cash_venmo, 0, PaymentProvider::cash_app},
      {"account without a code skipped, next", no_zelle_code, cash_venmo, 10, PaymentProvider::venmo},
      {"code of a disabled account not shown", zelle_disabled, both, 0, PaymentProvider::cash_app},
      {"code of a disabled account not shown, next", zelle_disabled, both, 10, PaymentProvider::cash_app},
  };
  for (const auto& c : cases) {
    const CardFrame f = card_at(c.t, c.payments, c.textures);
    ASSERT_TRUE(f.shown.has_value()) << c.what;
    EXPECT_EQ(*f.shown, c.shown) << c.what;
    EXPECT_NE(testing::find_text(f.texts, std::string(payment_style(c.shown).caption)), nullptr) << c.what;
  }
}

TEST(DonationsCard, AsksForARepaintOnlyWhileMoreThanOneCodeIsLoaded) {
  config::PaymentsConfig only_zelle = two_accounts(10);
  only_zelle.cash_app.enabled = false;
  const struct {
    const char* what;
    BoardTextures textures;
    bool repaint;
  } cases[] = {
      {"two codes, one account disabled", codes({PaymentProvider::zelle, PaymentProvider::cash_app}), true},
      {"one code", codes({PaymentProvider::zelle}), false},
      {"no code", codes({}), false},
      {"codes of disabled accounts only", codes({PaymentProvider::paypal, PaymentProvider::custom}), true},
  };
  for (const auto& c : cases) {
    const CardFrame f = card_at(0, only_zelle, c.textures);
    EXPECT_EQ(f.repaint.after.has_value(), c.repaint) << c.what;
    if (c.repaint) {
      EXPECT_DOUBLE_EQ(*f.repaint.after, 0.25) << c.what;
    }
  }
}

TEST(DonationsCard, WithoutAnyCodeShowsTheEmptyStateInTheBoardLanguage) {
  const CardFrame he = card_at(0, two_accounts(10), codes({}), config::DisplayLanguage::hebrew);
  EXPECT_FALSE(he.shown.has_value());
  const auto* title = testing::find_text(he.texts, text::visual("תרומות").str());
  const auto* message = testing::find_text(he.texts, text::visual("לא הוגדר אמצעי תשלום").str());
  ASSERT_NE(title, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->colour, BoardPalette::of(config::ThemePreset::classic_dark)[ROLE_SECONDARY_TEXT]);
  EXPECT_NEAR(message->rect.center().x, 150, 1);  // centred in the 300-point slot
  EXPECT_GT(message->rect.center().y, 150);
  EXPECT_LT(message->rect.center().y, 260);

  const CardFrame en = card_at(0, two_accounts(10), codes({}));
  EXPECT_NE(testing::find_text(en.texts, "DONATIONS"), nullptr);
  EXPECT_NE(testing::find_text(en.texts, "No payment method configured"), nullptr);
}

TEST(DonationsCard, SaysNoMethodIsConfiguredOnlyWhenNoneIs) {
  const std::string none_en = "No payment method configured";
  const std::string failed_en(PAYMENT_CODE_UNAVAILABLE_EN);
  BoardTextures failed = codes({});
  failed.qr_failed[0] = true;  // Zelle names a picture that never loaded
  BoardTextures loading = codes({});
  loading.qr_loading[1] = true;
  BoardTextures failed_disabled = codes({});
  failed_disabled.qr_failed[2] = true;  // Venmo, not enabled
  const struct {
    const char* what;
    BoardTextures textures;
    std::optional<std::string> message;
  } cases[] = {
      {"nothing to show", codes({}), none_en},
      {"a configured picture that never loaded", failed, failed_en},
      {"a picture still loading", loading, std::nullopt},
      {"a failed picture of a disabled method", failed_disabled, none_en},
  };
  for (const auto& c : cases) {
    const CardFrame f = card_at(0, two_accounts(10), c.textures);
    const bool none_shown = testing::find_text(f.texts, none_en) != nullptr;
    const bool failed_shown = testing::find_text(f.texts, failed_en) != nullptr;
    EXPECT_EQ(none_shown, c.message == none_en) << c.what;
    EXPECT_EQ(failed_shown, c.message == failed_en) << c.what;
  }
  BoardTextures failed_he = codes({});
  failed_he.qr_failed[1] = true;
  const CardFrame he = card_at(0, two_accounts(10), failed_he, config::DisplayLanguage::hebrew);
  EXPECT_NE(testing::find_text(he.texts, text::visual(PAYMENT_CODE_UNAVAILABLE_HE).str()), nullptr);
}

TEST(DonationsCard, BandHeightStaysWithinAQuarterOfSmallBodies) {
  const struct {
    float s, body, band;
  } cases[] = {{1, 200, 36}, {1, 100, 24}, {1, 50, 12}, {0.5f, 200, 32}, {1.45f, 300, 52.2f}, {1, 0, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(payment_band_height(c.s, c.body), c.band) << c.s << " " << c.body;

  // A body too small for the code still draws its band and caption.
  testing::HeadlessBoard board;
  board.in_panel([&](Ui& ui) {
    Ui body = ui.child(Rect::from_min_size({0, 0}, {12, 10}));
    draw_payment_card(PaymentProvider::zelle, config::DisplayLanguage::english, two_accounts(10),
                      codes({PaymentProvider::zelle}), BoardPalette::of(config::ThemePreset::forest), body);
  });
  // The code takes the body's margin (short of the card's edge): a sliver above the band.
  const auto images = testing::shapes_of<kit::ImageShape>(board.shapes());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_LE(images[0].rect.bottom(), 7.6f - 3 + 1e-4f);
  const auto rects = testing::shapes_of<kit::RectShape>(board.shapes());
  ASSERT_EQ(rects.size(), 3u);  // the panel's fill, the white under the code, the band
  EXPECT_FLOAT_EQ(rects[2].rect.top(), 7.6f);  // 0.24 of the height
  EXPECT_EQ(rects[2].rect.bottom(), 10);
  // The caption is cut with "…" at the band's width rather than drawn past it.
  EXPECT_EQ(testing::texts_of(board.shapes()).at(0).text, "Z\u2026");
}

TEST(DonationsCard, BodyPaintsTheCodeOnWhiteBesideOrOverTheBandAndItsCaption) {
  // Heritage at s = 1: the code may use the body's margin but 2 points (9 across, 6 down).
  const struct {
    float height;
    Rect image, band;
    std::vector<std::string> caption;
  } cases[] = {
      // A tall body: the band under the code, one caption line; the code the room's width.
      {400, Rect{{-9, 68.5f}, {209, 286.5f}}, Rect{{0, 364}, {200, 400}}, {"CASH APP  \u2022  Main office"}},
      // A low body: the code at the room's full height beside the band, the label under the title.
      {100, Rect{{-9, -6}, {103, 106}}, Rect{{107, 0}, {200, 100}}, {"CASH APP", "Main office"}},
  };
  config::PaymentsConfig payments = two_accounts(10);
  payments.cash_app.account_label = "  Main office  ";
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
  for (const auto& c : cases) {
    testing::HeadlessBoard board;
    board.in_panel([&](Ui& ui) {
      Ui body = ui.child(Rect::from_min_size({0, 0}, {200, c.height}));
      draw_payment_card(PaymentProvider::cash_app, config::DisplayLanguage::english, payments,
                        codes({PaymentProvider::cash_app}), palette, body);
    });
    const auto rects = testing::shapes_of<kit::RectShape>(board.shapes());
    const auto images = testing::shapes_of<kit::ImageShape>(board.shapes());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rect, c.image) << c.height;
    EXPECT_EQ(images[0].tint, kit::WHITE);
    // Under the image a white square exactly its size; then the band in Cash App's green.
    ASSERT_EQ(rects.size(), 3u);  // the panel's own fill, the white, the band
    EXPECT_EQ(rects[1].rect, c.image);
    EXPECT_EQ(rects[1].fill, kit::WHITE);
    EXPECT_EQ(rects[2].rect, c.band) << c.height;
    EXPECT_EQ(rects[2].fill, kit::Color32::rgb(0, 190, 80));
    const auto texts = testing::texts_of(board.shapes());
    ASSERT_EQ(texts.size(), c.caption.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.caption[i]);  // the label trimmed, the title not
      EXPECT_EQ(texts[i].colour, kit::WHITE);
      EXPECT_NEAR(texts[i].rect.center().x, c.band.center().x, 1e-3);
    }
    // The caption's lines together centred on the band.
    EXPECT_NEAR((texts.front().rect.top() + texts.back().rect.bottom()) / 2, c.band.center().y, 1e-3);
  }
}

TEST(DonationsCard, CodeFitsItsAreaWhicheverWayItIsLong) {
  const Rect area{{0, 0}, {100, 100}};
  const struct {
    kit::Vec2 texture;
    Rect fitted;
  } cases[] = {
      {{200, 100}, Rect{{0, 25}, {100, 75}}},   // wide: the area's width, centred vertically
      {{100, 200}, Rect{{25, 0}, {75, 100}}},   // tall: the area's height, centred across
      {{50, 50}, Rect{{0, 0}, {100, 100}}},
      {{100, 0}, Rect{{0, 49.5f}, {100, 50.5f}}},  // no height counts as one pixel
  };
  for (const auto& c : cases) EXPECT_EQ(fit_qr_rect(area, c.texture), c.fitted) << c.texture.x << "x" << c.texture.y;
}

TEST(DonationsCard, CaptionShrinksInStepsOfTwoDownToTwelveS) {
  testing::HeadlessBoard board;
  const auto& fonts = board.ctx.fonts();
  const std::string twenty(20, 'X');  // 180 points at 18 with the fake font
  const struct {
    float s, width, size;
  } cases[] = {{1, 200, 18}, {1, 150, 14}, {1, 100, 12}, {1, 5, 12}, {0.5f, 40, 6}, {0.5f, 100, 9},
               // A fitted size between two rungs takes the one below (14.4 and 10.4 here), but never one below 12s.
               {0.8f, 200, 14}, {0.8f, 110, 10}, {0.8f, 5, 10}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(payment_caption_size(fonts, twenty, c.s, c.width), c.size) << c.s << " " << c.width;
  }
}

// A board of every panel filled (the daily-thought row shown, so the lower row is at its lowest),
// with the card in `slot` showing a 29-module code the board made: where its image went.
struct DrawnCode {
  kit::ImageShape image;
  float s = 0;
  std::optional<float> smallest_text;
};
// One headless board per screen size, its fonts installed and baked once: the cases of a size
// differ in theme, language, slot and code, none of which changes the font files.
struct CodeBoard {
  explicit CodeBoard(kit::Vec2 screen) : imgui(screen) { install_fonts(kit, config::AppConfig{}.ui.font); }
  kit::testing::HeadlessImGui imgui;
  kit::Context kit;
};

DrawnCode drawn_code(CodeBoard& board, config::ThemePreset theme, config::DisplayLanguage language,
                     config::PaymentReplacePanel slot, int modules) {
  auto& imgui = board.imgui;
  auto& kit = board.kit;
  config::AppConfig config;
  config.ui.theme = theme;
  config.ui.language = language;
  config.payments = two_accounts(10);
  config.payments.zelle.account_label = "212-555-0100";
  config.payments.replace = slot;
  install_style(kit, theme);
  data::DisplayData day = testing::small_day();
  day.show_daily_thought_panel = true;
  day.daily_thought = "Thought";
  BoardTextures textures;
  textures.zelle_qr = texture(static_cast<float>((modules + 8) * 8), static_cast<float>((modules + 8) * 8));
  textures.qr_modules[0] = modules;
  BoardViewState view;
  DrawnCode out;
  for (int frame = 0; frame < 4; ++frame) {
    imgui.frame(kit, [&] { render(kit, day, view, textures, RenderContext::of(config), 0.0f); });
  }
  out.s = board_scale(kit);
  out.smallest_text = kit.fonts().smallest_laid_out();
  for (const kit::Layer& layer : kit.layers())
    for (const auto& shape : layer.shapes)
      if (const auto* image = std::get_if<kit::ImageShape>(&shape.shape)) out.image = *image;
  return out;
}

TEST(DonationsCard, MadeCodesStandOnWholePixelsAndLargeEnoughToScanInEverySlot) {
  using config::PaymentReplacePanel;
  // The least pixels a module: 2 on the small screen, 3 on the others, but for a 49-module code (a
  // gateway link) at 720p, where the lower row's cards are 117 pixels high to the stroke's edge
  // and 49 modules at 3 pixels need 147. The framed Hayom Yom card at 1024×600 is 92 pixels high:
  // there a 49-module code is fitted, at more than one pixel a module.
  const struct {
    kit::Vec2 screen;
    int modules;
    int least_pixels;  // a module
  } cases[] = {{{1024, 600}, 33, 2}, {{1024, 600}, 49, 2}, {{1280, 720}, 33, 3},
               {{1280, 720}, 49, 2}, {{1920, 1080}, 33, 4}, {{1920, 1080}, 49, 3}};
  for (const auto& size : cases) {
    CodeBoard board(size.screen);
    for (std::size_t t = 0; t < THEME_COUNT; ++t) {
      for (auto language : {config::DisplayLanguage::hebrew, config::DisplayLanguage::english}) {
        for (auto slot : {PaymentReplacePanel::jewish_history, PaymentReplacePanel::hayom_yom_hebrew,
                          PaymentReplacePanel::hayom_yom_english, PaymentReplacePanel::tehillim,
                          PaymentReplacePanel::daily_study, PaymentReplacePanel::mispalelim}) {
          const DrawnCode c =
              drawn_code(board, static_cast<config::ThemePreset>(t), language, slot, size.modules);
          SCOPED_TRACE(::testing::Message() << size.screen.x << "x" << size.screen.y << " modules " << size.modules
                                            << " theme " << t << " slot " << static_cast<int>(slot) << " lang "
                                            << static_cast<int>(language));
          const Rect r = c.image.rect;
          ASSERT_GT(r.width(), 0);
          EXPECT_FLOAT_EQ(r.width(), r.height());
          // The quiet zone drawn: what the texture coordinates leave of the four modules.
          const float quiet = 4 - c.image.uv.min.x * static_cast<float>(size.modules + 8);
          EXPECT_NEAR(quiet, std::round(quiet), 1e-3);
          EXPECT_GE(std::round(quiet), 1);
          EXPECT_FLOAT_EQ(c.image.uv.max.x, 1 - c.image.uv.min.x);
          const float cells = static_cast<float>(size.modules) + 2 * std::round(quiet);
          const float per_module = r.width() / cells;
          const bool fitted = size.screen.x == 1024 && size.modules == 49 && t != 0 &&
                              slot == PaymentReplacePanel::hayom_yom_hebrew;
          if (fitted) {
            EXPECT_GT(per_module, 1.5f) << r.width();
          } else {
            EXPECT_NEAR(per_module, std::round(per_module), 1e-3) << r.width();
            EXPECT_GE(std::round(per_module), size.least_pixels) << r.width() << " × " << r.height() << " at " << r.min.y;
          }
          EXPECT_EQ(r.min.x, std::round(r.min.x));
          EXPECT_EQ(r.min.y, std::round(r.min.y));
          ASSERT_TRUE(c.smallest_text.has_value());
          EXPECT_GE(*c.smallest_text, BOARD_TEXT_FLOOR * c.s - 1e-3f);
        }
      }
    }
  }
}

}  // namespace
}  // namespace halvoro::ui
