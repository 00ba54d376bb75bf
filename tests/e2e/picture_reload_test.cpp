// The donation card across configuration applies while its pictures come from a slow server: the
// board in a real window, the code a picture address on a loopback server that holds its answers
// until the test lets them go. A hot reload that leaves the picture's address alone keeps showing
// the code while it is fetched again; one that names a new address shows nothing in the card
// until the new picture is there; in neither does the card claim that no payment method is
// configured. That message appears only once the configured picture has failed.

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/app/board/payment_qr.h"
#include "src/text/bidi.h"
#include "src/ui/kit/ui.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "ui_display/qr_reader.h"

namespace halvoro::e2e::picture_reload {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* NO_PAYMENT_EN = "No payment method configured";
constexpr const char* NO_PAYMENT_HE = "לא הוגדר אמצעי תשלום";
constexpr std::array<const char*, 2> CODES = {"https://cash.app/$HalvoroFirst", "https://cash.app/$HalvoroSecond"};

// What the board's kit recorded for one frame: whether it drew the "no payment" text, and a code.
struct CardRecord {
  bool no_payment_text = false;
  bool code = false;
};
CardRecord record_of(ui::kit::Context& kit) {
  CardRecord r;
  const std::string he = text::visual(NO_PAYMENT_HE).str();
  for (const auto& layer : kit.layers())
    for (const auto& s : layer.shapes) {
      if (std::holds_alternative<ui::kit::ImageShape>(s.shape)) r.code = true;
      if (const auto* t = std::get_if<ui::kit::TextShape>(&s.shape)) {
        const std::string text = t->galley->text();
        if (text.find(NO_PAYMENT_EN) != std::string::npos || text == he || text.find(NO_PAYMENT_HE) != std::string::npos)
          r.no_payment_text = true;
      }
    }
  return r;
}

config::AppConfig board_config(const std::string& picture_url, const std::string& ticker) {
  auto config = config::AppConfig::defaults();
  config.sample_mode = true;
  config.onboarding_completed = true;
  config.ticker_text = ticker;
  config.payments.enabled = true;
  config.payments.replace = config::PaymentReplacePanel::jewish_history;
  for (auto p : config::PAYMENT_PROVIDERS) config.payments.account(p).enabled = false;
  config.payments.zelle.enabled = true;
  config.payments.zelle.payment_url = "";  // no link: the picture address is the code
  config.payments.zelle.qr_image = picture_url;
  return config;
}

// Saves `config` to `path` with a modification time `bump` seconds later than the file's.
void rewrite(const fs::path& path, const config::AppConfig& config, int bump) {
  const auto before = fs::last_write_time(path);
  ASSERT_TRUE(config.save(path).has_value());
  fs::last_write_time(path, before + std::chrono::seconds(bump));
}

struct Phases {
  // Frames drawn while a held picture request was waiting, and what they showed.
  int held_same_frames = 0, held_same_without_code = 0, held_same_false_text = 0;
  int held_new_frames = 0, held_new_with_code = 0, held_new_false_text = 0;
  bool new_code_shown = false;
  bool failed_text_shown = false;
  std::string decoded_during_load;
};

class ReloadingBoard final : public shell::App {
 public:
  ReloadingBoard(shell::Context& ctx, fs::path path, std::string base, std::atomic<int>& requests,
                 std::atomic<bool>& hold, halvoro::testing::HandlerGate& gate, Phases& out)
      : path_(std::move(path)), base_(std::move(base)), requests_(requests), hold_(hold), gate_(gate), out_(out) {
    app_ = std::make_unique<app::HalvoroApp>(ctx, config::AppConfig::load_or_default(path_).value(), path_.string());
  }

