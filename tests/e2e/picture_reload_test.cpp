// The donation card across configuration applies while its pictures come from a slow server: the
// board in a real window, the code a picture address on a loopback server that holds its answers
// until the test lets them go. A hot reload that leaves the picture's address alone keeps showing
// the code while it is fetched again; one that names a new address shows nothing in the card
// until the new picture is there; in neither does the card claim that no payment method is
// configured. A picture that never loaded says so in words of its own.

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/app/board/payment_qr.h"
#include "src/text/bidi.h"
#include "src/ui/donations.h"
#include "src/ui/kit/ui.h"
#include "support/loopback_server.h"
#include "support/owner_qr.h"
#include "support/temp_dir.h"
#include "ui_display/qr_reader.h"

namespace halvoro::e2e::picture_reload {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* NO_PAYMENT_EN = "No payment method configured";
constexpr const char* NO_PAYMENT_HE = "לא הוגדר אמצעי תשלום";
constexpr std::array<const char*, 2> CODES = {"https://cash.app/$HalvoroFirst", "https://cash.app/$HalvoroSecond"};

// What the board's kit recorded for one frame: whether it drew the "no payment" text, the text
// that the configured pictures did not load, and a code.
struct CardRecord {
  bool no_payment_text = false;
  bool unavailable_text = false;
  bool code = false;
};
CardRecord record_of(ui::kit::Context& kit) {
  CardRecord r;
  const auto says = [](const std::string& text, std::string_view en, std::string_view he) {
    return text.find(en) != std::string::npos || text.find(he) != std::string::npos ||
           text.find(text::visual(he).str()) != std::string::npos;
  };
  for (const auto& layer : kit.layers())
    for (const auto& s : layer.shapes) {
      if (std::holds_alternative<ui::kit::ImageShape>(s.shape)) r.code = true;
      if (const auto* t = std::get_if<ui::kit::TextShape>(&s.shape)) {
        const std::string text = t->galley->text();
        r.no_payment_text = r.no_payment_text || says(text, NO_PAYMENT_EN, NO_PAYMENT_HE);
        r.unavailable_text = r.unavailable_text ||
                             says(text, ui::PAYMENT_CODE_UNAVAILABLE_EN, ui::PAYMENT_CODE_UNAVAILABLE_HE);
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
  int failed_false_text = 0;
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
        out_.decoded_during_load = join(halvoro::testing::read_qr_codes(shot->image()));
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
      case 4:  // a picture that never loaded: now the card says so, in its own words
        out_.failed_false_text += card.no_payment_text;
        if (requests_ >= 4 && !app_->pictures_pending() && card.unavailable_text) {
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
  EXPECT_TRUE(phases.failed_text_shown) << "a picture that never loaded says so";
  EXPECT_EQ(phases.failed_false_text, 0) << "a configured method is never called unconfigured";
}

// [SECTION] A picture host that stops answering

// The board with an owner's QR picture from a host that answers, then hangs (each request held
// past the board's whole-download limit) while a configuration is applied. Every frame's card and
// every screenshot's code are recorded.
struct HostDownRecord {
  int frames = 0;
  int no_payment_frames = 0;
  int frames_without_code = 0;  // once the code was first shown
  int first_code_frame = 0;     // the frame, counted from 1, that first drew a code
  bool reload_settled = false;  // the apply's download gave up and the board went on
  std::vector<std::string> decoded;  // per screenshot
};

// What a run of the board does once its code is shown.
enum class Then {
  apply_while_hanging,  // hang the host, apply a configuration, wait for its download to give up
  wait_for_downloads,   // let the downloads end, then a screenshot 30 frames later
  close,                // a screenshot of the frame that first drew the code, then close
};

class HostDownBoard final : public shell::App {
 public:
  HostDownBoard(shell::Context& ctx, fs::path path, std::string url, std::atomic<int>& requests,
                std::atomic<bool>& hang, Then then, HostDownRecord& out)
      : path_(std::move(path)), url_(std::move(url)), requests_(requests), hang_(hang), then_(then), out_(out) {
    app_ = std::make_unique<app::HalvoroApp>(ctx, config::AppConfig::load_or_default(path_).value(), path_.string());
  }

  void update(shell::Context& ctx) override {
    for (const auto& event : ctx.events())
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) {
        std::string texts;
        for (const auto& t : halvoro::testing::read_qr_codes(shot->image())) texts += t;
        out_.decoded.push_back(texts);
        if (phase_ == 3) ctx.request_close();
      }
    app_->update(ctx);
    const CardRecord card = record_of(app_->kit());
    ++out_.frames;
    out_.no_payment_frames += card.no_payment_text;
    if (shown_) out_.frames_without_code += !card.code;
    if (card.code && out_.first_code_frame == 0) out_.first_code_frame = out_.frames;
    switch (phase_) {
      case 0:  // the picture shown
        if (then_ == Then::close && card.code) {
          shown_ = true;
          ctx.request_screenshot();
          phase_ = 3;
        } else if (card.code && !app_->pictures_pending()) {
          shown_ = true;
          ctx.request_screenshot();
          if (then_ == Then::apply_while_hanging) {
            hang_ = true;
            rewrite(path_, board_config(url_, "applied while the host is down"), 2);
            phase_ = 1;
          } else {
            phase_ = 2;
          }
        }
        break;
      case 1:  // the apply's download held, then given up
        if (requests_ >= 2 && app_->pictures_pending() && (++held_ == 30 || held_ % 240 == 0)) ctx.request_screenshot();
        if (requests_ >= 2 && !app_->pictures_pending()) {
          out_.reload_settled = true;
          phase_ = 2;
        }
        break;
      case 2:  // a while after
        if (++after_ == 30) {
          ctx.request_screenshot();
          phase_ = 3;
        }
        break;
      default: break;
    }
    ctx.request_repaint();
  }
  std::array<std::uint8_t, 4> clear_color() const override { return app_->clear_color(); }

 private:
  std::unique_ptr<app::HalvoroApp> app_;
  fs::path path_;
  std::string url_;
  std::atomic<int>& requests_;
  std::atomic<bool>& hang_;
  Then then_;
  HostDownRecord& out_;
  int phase_ = 0, held_ = 0, after_ = 0;
  bool shown_ = false;
};

TEST(PictureReload, APictureHostThatStopsAnsweringLeavesTheLastGoodCodeOnTheBoard) {
  halvoro::testing::TempDir tmp;
  const std::string link = "https://enroll.zellepay.com/qr-codes?data=halvoro-owner-picture";
  const auto picture = halvoro::testing::owner_qr_picture(link);
  ASSERT_TRUE(picture.has_value()) << "the qrencode program (scripts/setup installs it)";
  const auto png = shell::encode_png(*picture);
  ASSERT_TRUE(png.has_value());
  std::string bytes(png->begin(), png->end());

  std::atomic<int> requests{0};
  std::atomic<bool> hang{false}, down{false};
  halvoro::testing::LoopbackServer server;
  halvoro::testing::HandlerGate gate;  // after the server: let go before it joins its handlers
  const auto wait = gate.waiter(90s);   // longer than the board waits for a download
  std::mutex bytes_mutex;  // the picture is renewed between runs
  server.server().Get("/owner.png", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    if (down) {
      res.status = 503;
      return;
    }
    if (hang) {
      // Let go only once the board has given up (or has gone): it is no answer to keep.
      wait();
      res.status = 503;
      return;
    }
    std::lock_guard lock(bytes_mutex);
    res.set_content(bytes, "image/png");
  });
  server.start();
  const std::string url = server.base_url() + "/owner.png";
  const fs::path path = tmp / "config.toml";
  ASSERT_TRUE(board_config(url, "first").save(path).has_value());

  const auto run = [&](Then then, HostDownRecord& record) {
    shell::Options options;
    options.title = "Halvoro picture host down";
    options.width = 1280;
    options.height = 720;
    options.vsync = false;
    options.max_frames = 200000;  // the test closes the window itself; a stuck phase ends here
    auto result = shell::run(options, [&](shell::Context& ctx) {
      return std::make_unique<HostDownBoard>(ctx, path, url, requests, hang, then, record);
    });
    ASSERT_TRUE(result.has_value()) << result.error();
  };

  HostDownRecord running;
  run(Then::apply_while_hanging, running);
  EXPECT_TRUE(running.reload_settled) << "the apply's download ended";
  EXPECT_EQ(running.no_payment_frames, 0) << "of " << running.frames << " frames";
  EXPECT_EQ(running.frames_without_code, 0) << "the code stays while the host hangs and after";
  ASSERT_GE(running.decoded.size(), 3u) << "before, during and after the apply";
  for (const auto& texts : running.decoded) EXPECT_EQ(texts, link);

  // Restarted while the host still hangs: the copy kept beside the configuration is on the first
  // frame, not once the download gives up.
  ASSERT_FALSE(fs::is_empty(tmp / ".board-pictures"));
  const int before_restart = requests;
  HostDownRecord hanging;
  run(Then::close, hanging);
  std::printf("measured restart with a hanging picture host: the kept code on frame %d\n", hanging.first_code_frame);
  EXPECT_EQ(hanging.first_code_frame, 1);
  EXPECT_EQ(hanging.no_payment_frames, 0);
  EXPECT_GT(requests, before_restart) << "the picture was asked for again";
  ASSERT_EQ(hanging.decoded.size(), 1u);
  EXPECT_EQ(hanging.decoded[0], link);

  // Restarted while the host refuses: the kept copy stays, through the failed download and after.
  gate.open();
  hang = false;
  down = true;
  HostDownRecord restarted;
  run(Then::wait_for_downloads, restarted);
  EXPECT_EQ(restarted.first_code_frame, 1);
  EXPECT_EQ(restarted.no_payment_frames, 0) << "of " << restarted.frames << " frames";
  EXPECT_EQ(restarted.frames_without_code, 0);
  ASSERT_FALSE(restarted.decoded.empty());
  for (const auto& texts : restarted.decoded) EXPECT_EQ(texts, link);

  // Restarted while the host answers with a new picture: the kept one first, then the new one, which
  // is kept in its place.
  const std::string new_link = "https://enroll.zellepay.com/qr-codes?data=halvoro-owner-picture-renewed";
  const auto renewed = halvoro::testing::owner_qr_picture(new_link);
  ASSERT_TRUE(renewed.has_value());
  const auto renewed_png = shell::encode_png(*renewed);
  ASSERT_TRUE(renewed_png.has_value());
  {
    std::lock_guard lock(bytes_mutex);
    bytes.assign(renewed_png->begin(), renewed_png->end());
  }
  down = false;
  HostDownRecord replaced;
  run(Then::wait_for_downloads, replaced);
  EXPECT_EQ(replaced.first_code_frame, 1);
  EXPECT_EQ(replaced.no_payment_frames, 0);
  EXPECT_EQ(replaced.frames_without_code, 0);
  ASSERT_FALSE(replaced.decoded.empty());
  EXPECT_EQ(replaced.decoded.back(), new_link) << "the download replaced the kept copy on the board";
  std::size_t kept_files = 0;
  for (const auto& entry : fs::directory_iterator(tmp / ".board-pictures")) {
    ++kept_files;
    EXPECT_EQ(halvoro::testing::read_file(entry.path()), bytes) << "and on disk";
  }
  EXPECT_EQ(kept_files, 1u);
}

}  // namespace
}  // namespace halvoro::e2e::picture_reload
