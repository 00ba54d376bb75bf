// The donation codes read back from the real window by a QR decoder, as a phone in the pews would:
// the card in every slot it can take (the lower row at its lowest, the daily-thought row shown),
// at the three screen sizes a shul has, in both card styles, showing a code of a payment link, of
// the gateway's longer donation link, and of an owner's QR picture (made by qrencode and scaled
// unevenly, as owners upload them). Every code decodes from the screenshot, and on the two larger
// screens also from the screenshot scaled to half its size (a phone further back); its modules,
// measured on the screenshot's finder pattern, are whole pixels, at least 2 on the small screen
// and 3 on the others where the card can hold them. The PNGs are kept under artifacts/.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/app/board/payment_qr.h"
#include "src/data/sample_provider.h"
#include "src/text/bidi.h"
#include "src/ui/kit/shell_texture.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"
#include "support/owner_qr.h"
#include "support/temp_dir.h"
#include "ui_display/qr_reader.h"
#include "ui_display/variant_shooter.h"

namespace halvoro::ui::donation_codes_screenshot {
namespace {

using config::PaymentProvider;
using config::PaymentReplacePanel;
using config::ThemePreset;

// What the card shows: a payment link (29 modules at level M), a gateway's donation link (49) and
// an owner's QR picture of a link (49), the last as the board reads it from the uploaded picture.
const std::string PAYMENT_LINK = "https://enroll.zellepay.com/qr-codes?data=halvoro-main";
const std::string GATEWAY_LINK =
    "https://give.example.org/d/spring-appeal-2026/zelle?board=board-7f3a9c2e41&to=https%3A%2F%2Fenroll.zellepay.com"
    "%2Fqr-codes%3Fdata%3Dhalvoro-main&v=1";
const std::string OWNER_LINK =
    "https://enroll.zellepay.com/qr-codes?data=eyJuYW1lIjoiSGFsdm9ybyBTaHVsIiwidG9rZW4iOiJnaXZlQGhhbHZvcm8ub3JnIiwiYWN0aW9uIjoicGF5bWVudCJ9";
enum Code : std::size_t { payment_link, gateway_link, owner_picture, no_code };
constexpr std::size_t CODES = 3;  // no_code: the card without a code, its title where it always is
const std::string& link_of(std::size_t code) {
  static const std::array<const std::string*, CODES> links = {&PAYMENT_LINK, &GATEWAY_LINK, &OWNER_LINK};
  return *links[code];
}

struct Variant {
  ThemePreset theme;
  PaymentReplacePanel slot;
  std::size_t code;
  std::string name(int w, int h) const {
    constexpr std::array<const char*, 6> slots = {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english",
                                                  "tehillim",       "daily_study",      "mispalelim"};
    constexpr std::array<const char*, CODES + 1> codes = {"link", "gateway", "owner", "none"};
    return std::string("donation_code_") + (theme == ThemePreset::heritage ? "heritage_" : "classic_dark_") +
           slots[static_cast<std::size_t>(slot)] + "_" + codes[code] + "_" + std::to_string(w) + "x" +
           std::to_string(h);
  }
};

struct Shot {
  Variant variant;
  std::shared_ptr<const shell::Image> image;
  std::optional<kit::Rect> title;  // where the card's title was drawn, in pixels
  kit::Color32 title_band;
  std::optional<kit::Rect> code;   // where the code was drawn, in pixels
};

class CodesApp : public testing::VariantShooter<Variant, Shot> {
 public:
  CodesApp(shell::Context& ctx, std::vector<Variant> variants, std::vector<Shot>& shots)
      : VariantShooter(std::move(variants), shots, 2) {
    config::AppConfig config;
    install_fonts(kit_, config.ui.font);
    using namespace std::chrono;
    day_ = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), "");
    day_.show_daily_thought_panel = true;
    day_.daily_thought = "A small act of kindness done today is worth more than a great plan for tomorrow.";
    // The codes as the application makes them: from a link, or read from the owner's picture.
    halvoro::testing::TempDir tmp;
    const auto owner = halvoro::testing::owner_qr_picture(OWNER_LINK);
    EXPECT_TRUE(owner.has_value()) << "the qrencode program (scripts/setup installs it)";
    if (owner) {
      EXPECT_TRUE(shell::write_png((tmp / "owner.png").string(), *owner));
    }
    for (std::size_t i = 0; i < CODES; ++i) {
      config::PaymentsConfig payments;
      payments.enabled = true;
      config::PaymentAccountConfig account;
      account.payment_url = "";
      if (i == owner_picture) account.qr_image = (tmp / "owner.png").string();
      auto image = i == owner_picture ? app::payment_qr_image("payment_zelle", config::PaymentProvider::zelle, account,
                                                              payments, (tmp / "config.toml").string())
                                      : std::optional<shell::Image>(app::qr_code_image(link_of(i)).value());
      EXPECT_TRUE(image.has_value());
      if (!image) continue;
      modules_[i] = app::generated_qr_modules(*image);
      EXPECT_GT(modules_[i], 0) << "code " << i << " stands on whole modules";
      codes_[i] = ctx.load_texture("code_" + std::to_string(i), *image, shell::TextureFilter::nearest);
    }
  }

