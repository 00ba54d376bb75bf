// The Donations page: each payment method's preview of what its QR code opens, its picture section
// (typed source, packaged pictures, the import that answers with the reason it cannot run here),
// the shared-card warning, the gateway fields and the rotation's clamp.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "app/settings/page_fixture.h"
#include "src/app/settings/editor/pictures.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using config::PaymentAccountConfig;
using halvoro::testing::PageFixture;
using halvoro::testing::ScopedWorkingDirectory;
using halvoro::testing::TempDir;

// Puts the four parts of the page together in one function, so that they share one environment and
// are drawn in the same frame.
void donations_page(PageEnv& env) {
  donation_card_toggle_body(env);
  payment_methods_editor(env);
  campaign_tracking_body(env);
  rotation_body(env);
}

// Builds the page from the defaults, with the payment settings changed by setup. An empty function
// tests false and is skipped, so calling this without arguments gives the plain defaults.
PageFixture donations(const std::function<void(config::PaymentsConfig&)>& setup = {}) {
  auto c = config::AppConfig::defaults();
  if (setup) setup(c.payments);
  return PageFixture(PageFixture::page(donations_page), c);
}

// One payment setup and the label it must produce. The second label must be absent from the same
// frame, which shows that one rule took precedence over another.
struct PreviewCase {
  const char* name;
  std::function<void(config::PaymentsConfig&)> setup;
  const char* shown;      // a label of the frame
  const char* not_shown;  // or nullptr
};

TEST(PaymentMethodsPreview, ShowsTheLinkTheErrorOrTheZelleNote) {
  // Venmo and the custom link are switched on in their rows, because a method that is off draws
  // just its switch and no preview.
  const PreviewCase cases[] = {
      {"Cash App label as cashtag",
       [](auto& p) {
         p.cash_app.payment_url = "";
         p.cash_app.account_label = " $Give1 ";
       },
       "QR will open: https://cash.app/$Give1", nullptr},
      {"cashtag without a letter", [](auto& p) { p.cash_app.payment_url = "$123"; },
       "Cashtag must contain 1-20 letters, numbers, or underscores and include a letter.", "QR will open: "},
      {"Venmo over http",
       [](auto& p) {
         p.venmo.enabled = true;
         p.venmo.payment_url = "http://venmo.com/u/shul";
       },
       "payment URL must begin with https://.", nullptr},
      {"blank imported data checks the link",
       [](auto& p) {
         p.venmo.enabled = true;
         p.venmo.payment_url = "http://venmo.com/u/shul";
         // Whitespace alone does not count as an imported picture, so the plain http link is still
         // checked and refused.
         p.venmo.qr_image_data = " \n ";
       },
       "payment URL must begin with https://.", "Imported QR image will be displayed instead of the payment link."},
      {"imported data wins over a bad link",
       [](auto& p) {
         p.venmo.enabled = true;
         p.venmo.payment_url = "http://venmo.com/u/shul";
         // With real data present the link is not judged at all, although it is the same http
         // address that fails in the rows above.
         p.venmo.qr_image_data = "iVBORw0KGgo=";
       },
       "Imported QR image will be displayed instead of the payment link.", "payment URL must begin with https://."},
      {"Zelle blank", [](auto& p) { p.zelle.payment_url = "  "; },
       "Zelle: import the official 'My Code' QR image from your banking app.", nullptr},
      {"custom link",
       [](auto& p) {
         p.custom.enabled = true;
         p.custom.payment_url = "https://donate.example.org/shul";
       },
       "QR will open: https://donate.example.org/shul", nullptr},
  };
  // Every row gets its own page, so no open section or edited value carries over.
  for (const auto& c : cases) {
    auto page = donations(c.setup);
    page.h.frame();
    EXPECT_TRUE(page.h.has_label(c.shown)) << c.name;
    if (c.not_shown != nullptr) {
      EXPECT_FALSE(page.h.has_label(c.not_shown)) << c.name;
    }
  }
}

