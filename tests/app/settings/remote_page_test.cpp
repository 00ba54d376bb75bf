// The Remote page: when START PAIRING may be pressed, what a press sends, the results of the
// request in the draft and the status line, and the removal of the connection.
#include <gtest/gtest.h>

#include "app/settings/section_window.h"
#include "src/app/settings/editor/pairing.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SectionWindow;

TEST(RemotePage, PairingButtonEnabledFor) {
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      {"https://vantrel.example", false, true},
      {"  https://vantrel.example/ ", false, true},
      {"\thttps://x", false, true},
      {"HTTPS://vantrel.example", false, false},
      {"http://vantrel.example", false, false},
      {"vantrel.example", false, false},
      {"", false, false},
      {"https://vantrel.example", true, false},  // a request already runs
  };
  for (const auto& [url, running, enabled] : cases) EXPECT_EQ(pairing_allowed(running, url), enabled) << url;
}

// The page's three cards with a fake pairing starter that records what it was given.
struct RemotePage {
  explicit RemotePage(config::AppConfig c = config::AppConfig::defaults())
      : w([](OwnerCenterEnv& env) {
          PageEnv page = env.page();
          remote_this_display_body(page);
          remote_pair_body(page);
          // The connection card is drawn only while the draft holds a token, so its labels tell
          // the tests whether the draft counts as connected.
          if (!env.editor.draft.remote_management.board_token.empty()) remote_connection_body(page);
        }, std::move(c)) {
    // The starter is shared by the whole program, so the real one is kept for the destructor to
    // put back. The replacement captures this and must not outlive the object.
    saved = pairing_starter();
    pairing_starter() = [this](config::AppConfig draft, std::string_view applied_url) {
      sent = std::move(draft);
      sent_applied_url = std::string(applied_url);
      auto [sender, receiver] = one_shot<std::expected<PairingResult, std::string>>();
      // The fixture keeps the sending end, so a test decides when the reply arrives, or drops it
      // to end the request without one. A second request replaces the sender of the first.
      tx.emplace(std::move(sender));
      return std::move(receiver);
    };
    // Drawn only after the fake is in place, so no frame can reach the real starter.
    w.h.frame();
  }
  ~RemotePage() { pairing_starter() = saved; }

  PairingStarter saved;
  std::optional<config::AppConfig> sent;
  std::string sent_applied_url;
  std::optional<OneShotSender<std::expected<PairingResult, std::string>>> tx;
  SectionWindow w;
};

TEST(RemotePage, PairingSendsTheDraftAndTheResultLandsInIt) {
  auto c = config::AppConfig::defaults();
  c.remote_management.service_url = "https://vantrel.example//";
  RemotePage p(c);
  // A reference into the live draft: edits made through it are what the next frame draws, and
  // results show up in it without another lookup.
  auto& rm = p.w.editor.draft.remote_management;
  EXPECT_TRUE(p.w.h.has_label("No Owner Vantrel is paired with this display."));
  EXPECT_TRUE(p.w.h.has_label("Owner Vantrel: https://vantrel.example/vantrel/"));
  EXPECT_EQ(p.w.h.find("Remote protocol:") != nullptr, true);
  rm.display_name = "Hall B";
  rm.protocol_version = 2;
  ASSERT_TRUE(p.w.h.click("START PAIRING"));
  p.w.h.frame();
  ASSERT_TRUE(p.sent);
  // The name was changed after the window opened, so finding it here proves that the draft is sent
  // and not the applied configuration.
  EXPECT_EQ(p.sent->remote_management.display_name, "Hall B");
  EXPECT_EQ(p.sent->remote_management.protocol_version, 2);
  EXPECT_EQ(p.sent_applied_url, "https://vantrel.example//");  // the applied configuration's service
  EXPECT_EQ(p.w.editor.pairing_status, std::optional<std::string>("Requesting a secure pairing code..."));
  const auto* button = p.w.h.find("start_pairing");
  EXPECT_EQ(button->label, "CONTACTING SERVICE...");
  EXPECT_FALSE(button->enabled);

  p.tx->send(PairingResult{"board-9", "token-9", "ABC-123", "2026-12-16T15:00:00Z"});
  // One frame takes the result into the draft; the next draws the page with the credentials in
  // place.
  p.w.h.frames(2);
  EXPECT_TRUE(rm.enabled);
  EXPECT_EQ(rm.board_id, "board-9");
  EXPECT_EQ(rm.board_token, "token-9");
  EXPECT_EQ(rm.applied_revision, 0u);
  EXPECT_EQ(p.w.editor.pairing_status,
            std::optional<std::string>("PAIRING CODE: ABC-123\nOpen https://vantrel.example/vantrel/ on the owner's phone. "
                                       "Select Save & Apply on this display after the owner pairs. This code expires at "
                                       "2026-12-16T15:00:00Z."));
  EXPECT_TRUE(p.w.h.has_label("This display has remote-management credentials."));
  EXPECT_TRUE(p.w.h.has_label("Board ID: board-9"));
  EXPECT_TRUE(p.w.h.has_label("Last applied remote revision: 0"));
  EXPECT_TRUE(p.w.h.find("start_pairing")->enabled);
}

