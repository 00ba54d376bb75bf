/*
 * Checks what happens to a configuration sent by the remote service before the board takes it
 * over. remote_config_from_json turns a revision and a JSON value into a pair of revision and
 * configuration, or into an error text that hides the values it received. merge_remote_identity
 * then decides whose remote management settings apply: the board's own or the incoming ones. The
 * second test builds its inputs from one valid hand-over and spoils it in a different way for each
 * refusal.
 */
#include "src/remote/intake.h"

#include <gtest/gtest.h>

#include "src/config/json_writer.h"

using namespace halvoro;
using namespace halvoro::remote;
using nlohmann::json;

TEST(RemoteIntake, ReadsNormalisesAndValidatesLikeAFileFromDisk) {
  auto c = config::AppConfig::defaults();
  c.ticker_text = "from the service";
  auto ok = remote_config_from_json(7, *config::write_app_config_json(c));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->first, 7u);
  EXPECT_EQ(ok->second.ticker_text, "from the service");

  // Missing keys take the defaults.
  auto partial = remote_config_from_json(8, json{{"ticker_text", "x"}});
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->second.location, config::LocationConfig{});

  // Valid JSON that is not an object cannot be a configuration. The type found stands between the
  // two checked ends of the message.
  for (const json& v : {json("text"), json(nullptr), json(3)}) {
    auto bad = remote_config_from_json(1, v);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("remote configuration is invalid: invalid type: ")) << bad.error();
    EXPECT_TRUE(bad.error().ends_with(", expected struct AppConfig")) << bad.error();
  }

  // Starts from a configuration that passes, so the two spoiled times are the sole reasons for
  // refusal: "25:00" has an hour beyond 23 and "7pm" is not HH:MM.
  auto two = *config::write_app_config_json(c);
  two["services"]["shacharis"] = json::array({"25:00"});
  two["classes"]["items"] = json::array({json{{"time", "7pm"}, {"label_he", "x"}}});
  // Makes the same two mistakes directly in the structure and normalises it before validating, so
  // the messages and their order come from the configuration's own checks.
  const auto expected = [&] {
    auto broken = c;
    broken.services.shacharis = {"25:00"};
    broken.classes.items = {{"7pm", "x"}};
    broken.normalize_runtime();
    return broken.validation_messages();
  }();
  ASSERT_EQ(expected.size(), 2u);
  auto rejected = remote_config_from_json(2, two);
  ASSERT_FALSE(rejected);
  // Masked: the text goes to the log and back to the service.
  EXPECT_EQ(rejected.error(), "remote configuration rejected: " + expected[0].masked() + "; " + expected[1].masked());
  // Repeats the message as a literal because the comparison above would also pass if masked() hid
  // nothing. Each hidden character gives one star: five for "25:00", three for "7pm", one for "x".
  EXPECT_EQ(rejected.error(), "remote configuration rejected: Shacharis time \"*****\" must use HH:MM (24-hour).; "
                              "Shiur time \"***\" for \"*\" must use HH:MM (24-hour).");
}

namespace {

// The board's own settings. The service address matches that of handover() except for the final
// slash, and the other fields mostly differ, so a mixture of the two records cannot pass for
// either.
config::RemoteManagementConfig local() {
  config::RemoteManagementConfig r;
  r.enabled = true;
  r.service_url = "https://vantrel.example";
  r.display_name = "Front hall";
  r.board_id = "board-1";
  r.board_token = std::string(40, 'a');
  r.applied_revision = 3;
  r.poll_seconds = 60;
  r.protocol_version = 1;
  return r;
}

// A hand-over that is accepted as it stands: enabled, same service, protocol 2, a board id that is
// not blank and a 40-byte token.
config::RemoteManagementConfig handover() {
  config::RemoteManagementConfig r;
  r.enabled = true;
  r.service_url = "https://vantrel.example/";
  r.display_name = "Service's name";
  r.board_id = "device-9";
  r.board_token = std::string(40, 'z');
  r.applied_revision = 12;
  r.poll_seconds = 20;
  r.protocol_version = 2;
  return r;
}

}  // namespace

TEST(RemoteIntake, TheBoardKeepsItsOwnIdentityExceptForTheVersionTwoHandOver) {
  struct Case {
    const char* name;
    config::RemoteManagementConfig local;
    config::RemoteManagementConfig incoming;
    bool handed_over;
  };
  auto other = handover();
  other.service_url = "https://elsewhere.example";
  other.board_token = "stolen";
  other.poll_seconds = 5;
  other.protocol_version = 1;
  auto short_token = handover();
  // One byte less than the 40 that are accepted.
  short_token.board_token = std::string(39, 'z');
  auto long_token = handover();
  long_token.board_token = std::string(1025, 'z');
  auto spaced_token = handover();
  // 20 + 1 + 20 = 41 bytes, so it is the space and not the length that rules this token out.
  spaced_token.board_token = std::string(20, 'z') + " " + std::string(20, 'z');
  auto local_zero = local();
  local_zero.protocol_version = 0;
  auto other_service = handover();
  other_service.service_url = "https://elsewhere.example";
  auto disabled = handover();
  disabled.enabled = false;
  auto blank_id = handover();
  blank_id.board_id = "  ";
  auto protocol_three = handover();
  protocol_three.protocol_version = 3;
  const Case cases[] = {
      {"another service, token and poll", local(), other, false},
      {"hand-over, same service with an extra slash", local(), handover(), true},
      {"39-byte token", local(), short_token, false},
      {"1025-byte token", local(), long_token, false},
      {"token with a space", local(), spaced_token, false},
      {"local protocol 0", local_zero, handover(), false},
      {"different service", local(), other_service, false},
      {"not enabled", local(), disabled, false},
      {"blank board id", local(), blank_id, false},
      {"incoming protocol 3", local(), protocol_three, false},
  };
  for (const auto& c : cases) {
    // The merge rewrites its second argument, so it works on a copy and the case stays intact for
    // the comparison.
    auto incoming = c.incoming;
    merge_remote_identity(c.local, incoming, 42);
    // One record wins whole, name, poll interval and address spelling included. Kept local
    // settings take the revision passed in, 42. After a hand-over the revision is 0, neither 42
    // nor the 12 that the service sent.
    auto expected = c.handed_over ? c.incoming : c.local;
    expected.applied_revision = c.handed_over ? 0 : 42;
    EXPECT_EQ(incoming, expected) << c.name;
  }
}
