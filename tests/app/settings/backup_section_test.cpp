// The Advanced page's Backup & transfer section: the copy on the clipboard (without the credential,
// or nothing when the text cannot be written) and pasted setups read, normalised, validated and
// loaded into the draft with this board's identity kept.
#include <gtest/gtest.h>

#include "app/settings/section_window.h"
#include "src/config/constants.h"
#include "src/config/readers/document_readers.h"
#include "support/broken_config.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SectionWindow;

// A board with its own identity, credential, revision and time zone. The tests look for these
// exact values to tell what was kept from what was replaced, so a change here must be carried over
// to the expectations.
config::AppConfig paired_board() {
  auto c = config::AppConfig::defaults();
  c.remote_management.board_id = "board-7";
  c.remote_management.board_token = "secret-token-of-this-board";
  c.remote_management.applied_revision = 12;
  c.timezone = "America/New_York";
  return c;
}

// Opens a window that draws just this section. The default argument is built anew on each call, so
// tests do not share a board.
SectionWindow backup(config::AppConfig c = paired_board()) {
  return SectionWindow([](OwnerCenterEnv& env) { backup_transfer_section(env); }, std::move(c));
}

TEST(BackupSection, CopyLeavesTheCredentialOutAndAFailedWriteCopiesNothing) {
  SectionWindow w = backup();
  // The zone being typed lives beside the draft. The copy is made from the draft, so the text must
  // carry New York and not London.
  w.editor.timezone_text = "Europe/London";  // not saved: not in the draft
  w.h.click("Copy complete configuration");
  ASSERT_EQ(w.h.ctx.copied_texts.size(), 1u);
  const std::string& text = w.h.ctx.copied_texts[0];
  // Searches the raw text instead of a parsed field, so the credential would be found under any
  // key.
  EXPECT_EQ(text.find("secret-token-of-this-board"), std::string::npos);
  // Reads the copy back with the configuration reader, which proves that it is complete enough to
  // be pasted again.
  auto read = config::parse_app_config(std::string_view(text));
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->remote_management.board_token, "");
  EXPECT_EQ(read->remote_management.board_id, "board-7");
  EXPECT_EQ(read->timezone, std::optional<std::string>("America/New_York"));
  // The credential is left out of the copy alone; the draft still holds it.
  EXPECT_EQ(w.editor.draft.remote_management.board_token, "secret-token-of-this-board");
  EXPECT_EQ(w.editor.backup_message, std::optional<std::string>("Configuration copied. Store it in a secure document."));

  // The byte 0xFF cannot occur in UTF-8, and a TOML document has to be UTF-8, so writing the text
  // must fail.
  w.editor.draft.location.name = "Shul \xff";  // no TOML text can hold this
  w.h.click("Copy complete configuration");
  EXPECT_TRUE(w.h.ctx.copied_texts.empty());  // the clipboard is left alone
  ASSERT_TRUE(w.editor.backup_message);
  EXPECT_TRUE(w.editor.backup_message->starts_with("Could not copy the configuration: ")) << *w.editor.backup_message;
}

TEST(BackupSection, PastedSetups) {
  // One pasted text with its expected result line. When loaded is false, the draft has to stay
  // exactly as it was.
  struct Case {
    const char* name;
    std::string pasted;
    std::string message;  // the whole line, or its start for the reader's errors
    bool loaded;
  };
  // The rows go from text that cannot be parsed, through readable text with values out of range,
  // to setups that load. In the two-issue row, 123 and 500 exceed the limits of 90 and 180, and
  // both complaints are joined into one line.
  const std::vector<Case> cases = {
      {"syntax error", "[location\nname = \"x\"\n", "The pasted setup is not valid: TOML parse error at line 1", false},
      {"repeated key", "ticker_text = \"a\"\nticker_text = \"b\"\n", "The pasted setup is not valid: ", false},
      {"two issues", "[location]\nlatitude = 123.0\nlongitude = 500.0\n",
       "Pasted setup has 2 issue(s): Latitude must be between -90 and 90.; Longitude must be between -180 and 180.",
       false},
      {"valid without a zone", "[location]\nname = \"Pasted shul\"\n", "Setup loaded. Review it, then select Save & Apply.",
       true},
      {"old user agent", "[weather]\nuser_agent = \"Halvoro/0.1 (set contact in config.toml)\"\n",
       "Setup loaded. Review it, then select Save & Apply.", true},
      {"another board's identity",
       "[remote_management]\nboard_id = \"other\"\nboard_token = \"other-token\"\napplied_revision = 99\n"
       "display_name = \"Other hall\"\n",
       "Setup loaded. Review it, then select Save & Apply.", true},
  };
  for (const auto& c : cases) {
    // A new window for each case, so a setup loaded by one row cannot affect the next.
    SectionWindow w = backup();
    const auto before = w.editor.draft;
    // A text that is not empty, so the checks below can tell a refused paste, which keeps it, from
    // a loaded one, which clears it.
    w.editor.timezone_text = "America/New_York";
    w.editor.paste_text = c.pasted;
    w.h.click("Validate & load pasted setup");
    ASSERT_TRUE(w.editor.backup_message) << c.name;
    EXPECT_TRUE(w.editor.backup_message->starts_with(c.message)) << c.name << ": " << *w.editor.backup_message;
    // The match is case-sensitive: "The pasted setup is not valid" starts with neither word, so
    // reader errors are compared by their start and the other messages in full.
    if (c.message.starts_with("Pasted") || c.message.starts_with("Setup")) {
      EXPECT_EQ(*w.editor.backup_message, c.message) << c.name;
    }
    EXPECT_EQ(w.editor.paste_text, c.pasted) << c.name;
    w.h.frame();
    EXPECT_TRUE(w.h.has_label(*w.editor.backup_message)) << c.name;
    // Checked for refused and loaded pastes alike. The row that brings board "other" with revision
    // 99 must still end with board-7 and revision 12.
    const auto& rm = w.editor.draft.remote_management;
    EXPECT_EQ(rm.board_id, "board-7") << c.name;
    EXPECT_EQ(rm.board_token, "secret-token-of-this-board") << c.name;
    EXPECT_EQ(rm.applied_revision, 12u) << c.name;
    if (!c.loaded) {
      // Compares the complete draft, so a refused paste may not leave even part of its values
      // behind.
      EXPECT_EQ(w.editor.draft, before) << c.name;
      EXPECT_EQ(w.editor.timezone_text, "America/New_York") << c.name;
      continue;
    }
    EXPECT_EQ(w.editor.timezone_text, "") << c.name;
    // The board had New York and none of the loaded setups names a zone. The result is no zone, so
    // a paste replaces the draft's settings instead of being merged over them.
    EXPECT_EQ(w.editor.draft.timezone, std::nullopt) << c.name;
    // Holds for the row with the old user agent, which is replaced by the default, and for the
    // rows that give none.
    EXPECT_EQ(w.editor.draft.weather.user_agent, config::DEFAULT_WEATHER_USER_AGENT) << c.name;
  }
}