TEST(RemotePage, FailedAndInterruptedRequests) {
  RemotePage p;
  p.w.editor.draft.remote_management.service_url = "https://vantrel.example";
  p.w.h.frame();
  p.w.h.click("START PAIRING");
  p.tx->send(std::unexpected(std::string("pairing request failed: status code 500")));
  p.w.h.frame();
  EXPECT_EQ(p.w.editor.pairing_status, std::optional<std::string>("Pairing failed: pairing request failed: status code 500"));
  // The receiver is dropped with the result, which ends the running state and lets the second
  // press below start a new request.
  EXPECT_FALSE(p.w.editor.pairing_rx);
  EXPECT_EQ(p.w.editor.draft.remote_management.board_token, "");

  p.w.h.click("START PAIRING");
  // Destroying the sender closes the channel with no value in it. The page must tell this apart
  // from a reported failure, and not wait for ever.
  p.tx.reset();  // the job ended without a message
  p.w.h.frame();
  EXPECT_EQ(p.w.editor.pairing_status, std::optional<std::string>("Pairing request was interrupted."));
  EXPECT_FALSE(p.w.editor.pairing_rx);
}

TEST(RemotePage, RemovingTheConnectionKeepsTheServiceSettings) {
  auto c = config::AppConfig::defaults();
  auto& rm = c.remote_management;
  rm.enabled = true;
  rm.board_id = "board-1";
  rm.board_token = " ";  // any token at all shows the connection
  rm.applied_revision = 41;
  rm.display_name = "Main hall";
  rm.service_url = "https://vantrel.example";
  // Below the field's lowest value of 15: the field shows 15 while the draft keeps 5, so merely
  // opening the page does not count as an edit.
  rm.poll_seconds = 5;
  rm.protocol_version = 2;
  RemotePage p(c);
  const auto& draft = p.w.editor.draft.remote_management;
  EXPECT_EQ(draft.poll_seconds, 5u);  // shown at its range's end, never rewritten by drawing
  EXPECT_EQ(p.w.h.find("poll_seconds")->value, "15");
  EXPECT_TRUE(p.w.h.has_label("Last applied remote revision: 41"));
  ASSERT_TRUE(p.w.h.click("REMOVE REMOTE CONNECTION"));
  // The removal clears the credentials, the switch and the revision in the draft alone; the status
  // line asks for a save to confirm it. Name, address and protocol stay, ready for pairing again.
  EXPECT_FALSE(draft.enabled);
  EXPECT_EQ(draft.board_id, "");
  EXPECT_EQ(draft.board_token, "");
  EXPECT_EQ(draft.applied_revision, 0u);
  EXPECT_EQ(draft.display_name, "Main hall");
  EXPECT_EQ(draft.service_url, "https://vantrel.example");
  EXPECT_EQ(draft.protocol_version, 2);
  EXPECT_EQ(p.w.editor.pairing_status,
            std::optional<std::string>("Remote credentials removed. Select Save & Apply to confirm."));
  // The token is empty now, so the next frame leaves out the connection card and its check box.
  p.w.h.frame();
  EXPECT_FALSE(p.w.h.has_label("Receive settings from the paired Owner Vantrel"));
}

}  // namespace
}  // namespace halvoro::app::settings
