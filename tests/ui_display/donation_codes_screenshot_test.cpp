// The donation codes read back from the real window by a QR decoder, as a phone in the pews would:
// the card in a lower-row slot (the board's lowest card, the daily-thought row shown) and in the
// Jewish History slot, at the three screen sizes a shul has, in both card styles. Every configured
// code decodes from the screenshot, and on the largest screen also from the screenshot scaled to
// half its size (a phone further back); the PNGs are kept under the build directory's artifacts/.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/app/board/payment_qr.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/shell_texture.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"
#include "ui_display/qr_reader.h"
#include "ui_display/variant_shooter.h"

namespace halvoro::ui::donation_codes_screenshot {
namespace {

using config::PaymentProvider;
using config::PaymentReplacePanel;
using config::ThemePreset;

// Two payment links of the length the link rules give (29-module codes at level M).
constexpr std::array<const char*, 2> LINKS = {"https://enroll.zellepay.com/qr-codes?data=halvoro-main",
                                              "https://cash.app/$HalvoroShulMain"};

struct Variant {
  ThemePreset theme;
  PaymentReplacePanel slot;
  std::size_t code;  // which of LINKS the card shows
  std::string name(int w, int h) const {
    constexpr std::array<const char*, 6> slots = {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english",
                                                  "tehillim",       "daily_study",      "mispalelim"};
    return std::string("donation_code_") + (theme == ThemePreset::heritage ? "heritage_" : "classic_dark_") +
           slots[static_cast<std::size_t>(slot)] + "_" + std::to_string(code) + "_" + std::to_string(w) + "x" +
           std::to_string(h);
  }
};

struct Shot {
  Variant variant;
  std::shared_ptr<const shell::Image> image;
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
    for (std::size_t i = 0; i < LINKS.size(); ++i) {
      auto image = app::qr_code_image(LINKS[i]);
      EXPECT_TRUE(image.has_value());
      modules_[i] = app::generated_qr_modules(*image);
      EXPECT_GT(modules_[i], 0);
      codes_[i] = ctx.load_texture("code_" + std::to_string(i), *image, shell::TextureFilter::nearest);
    }
  }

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
    (v.code == 0 ? textures.zelle_qr : textures.cash_app_qr) = kit::texture_ref(codes_[v.code]);
    textures.qr_modules[v.code] = modules_[v.code];
    const auto content = ctx.content_rect();
    kit_.set_content_rect(kit::Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    render(kit_, day_, view_, textures, RenderContext::of(config), 0.0f);
    kit_.end_frame();
    return {v, nullptr};
  }

  data::DisplayData day_;
  BoardViewState view_;
  std::array<shell::TextureHandle, 2> codes_;
  std::array<int, 2> modules_{};
};

void check_size(int width, int height) {
  std::vector<Variant> variants;
  for (auto theme : {ThemePreset::heritage, ThemePreset::classic_dark})
    for (auto slot : {PaymentReplacePanel::tehillim, PaymentReplacePanel::daily_study, PaymentReplacePanel::mispalelim,
                      PaymentReplacePanel::jewish_history})
      for (std::size_t code = 0; code < LINKS.size(); ++code) variants.push_back({theme, slot, code});
  std::vector<Shot> shots;
  auto result = shell::run(testing::screenshot_window("donation codes", width, height, 900),
                           [&](shell::Context& ctx) { return std::make_unique<CodesApp>(ctx, variants, shots); });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(shots.size(), variants.size());
  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  for (const Shot& shot : shots) {
    const std::string name = shot.variant.name(width, height);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shot.image && shot.image->valid());
    ASSERT_TRUE(shell::write_png((artifacts / (name + ".png")).string(), *shot.image));
    const std::string link = LINKS[shot.variant.code];
    EXPECT_EQ(halvoro::testing::read_qr_codes(*shot.image), std::set<std::string>{link}) << "full size";
    // At half the size a code of 3 pixels a module keeps 1.5; the smaller screens draw 2, which
    // halved is a pixel a module: past what a decoder can be asked to read.
    if (width >= 1920) {
      EXPECT_EQ(halvoro::testing::read_qr_codes(halvoro::testing::box_downscale(*shot.image, 2)),
                std::set<std::string>{link})
          << "half size";
    }
  }
}

TEST(DonationCodes, ScanAt1024x600) { check_size(1024, 600); }
TEST(DonationCodes, ScanAt1280x720) { check_size(1280, 720); }
TEST(DonationCodes, ScanAt1920x1080) { check_size(1920, 1080); }

}  // namespace
}  // namespace halvoro::ui::donation_codes_screenshot
