/*
 * Checks the state behind the settings window without drawing it: opening and closing around a
 * draft, collecting the results of background jobs, and the window's default size. Jobs are
 * imitated with one-shot channels that are already answered, abandoned or still open.
 * collect_settings_jobs polls the receivers, writes results to the draft and the status lines, and
 * returns whether a job is still running.
 */
#include "src/app/settings/editor/editor_state.h"

#include <gtest/gtest.h>

#include "src/app/settings/driver.h"

using namespace halvoro;
using namespace halvoro::app;

namespace {
template <typename T>
JobReceiver<T> finished(std::expected<T, std::string> value) {
  auto [tx, rx] = one_shot<std::expected<T, std::string>>();
  tx.send(std::move(value));
  // Names from a structured binding are not moved implicitly on return, so the receiver needs an
  // explicit std::move.
  return std::move(rx);
}
template <typename T>
JobReceiver<T> vanished() {
  // Moving the sender into an inner scope destroys it before anything is sent, as when a worker
  // ends without answering.
  auto [tx, rx] = one_shot<std::expected<T, std::string>>();
  { auto gone = std::move(tx); }
  return std::move(rx);
}
}  // namespace

TEST(EditorState, ToggleKeepsTheDraftOnCloseAndReplacesItOnOpen) {
  auto applied = config::AppConfig::defaults();
  applied.onboarding_completed = true;
  applied.timezone = "Asia/Jerusalem";
  EditorState e = editor_draft_from_config(applied, "/x/config.toml");
  EXPECT_FALSE(e.settings_open);
  EXPECT_EQ(e.timezone_text, "Asia/Jerusalem");
  EXPECT_FALSE(e.baseline_toml.empty());

  toggle_settings_window(e, applied);
  ASSERT_TRUE(e.settings_open);
  e.draft.location.name = "edited";
  e.page = 4;
  e.paste_text = "pasted";
  // Closing clears the pasted text but leaves the edited draft alone; only the next opening
  // replaces it with the applied configuration.
  toggle_settings_window(e, applied);  // close
  EXPECT_FALSE(e.settings_open);
  EXPECT_EQ(e.draft.location.name, "edited");
  EXPECT_TRUE(e.paste_text.empty());
  toggle_settings_window(e, applied);  // open again: a fresh draft on the Home page
  EXPECT_EQ(e.draft, applied);
  EXPECT_EQ(e.page, 0);
}

TEST(SettingsJobs, ResultsLandInTheDraftAndStatusLines) {
  EditorState e = editor_draft_from_config(config::AppConfig::defaults(), "config.toml");
  e.zip_busy = true;
  e.zip_rx = finished<ZipLookupResult>(ZipLookupResult{"11213", "Brooklyn, NY", 40.67, -73.94});
  e.pairing_rx = finished<PairingResult>(PairingResult{"b-1", "tok", "ABC123", "2026-12-16T04:00:00Z"});
  // The two trailing slashes must not reach the address in the pairing message, which has a single
  // one before "vantrel".
  e.draft.remote_management.service_url = "https://service.example//";
  // Target 2 is Venmo, so the imported picture has to land in that account.
  e.qr_target = 2;
  e.qr_import_rx = finished<std::string>(std::string("data:image/png;base64,AAAA"));
  EXPECT_FALSE(collect_settings_jobs(e));

  EXPECT_EQ(e.draft.location.zip_code, "11213");
  EXPECT_EQ(e.draft.location.name, "Brooklyn, NY");
  EXPECT_EQ(e.zip_status, "Updated location from ZIP 11213");
  EXPECT_FALSE(e.zip_busy);
  EXPECT_TRUE(e.draft.remote_management.enabled);
  EXPECT_EQ(e.draft.remote_management.board_token, "tok");
  EXPECT_EQ(e.pairing_status,
            "PAIRING CODE: ABC123\nOpen https://service.example/vantrel/ on the owner's phone. Select Save & Apply "
            "on this display after the owner pairs. This code expires at 2026-12-16T04:00:00Z.");
  EXPECT_EQ(e.draft.payments.venmo.qr_image_data, "data:image/png;base64,AAAA");
  EXPECT_EQ(e.qr_status, "QR image imported. Select Save changes to apply it.");
  EXPECT_EQ(e.qr_target, NO_QR_TARGET);
  EXPECT_FALSE(e.zip_rx || e.pairing_rx || e.qr_import_rx);
}

TEST(SettingsJobs, ErrorsInterruptionsAndALostTarget) {
  EditorState e = editor_draft_from_config(config::AppConfig::defaults(), "config.toml");
  e.zip_rx = vanished<ZipLookupResult>();
  e.pairing_rx = finished<PairingResult>(std::unexpected(std::string("service unreachable")));
  e.qr_status = "before";
  // Without a target the import has no account to go to, so its result is dropped and both draft
  // and status stay as they were.
  e.qr_import_rx = finished<std::string>(std::string("data:image/png;base64,AAAA"));  // no target
  const auto before = e.draft;
  collect_settings_jobs(e);
  EXPECT_EQ(e.zip_status, "ZIP lookup failed: disconnected");
  EXPECT_EQ(e.pairing_status, "Pairing failed: service unreachable");
  EXPECT_EQ(e.qr_status, "before");
  EXPECT_EQ(e.draft, before);

  e.qr_target = 0;
  e.qr_import_rx = vanished<std::string>();
  collect_settings_jobs(e);
  EXPECT_EQ(e.qr_status, "QR image import was interrupted.");

  // The sender stays alive to the end of the test, so the channel is empty but not disconnected,
  // and the receiver must be kept for a later poll.
  auto [tx, rx] = one_shot<std::expected<PairingResult, std::string>>();
  e.pairing_rx = std::move(rx);
  EXPECT_TRUE(collect_settings_jobs(e));  // still running: wants an early repaint
  EXPECT_TRUE(e.pairing_rx);
}

TEST(SettingsWindow, WizardSizeFollowsTheScreen) {
  // The height leaves 24 points of the screen free, so 500 gives 476, and is held between 460 and
  // 740. The width is held between 340 and 900.
  EXPECT_EQ(wizard_default_height(500), 476);
  EXPECT_EQ(wizard_default_height(1000), 740);
  EXPECT_EQ(wizard_default_height(300), 460);
  EXPECT_EQ(wizard_default_width(300), 340);
  EXPECT_EQ(wizard_default_width(1280), 900);
}