TEST(PaymentMethodsPreview, OnlyZelleWithoutALinkStartsWithItsPictureSectionOpen) {
  auto blank = donations([](auto& p) { p.zelle.payment_url = ""; });
  blank.h.frame();
  ASSERT_NE(blank.h.find("payment_account/Zelle/Import official QR image"), nullptr);
  EXPECT_EQ(blank.h.find("payment_account/Zelle/Import official QR image")->value, "open");
  // Cash App's section on the same page starts closed, so the open state belongs to Zelle and is
  // not a general default.
  EXPECT_EQ(blank.h.find("payment_account/Cash App/Use a QR image instead of a payment URL")->value, "closed");
  // The import button sits inside the section, so finding it confirms that the contents are drawn
  // and not just marked open.
  EXPECT_NE(blank.h.find("payment_account/Zelle/Choose QR image..."), nullptr);

  // Uses a second page instead of editing the first, because the test is about the state in which
  // the section starts.
  auto linked = donations([](auto& p) { p.zelle.payment_url = "https://bank.example/zelle/share"; });
  linked.h.frame();
  EXPECT_EQ(linked.h.find("payment_account/Zelle/Import official QR image")->value, "closed");
}

TEST(PaymentMethodsEditor, AMethodSwitchedOffShowsOnlyItsSwitchAndKeepsItsValues) {
  // The label is stored while the method is off. It must be hidden, not erased, and come back when
  // the switch is turned on.
  auto page = donations([](auto& p) {
    p.venmo.enabled = false;
    p.venmo.account_label = "@shul";
  });
  page.h.frame();
  // A null result means that the field was not drawn in this frame.
  EXPECT_EQ(page.h.find("payment_account/Venmo/account_label"), nullptr);
  EXPECT_EQ(page.h.find("payment_account/Venmo/enabled")->label, "Use Venmo");
  page.h.click("payment_account/Venmo/enabled");
  EXPECT_TRUE(page.editor.draft.payments.venmo.enabled);
  // Asserted first, since the next line dereferences the result.
  ASSERT_NE(page.h.find("payment_account/Venmo/account_label"), nullptr);
  EXPECT_EQ(page.h.find("payment_account/Venmo/account_label")->value, "@shul");
}

TEST(PaymentPictures, KibOfTheBase64Text) {
  // Four base64 characters carry three bytes, so the figure is length * 3 / 4 / 1024, rounded
  // down. 1365 characters give 1023 bytes and 0 KiB, 1366 give 1024 and 1, and 4096 give 3072 and
  // 3. For the largest length, times three does not fit in size_t, and the expected figure is
  // about a third of the exact one.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0}, {1365, 0}, {1366, 1}, {4096, 3}, {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() / 4096}};
  for (const auto& [length, kib] : cases) EXPECT_EQ(base64_kib(length), kib) << length;
}

TEST(PaymentPictures, AnImportedPictureReplacesTheSourceFieldUntilRemoved) {
  auto page = donations([](auto& p) {
    p.venmo.enabled = true;
    // 1366 characters is the shortest text that counts as 1 KiB, the size named in the label
    // below.
    p.venmo.qr_image_data = std::string(1366, 'A');
  });
  page.h.click("payment_account/Venmo/Use a QR image instead of a payment URL");
  EXPECT_TRUE(page.h.has_label("Imported image ready (1 KiB)"));
  // While an imported picture is present, the field for typing a source is not drawn.
  EXPECT_EQ(page.h.find("payment_account/Venmo/qr_image"), nullptr);
  page.h.click("payment_account/Venmo/Remove imported image");
  // Removing resets the optional itself, which is what brings the source field back in the next
  // frame.
  EXPECT_EQ(page.editor.draft.payments.venmo.qr_image_data, std::nullopt);
  page.h.frame();
  EXPECT_NE(page.h.find("payment_account/Venmo/qr_image"), nullptr);

  // Present but blank: the figure is 0 and the link rules still apply.
  page.editor.draft.payments.venmo.qr_image_data = "";
  page.h.frame();
  EXPECT_TRUE(page.h.has_label("Imported image ready (0 KiB)"));
  // The button depends on the data being present, not on its length, so even a blank import can be
  // removed.
  EXPECT_NE(page.h.find("payment_account/Venmo/Remove imported image"), nullptr);
}