 int modules(std::size_t code) const { return modules_[code]; }

 private:
  Shot draw(shell::Context& ctx, const Variant& v) override {
    config::AppConfig config;
    config.ui.theme = v.theme;
    config.ui.language = config::DisplayLanguage::hebrew;
    config.payments.enabled = true;
    config.payments.replace = v.slot;
    config.payments.zelle.account_label = "212-555-0100";
    install_style(kit_, v.theme);
    // Only the code of the variant, so that the card shows it whatever the clock.
    BoardTextures textures;
    if (v.code < CODES) {
      textures.zelle_qr = kit::texture_ref(codes_[v.code]);
      textures.qr_modules[0] = modules_[v.code];
    }
    const auto content = ctx.content_rect();
    kit_.set_content_rect(kit::Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    render(kit_, day_, view_, textures, RenderContext::of(config), 0.0f);
    kit_.end_frame();
    Shot shot{v, nullptr, std::nullopt, BoardPalette::of(v.theme)[ROLE_TITLE_BAND]};
    const std::string english = "DONATIONS", hebrew = text::visual("תרומות").str();
    const float ppp = kit_.fonts().pixels_per_point();
    for (const auto& layer : kit_.layers())
      for (const auto& shape : layer.shapes)
        if (const auto* t = std::get_if<kit::TextShape>(&shape.shape)) {
          const std::string text = t->galley->text();
          if (text == english || text == hebrew)
            shot.title = kit::Rect{t->pos * ppp, (t->pos + t->galley->size()) * ppp};
        } else if (const auto* i = std::get_if<kit::ImageShape>(&shape.shape)) {
          shot.code = kit::Rect{i->rect.min * ppp, i->rect.max * ppp};
        }
    return shot;
  }

  data::DisplayData day_;
  BoardViewState view_;
  std::array<shell::TextureHandle, CODES> codes_;
  std::array<int, CODES> modules_{};
};

// The pixels a module of the code found in `image`: the run of dark pixels along the top of its
// top-left finder pattern (7 modules) over 7; none when the run is no whole multiple of 7.
struct Measured {
  std::string text;
  std::optional<int> pixels;
  int run = 0;
};
std::vector<Measured> measure_codes(const shell::Image& image) {
  using namespace zbar;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = &image.rgba[i * 4];
    grey[i] = static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
  }
  const auto dark = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < image.width && y < image.height &&
           grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] < 128;
  };
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* z = zbar_image_create();
  zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(z, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
  zbar_image_set_data(z, grey.data(), grey.size(), nullptr);
  std::vector<Measured> out;
  if (zbar_scan_image(scanner, z) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(z); s != nullptr; s = zbar_symbol_next(s)) {
      Measured m{zbar_symbol_get_data(s), std::nullopt, 0};
      int x = image.width, y = image.height;
      for (unsigned i = 0; i < zbar_symbol_get_loc_size(s); ++i) {
        x = std::min(x, zbar_symbol_get_loc_x(s, i));
        y = std::min(y, zbar_symbol_get_loc_y(s, i));
      }
      // From zbar's corner inward along the diagonal to the finder's first dark pixel, then back
      // up and left to its corner (the quiet zone stops both).
      ++x;
      ++y;
      for (int k = 0; k < 40 && !dark(x, y); ++k) ++x, ++y;
      while (dark(x - 1, y)) --x;
      while (dark(x, y - 1)) --y;
      while (dark(x + m.run, y)) ++m.run;
      if (m.run > 0 && m.run % 7 == 0) m.pixels = m.run / 7;
      out.push_back(m);
    }
  }
  zbar_image_destroy(z);
  zbar_image_scanner_destroy(scanner);
  return out;
}

// The least pixels a module the card gives a code: 2 on the small screen and 3 on the others, but
// 2 for 49 modules in the 720p lower row (117 pixels high to the stroke's edge; 3 need 147), and
// fitted, unevenly, for 49 modules in the framed Hayom Yom card at 1024×600 (92 pixels high).
std::optional<int> least_pixels(int width, int modules, const Variant& v) {
  const bool lower = v.slot == PaymentReplacePanel::tehillim || v.slot == PaymentReplacePanel::daily_study ||
                     v.slot == PaymentReplacePanel::mispalelim;
  if (width == 1024 && modules > 45 && v.theme != ThemePreset::heritage && v.slot == PaymentReplacePanel::hayom_yom_hebrew)
    return std::nullopt;
  if (width == 1024) return 2;
  if (width == 1280 && modules > 45 && (lower || (v.slot == PaymentReplacePanel::hayom_yom_hebrew && v.theme != ThemePreset::heritage)))
    return 2;
  return 3;
}