TEST(BackupSection, ClearRemovesTheTextAndTheResultLine) {
  SectionWindow w = backup();
  // Any unreadable text will do; it is there to produce a result line that the clear button can
  // remove.
  w.editor.paste_text = "not toml";
  w.h.click("Validate & load pasted setup");
  ASSERT_TRUE(w.editor.backup_message);
  w.h.click("Clear pasted text");
  EXPECT_EQ(w.editor.paste_text, "");
  EXPECT_FALSE(w.editor.backup_message);
}

TEST(BackupSection, ACredentialInAnUnreadablePasteIsNotShown) {
  SectionWindow w = backup();
  // The word after the closing quote makes the credential's own line the faulty one, the line a
  // parse error would most naturally quote.
  w.editor.paste_text = "[remote_management]\nboard_token = \"pasted-secret-value\" junk\n";
  w.h.click("Validate & load pasted setup");
  ASSERT_TRUE(w.editor.backup_message);
  EXPECT_TRUE(w.editor.backup_message->starts_with("The pasted setup is not valid: ")) << *w.editor.backup_message;
  EXPECT_EQ(w.editor.backup_message->find("pasted-secret-value"), std::string::npos) << *w.editor.backup_message;
}


TEST(BackupSection, NoBrokenPasteShowsTheCredentialInItsMessage) {
  // The three shapes that once showed it, then generated ones: a message quotes nothing of the
  // paste but keys of the model and punctuation.
  const std::string shapes_token = "Zq4WSHREOg7gM1rM8vC5cG5zI4uY9yD1uW5uL4xF";
  // Pairs of the secret and the text containing it. The secret stands unquoted, after a closed
  // string, behind a # that cuts the key short, and as a well-formed string in a field where it is
  // no valid value.
  std::vector<std::pair<std::string, std::string>> pastes = {
      {shapes_token, "[remote_management]\nboard_token = " + shapes_token + "\n"},
      {shapes_token, "[remote_management]\nboard_token = \"\"" + shapes_token + "\"\n"},
      {shapes_token, "[remote_management]\nboard_to#ken = \"" + shapes_token + "\"\n"},
      {shapes_token, "timezone = \"" + shapes_token + "\"\n"},
  };
  const std::string token = halvoro::testing::random_token(30);
  for (auto& text : halvoro::testing::broken_configurations(token, 120, 30)) pastes.emplace_back(token, std::move(text));

  // One window serves all the pastes, so the loop has to reset the message and, after a load, the
  // draft.
  SectionWindow w = backup();
  std::size_t refused = 0;
  for (const auto& [secret, text] : pastes) {
    w.editor.backup_message.reset();
    w.editor.paste_text = text;
    w.h.click("Validate & load pasted setup");
    ASSERT_TRUE(w.editor.backup_message) << text;
    const std::string& message = *w.editor.backup_message;
    // Some damaged texts can still be read. They show no error to check, so the board is restored
    // and they are not counted as refused.
    if (message.starts_with("Setup loaded.")) {
      w.editor.draft = paired_board();
      continue;
    }
    ++refused;
    ASSERT_EQ(message.find(secret), std::string::npos) << text << "\n---\n" << message;
    // Slides an eight-character window over the secret, so a message quoting just part of it fails
    // as well. The 40-character token above gives 33 pieces, starting at 0 to 32.
    for (std::size_t i = 0; i + 8 <= secret.size(); ++i)
      ASSERT_EQ(message.find(secret.substr(i, 8)), std::string::npos) << text << "\n---\n" << message;
  }
  // Guards against a test that passes because nearly everything loaded. With 124 pastes, for
  // example, at least 94 would have to be refused.
  EXPECT_GT(refused, pastes.size() * 3 / 4);
}

}  // namespace
}  // namespace halvoro::app::settings