TEST(PaymentPictures, ListAssetFilesKeepsPicturesInByteOrder) {
  TempDir tmp;
  // Mixes pictures with names that must be skipped. The file called .png has no extension in
  // std::filesystem's terms, since a leading dot starts the name, and a.JPG checks that case is
  // ignored.
  for (const char* name : {"b.png", "a.JPG", "notes.txt", "x.jpeg", ".png"}) tmp.write(std::string("assets/payments/") + name, "x");
  // A folder with a picture's name, to show that an entry must be a file to be listed.
  std::filesystem::create_directories(tmp / "assets/payments/c.png");
  ScopedWorkingDirectory cwd(tmp.path());
  EXPECT_EQ(list_asset_files("assets/payments"),
            (std::vector<std::string>{"assets/payments/a.JPG", "assets/payments/b.png", "assets/payments/x.jpeg"}));
  // A folder that does not exist gives an empty list instead of an exception, so drawing can go on
  // without it.
  EXPECT_TRUE(list_asset_files("assets/missing").empty());
  EXPECT_TRUE(list_asset_files("assets/payments/b.png").empty());  // a file is no folder
  EXPECT_EQ(asset_file_caption("assets/payments/a.JPG"), "a.JPG");
}

TEST(PaymentPictures, APackagedPictureIsChosenInPlaceOfAnImportedOne) {
  TempDir tmp;
  tmp.write("assets/payments/zelle.png", "x");
  // Sorts before zelle.png although it is written second, which makes Zelle's picture index 1 in
  // the drop-down. The list offers both files, whichever method it belongs to.
  tmp.write("assets/payments/cash-app.png", "x");
  ScopedWorkingDirectory cwd(tmp.path());
  auto page = donations([](auto& p) {
    p.zelle.payment_url = "";
    // Starts with an imported picture, so the choice below has something to replace.
    p.zelle.qr_image_data = "AAAA";
  });
  page.h.frame();
  const char* picker = "payment_account/Zelle/packaged_qr";
  ASSERT_NE(page.h.find(picker), nullptr);
  EXPECT_EQ(page.h.find(picker)->label, "Choose a packaged QR image...");
  page.choose_option(picker, 1);
  EXPECT_EQ(page.editor.draft.payments.zelle.qr_image, "assets/payments/zelle.png");
  // Choosing a packaged picture also drops the imported data; otherwise the import would still be
  // shown in its place.
  EXPECT_EQ(page.editor.draft.payments.zelle.qr_image_data, std::nullopt);
  page.h.frame();
  EXPECT_EQ(page.h.find(picker)->label, "Choose a packaged QR image...");

  // Without the folder there is no drop-down.
  ScopedWorkingDirectory empty(tmp / "assets");
  page.h.frame();
  EXPECT_EQ(page.h.find(picker), nullptr);
}

TEST(PaymentPictures, TheImportShowsTheWaitingLineForOneFrameThenWhyItCannotRun) {
  auto page = donations();
  // A copy taken before the import, to show further down that an import that cannot run leaves the
  // account untouched.
  const auto before = page.editor.draft.payments.cash_app;
  page.h.click("payment_account/Cash App/Use a QR image instead of a payment URL");
  page.h.click("payment_account/Cash App/Choose QR image...");
  // The click sets three things together: the status line, the method the picture is meant for,
  // and the receiver that will deliver the answer.
  EXPECT_EQ(page.editor.qr_status, std::optional<std::string>("Waiting for Cash App QR image..."));
  EXPECT_EQ(page.editor.qr_target, static_cast<std::uint8_t>(config::PaymentProvider::cash_app));
  EXPECT_TRUE(page.editor.qr_import_rx.has_value());
  EXPECT_TRUE(page.h.has_label("Waiting for Cash App QR image..."));

  // The answer is picked up in the following frame. It replaces the status line and clears the
  // target and the receiver, so another import can be started.
  page.h.frame();
  EXPECT_EQ(page.editor.qr_status, std::optional<std::string>(std::string(QR_IMPORT_NOT_AVAILABLE)));
  EXPECT_EQ(page.editor.qr_target, NO_QR_TARGET);
  EXPECT_FALSE(page.editor.qr_import_rx.has_value());
  EXPECT_TRUE(page.h.has_label(QR_IMPORT_NOT_AVAILABLE));
  EXPECT_EQ(page.editor.draft.payments.cash_app, before);

  // The custom link is named "payment" in the waiting line.
  page.editor.draft.payments.custom.enabled = true;
  // Needed before the click, because the method's section exists just after a frame drawn with the
  // method switched on.
  page.h.frame();
  page.h.click("payment_account/Other payment link/Use a QR image instead of a payment URL");
  page.h.click("payment_account/Other payment link/Choose QR image...");
  EXPECT_EQ(page.editor.qr_status, std::optional<std::string>("Waiting for payment QR image..."));
  EXPECT_EQ(page.editor.qr_target, static_cast<std::uint8_t>(config::PaymentProvider::custom));
}