  void update(shell::Context& ctx) override {
    for (const auto& event : ctx.events())
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event))
        out_.decoded_during_load = join(halvoro::testing::read_qr_codes(*shot->image));
    app_->update(ctx);
    const CardRecord card = record_of(app_->kit());
    switch (phase_) {
      case 0:  // the first load, answered at once
        if (card.code && !app_->pictures_pending()) {
          hold_ = true;
          rewrite(path_, board_config(base_ + "/first.png", "reloaded"), 2);
          phase_ = 1;
        }
        break;
      case 1:  // the same address fetched again, held
        if (requests_ >= 2 && app_->pictures_pending()) {
          ++out_.held_same_frames;
          out_.held_same_without_code += !card.code;
          out_.held_same_false_text += card.no_payment_text;
          if (out_.held_same_frames == 5) ctx.request_screenshot();
          if (out_.held_same_frames == 30) {
            rewrite(path_, board_config(base_ + "/second.png", "reloaded"), 4);
            phase_ = 2;
          }
        }
        break;
      case 2:  // a new address, held
        if (requests_ >= 3 && app_->pictures_pending()) {
          ++out_.held_new_frames;
          out_.held_new_with_code += card.code;
          out_.held_new_false_text += card.no_payment_text;
          if (out_.held_new_frames == 30) {
            gate_.open();
            phase_ = 3;
          }
        }
        break;
      case 3:  // let go: the new code comes
        if (!app_->pictures_pending() && card.code) {
          out_.new_code_shown = true;
          rewrite(path_, board_config(base_ + "/missing.png", "reloaded"), 6);
          phase_ = 4;
        }
        break;
      case 4:  // a picture that fails: now the card may say so
        if (requests_ >= 4 && !app_->pictures_pending() && card.no_payment_text) {
          out_.failed_text_shown = true;
          ctx.request_close();
        }
        break;
    }
    ctx.request_repaint();
  }
  std::array<std::uint8_t, 4> clear_color() const override { return app_->clear_color(); }

 private:
  static std::string join(const std::set<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += t;
    return out;
  }

  std::unique_ptr<app::HalvoroApp> app_;
  fs::path path_;
  std::string base_;
  std::atomic<int>& requests_;
  std::atomic<bool>& hold_;
  halvoro::testing::HandlerGate& gate_;
  Phases& out_;
  int phase_ = 0;
};

TEST(PictureReload, TheDonationCardNeverSaysNoPaymentWhileItsPictureLoads) {
  halvoro::testing::TempDir tmp;
  std::map<std::string, std::string> pngs;
  for (std::size_t i = 0; i < CODES.size(); ++i) {
    auto image = app::qr_code_image(CODES[i]);
    ASSERT_TRUE(image.has_value());
    auto bytes = shell::encode_png(*image);
    ASSERT_TRUE(bytes.has_value());
    pngs[i == 0 ? "/first.png" : "/second.png"] = std::string(bytes->begin(), bytes->end());
  }
  std::atomic<int> requests{0};
  std::atomic<bool> hold{false};
  halvoro::testing::LoopbackServer server;
  halvoro::testing::HandlerGate gate;  // after the server: let go before it joins its handlers
  const auto wait = gate.waiter(60s);
  server.server().Get(R"(/(\w+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    if (hold) wait();
    auto it = pngs.find(req.path);
    if (it == pngs.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "image/png");
  });
  server.start();

  const fs::path path = tmp / "config.toml";
  ASSERT_TRUE(board_config(server.base_url() + "/first.png", "first").save(path).has_value());
  Phases phases;
  shell::Options options;
  options.title = "Halvoro picture reload";
  options.width = 1280;
  options.height = 720;
  options.vsync = false;
  options.max_frames = 100000;  // the test closes the window itself; a stuck phase ends here
  auto result = shell::run(options, [&](shell::Context& ctx) {
    return std::make_unique<ReloadingBoard>(ctx, path, server.base_url(), requests, hold, gate, phases);
  });
  gate.open();
  ASSERT_TRUE(result.has_value()) << result.error();

  EXPECT_EQ(phases.held_same_frames, 30) << "the reload with the same address was seen loading";
  EXPECT_EQ(phases.held_same_without_code, 0) << "the code stays on the card while it is fetched again";
  EXPECT_EQ(phases.held_same_false_text, 0);
  EXPECT_EQ(phases.decoded_during_load, CODES[0]) << "the kept code scans during the load";
  EXPECT_EQ(phases.held_new_frames, 30) << "the reload with a new address was seen loading";
  EXPECT_EQ(phases.held_new_with_code, 0) << "the old code is not shown for a new address";
  EXPECT_EQ(phases.held_new_false_text, 0);
  EXPECT_TRUE(phases.new_code_shown);
  EXPECT_TRUE(phases.failed_text_shown) << "a failed picture still says so";
}

}  // namespace
}  // namespace halvoro::e2e::picture_reload