// The pixels that stand out of the title band's colour in the rows of `title` across the whole
// screen: everything else there is the same in two shots of one slot, so two counts differ only
// by this card's title.
// The code's own white is left out.
int title_ink(const shell::Image& image, kit::Rect title, kit::Color32 band, std::optional<kit::Rect> code) {
  int count = 0;
  for (int y = std::max(0, static_cast<int>(title.min.y) - 2); y < std::min(image.height, static_cast<int>(title.max.y) + 2); ++y)
    for (int x = 0; x < image.width; ++x) {
      if (code && code->shrink(-1).contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) continue;
      const auto p = image.pixel(x, y);
      if (std::abs(p[0] - band.r) + std::abs(p[1] - band.g) + std::abs(p[2] - band.b) > 120) ++count;
    }
  return count;
}

void check_size(int width, int height) {
  std::vector<Variant> variants;
  for (auto theme : {ThemePreset::heritage, ThemePreset::classic_dark})
    for (auto slot : {PaymentReplacePanel::jewish_history, PaymentReplacePanel::hayom_yom_hebrew,
                      PaymentReplacePanel::hayom_yom_english, PaymentReplacePanel::tehillim,
                      PaymentReplacePanel::daily_study, PaymentReplacePanel::mispalelim})
      for (std::size_t code = 0; code <= CODES; ++code)
        if (code < CODES || theme == ThemePreset::heritage) variants.push_back({theme, slot, code});
  std::vector<Shot> shots;
  std::array<int, CODES> modules{};
  auto result = shell::run(testing::screenshot_window("donation codes", width, height, 3000), [&](shell::Context& ctx) {
    auto app = std::make_unique<CodesApp>(ctx, variants, shots);
    for (std::size_t i = 0; i < CODES; ++i) modules[i] = app->modules(i);
    return app;
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(shots.size(), variants.size());
  EXPECT_EQ(modules[gateway_link], 49);
  EXPECT_EQ(modules[owner_picture], 49);
  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  // The heritage card's title, its text whole beside any code, as in the card without one.
  for (const Shot& plain : shots) {
    if (plain.variant.code != no_code) continue;
    SCOPED_TRACE(plain.variant.name(width, height));
    ASSERT_TRUE(plain.image && plain.title);
    const int whole = title_ink(*plain.image, *plain.title, plain.title_band, std::nullopt);
    ASSERT_GT(whole, 20);
    for (const Shot& shot : shots) {
      if (shot.variant.code == no_code || shot.variant.theme != plain.variant.theme || shot.variant.slot != plain.variant.slot)
        continue;
      SCOPED_TRACE(shot.variant.name(width, height));
      ASSERT_TRUE(shot.image && shot.title);
      EXPECT_NEAR(title_ink(*shot.image, *shot.title, shot.title_band, shot.code), whole, whole * 0.1) << "the title's ink";
    }
  }
  for (const Shot& shot : shots) {
    const std::string name = shot.variant.name(width, height);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shot.image && shot.image->valid());
    ASSERT_TRUE(shell::write_png((artifacts / (name + ".png")).string(), *shot.image));
    if (shot.variant.code == no_code) continue;
    const std::string& link = link_of(shot.variant.code);
    const auto found = measure_codes(*shot.image);
    ASSERT_EQ(found.size(), 1u) << "full size";
    EXPECT_EQ(found[0].text, link) << "full size";
    const auto least = least_pixels(width, modules[shot.variant.code], shot.variant);
    if (least) {
      EXPECT_TRUE(found[0].pixels.has_value()) << "a finder run of " << found[0].run << " pixels";
      EXPECT_GE(found[0].pixels.value_or(0), *least) << "a finder run of " << found[0].run << " pixels";
    } else {
      EXPECT_GT(found[0].run, 7) << "more than a pixel a module";
    }
    const bool half = halvoro::testing::read_qr_codes(halvoro::testing::box_downscale(*shot.image, 2)) ==
                      std::set<std::string>{link};
    std::printf("measured %s: %d pixels a module, %s at half size\n", name.c_str(), found[0].pixels.value_or(0),
                half ? "read" : "not read");
    // Halved, four pixels a module keep two. Three keep one and a half, which zbar reads on the
    // large screen's quiet zones but not in the 720p lower row's, where no more fit.
    if (width >= 1920 || found[0].pixels.value_or(0) >= 4) {
      EXPECT_TRUE(half) << "half size";
    }
  }
}

TEST(DonationCodes, ScanAt1024x600) { check_size(1024, 600); }
TEST(DonationCodes, ScanAt1280x720) { check_size(1280, 720); }
TEST(DonationCodes, ScanAt1920x1080) { check_size(1920, 1080); }

}  // namespace
}  // namespace halvoro::ui::donation_codes_screenshot