// The two switches, the panel taken by each feature, and whether the warning is expected. The
// panels have separate enum types although they name the same places on the board.
struct SharedCardCase {
  bool donations_on, stream_on;
  config::WebEmbedReplacePanel stream_panel;
  config::PaymentReplacePanel donation_panel;
  bool warned;
};

TEST(DonationCard, WarnsWhenTheLiveStreamTakesTheSamePanel) {
  using S = config::WebEmbedReplacePanel;
  using D = config::PaymentReplacePanel;
  // The warning needs both features on and the same panel. Rows three and four turn one feature
  // off, and the last row differs just in the language of Hayom Yom, which makes it another panel.
  const SharedCardCase cases[] = {
      {true, true, S::jewish_history, D::jewish_history, true},
      {true, true, S::jewish_history, D::tehillim, false},
      {false, true, S::jewish_history, D::jewish_history, false},
      {true, false, S::hayom_yom_hebrew, D::hayom_yom_hebrew, false},
      {true, true, S::hayom_yom_english, D::hayom_yom_english, true},
      {true, true, S::hayom_yom_english, D::hayom_yom_hebrew, false},
  };
  const char* line = "The live stream uses this same card. Donations will take precedence.";
  for (const auto& c : cases) {
    auto config = config::AppConfig::defaults();
    config.payments.enabled = c.donations_on;
    config.payments.replace = c.donation_panel;
    config.experimental.web_embed_enabled = c.stream_on;
    config.experimental.web_embed_replace = c.stream_panel;
    PageFixture page(PageFixture::page(donation_card_toggle_body), config);
    page.h.frame();
    // Prints the row's values on a failure, since the cases have no names.
    EXPECT_EQ(page.h.has_label(line), c.warned) << c.donations_on << c.stream_on << static_cast<int>(c.stream_panel)
                                                << static_cast<int>(c.donation_panel);
    // The enum's number is used as an index into these names, so their order has to follow the
    // enum's. The access is not range-checked, and a panel added to the enum needs a name here
    // before a case uses it.
    EXPECT_EQ(page.h.find("replace_panel")->label,
              std::string(std::array{"Jewish History", "Hayom Yom (Hebrew)", "Hayom Yom (English)", "Tehillim",
                                     "Daily Study", "Yahrzeits"}[static_cast<int>(c.donation_panel)]));
  }
}

TEST(DonationCard, GatewayFieldsShowOnlyWhileTheGatewayIsOnAndKeepTheirValues) {
  auto page = donations([](auto& p) {
    p.gateway_enabled = false;
    p.board_id = "";
    // Set while the gateway is off, to prove that hiding the field does not lose its value.
    p.campaign_id = "yomtov";
  });
  page.h.frame();
  EXPECT_EQ(page.h.find("campaign_id"), nullptr);
  EXPECT_EQ(page.h.find("Count each payment card appearance"), nullptr);
  page.h.click("Use campaign links and anonymous scan tracking");
  EXPECT_TRUE(page.editor.draft.payments.gateway_enabled);
  ASSERT_NE(page.h.find("campaign_id"), nullptr);
  EXPECT_EQ(page.h.find("campaign_id")->value, "yomtov");
  EXPECT_EQ(page.h.find("board_id")->label, "main");  // the placeholder
  // Showing the placeholder must not store it, so the draft keeps the id it was given.
  EXPECT_EQ(page.editor.draft.payments.board_id, "");
}

TEST(DonationCard, RotationShowsInsideOneTo300SecondsAndTheDraftKeepsWhatIsStored) {
  // The control runs from 1 to 300 seconds: 0 is shown as 1, 900 as 300, and 10 unchanged.
  for (const auto& [stored, shown] : {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {900, 300}, {10, 10}}) {
    // The capture makes its own copy of the number under the same name, because a structured
    // binding could not be captured directly before C++20.
    auto page = donations([stored = stored](auto& p) { p.rotation_seconds = stored; });
    page.h.frame();
    EXPECT_EQ(page.editor.draft.payments.rotation_seconds, stored) << stored;
    EXPECT_EQ(page.h.find("rotation_seconds")->value, std::to_string(shown));
  }
}

}  // namespace
}  // namespace halvoro::app::settings
