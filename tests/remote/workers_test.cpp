// The remote jobs against the fake management service over loopback HTTPS.

#include "src/remote/workers.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>

#include <atomic>

#include "src/config/json_text.h"
#include "src/config/json_writer.h"
#include "src/net/http.h"
#include "support/fake_management_service.h"
#include "support/loopback_server.h"

using namespace halvoro;
using namespace halvoro::remote;
using namespace std::chrono_literals;
using halvoro::testing::FakeManagementService;
using Reply = FakeManagementService::Reply;

namespace {

class RemoteWorkers : public ::testing::Test {
 protected:
  // The service is a member, so it exists before this runs and its certificate can be trusted
  // before the first request. TearDown takes that trust back, so it does not last into other
  // tests.
  void SetUp() override { net::trust_extra_ca_for_tests(service.ca_pem().string()); }
  void TearDown() override { net::trust_extra_ca_for_tests(std::nullopt); }

  std::string url(std::string_view path) const { return service.base_url() + std::string(path); }

  // Waits for the job's one message.
  template <typename T>
  static T wait(OneShotReceiver<T>& rx) {
    // 2000 tries 10 ms apart give a job about 20 seconds. Failures are added rather than asserted
    // because gtest's fatal assertions cannot be used in a function that returns a value.
    for (int i = 0; i < 2000; ++i) {
      auto got = rx.try_recv();
      if (auto* v = std::get_if<T>(&got)) return std::move(*v);
      if (std::holds_alternative<Disconnected>(got)) ADD_FAILURE() << "job ended without a message";
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "job did not finish";
    return T{};
  }

  // gtest makes a new fixture for each test, so the record of received requests starts empty and
  // the exact counts below hold.
  FakeManagementService service;
};

config::AppConfig board(const std::string& service_url) {
  auto c = config::AppConfig::defaults();
  c.remote_management.enabled = true;
  // The extra slash makes the jobs join their paths to an address that is not in its tidiest form.
  c.remote_management.service_url = service_url + "/";
  c.remote_management.board_id = "board-1";
  // Forty characters is the shortest length that a rotation accepts, as the rotation test below
  // shows.
  c.remote_management.board_token = std::string(40, 'k');
  c.remote_management.protocol_version = 2;
  return c;
}

}  // namespace

TEST_F(RemoteWorkers, VersionOnePoll) {
  const std::string poll = url("/api/fleet/board/config?revision=3&app_version=0.7.2&platform=ios");
  // 204: nothing new.
  auto none = fetch_legacy_config(poll, "tok");
  ASSERT_TRUE(none);
  // Success without a configuration means there is nothing to apply; it is not an error, so
  // callers must test the optional before using it.
  EXPECT_FALSE(none->config);
  auto seen = service.received(FakeManagementService::V1_CONFIG);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].authorization, "Bearer tok");
  EXPECT_EQ(seen[0].query.at("revision"), "3");

  auto c = config::AppConfig::defaults();
  c.ticker_text = "v1 text";
  // A queued reply answers one request, so each reply is queued just before the call that is to
  // receive it.
  service.enqueue(FakeManagementService::V1_CONFIG,
                  {200, R"({"revision":4,"config":)" + config::write_json_text(*config::write_app_config_json(c)) + "}"});
  auto got = fetch_legacy_config(poll, "tok");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->revision, 4u);
  ASSERT_TRUE(got->config);
  EXPECT_EQ(got->config->ticker_text, "v1 text");

  service.enqueue(FakeManagementService::V1_CONFIG, {500, "boom"});
  // The status is checked before the body is parsed: "boom" is not JSON, yet the error speaks of
  // the status code.
  EXPECT_EQ(fetch_legacy_config(poll, "tok").error().message,
            "remote configuration request failed: " + poll + ": status code 500");
  // The missing closing brace makes this a JSON error. The next reply is well-formed JSON whose
  // config has the wrong type, and gets a different prefix, so the two causes can be told apart.
  service.enqueue(FakeManagementService::V1_CONFIG, {200, "{\"revision\":4"});
  auto bad = fetch_legacy_config(poll, "tok");
  EXPECT_TRUE(bad.error().message.starts_with("invalid remote response: Failed to read JSON: ")) << bad.error().message;
  service.enqueue(FakeManagementService::V1_CONFIG, {200, R"({"revision":4,"config":"x"})"});
  auto refused = fetch_legacy_config(poll, "tok");
  EXPECT_TRUE(refused.error().message.starts_with("remote configuration is invalid: "));
  EXPECT_FALSE(refused.error().rejected_revision) << "version 1 has no way to report a refusal";
}

TEST_F(RemoteWorkers, VersionTwoSyncSendsItsBodyAndDropsTheCommandsOfARefusedConfiguration) {
  V2SyncRequest request;
  request.applied_revision = 2;
  request.command_results = {{"c1", true, "Display data reloaded"}};
  service.enqueue(FakeManagementService::V2_SYNC, {200, R"({"commands":[{"id":"c2","command":"refresh_data"}]})"});
  auto ok = sync_device_v2(url("/api/v2/device/sync"), "tok", request);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->commands, (std::vector<RemoteCommand>{{"c2", "refresh_data"}}));
  auto seen = service.received(FakeManagementService::V2_SYNC);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, "Bearer tok");
  EXPECT_EQ(seen[0].content_type, "application/json");
  // The bytes on the wire are compared with the writer's own output, so nothing may be added or
  // reordered between building the body and sending it.
  EXPECT_EQ(seen[0].body, write_sync_body(request));

  auto invalid = config::write_app_config_json(config::AppConfig::defaults()).value();
  // The reply stays well-formed JSON and only this time of day is impossible. The revision can
  // therefore still be read, which is what lets the error name 12 as refused.
  invalid["services"]["shacharis"] = nlohmann::json::array({"99:99"});
  service.enqueue(FakeManagementService::V2_SYNC,
                  {200, R"({"config":{"revision":12,"value":)" + config::write_json_text(invalid) +
                            R"(},"commands":[{"id":"a","command":"refresh_data"},{"id":"b","command":"enter_test_mode"}]})"});
  auto refused = sync_device_v2(url("/api/v2/device/sync"), "tok", request);
  // The result holds either an outcome or an error, so the two commands sent along with the bad
  // configuration cannot reach the caller.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rejected_revision, 12u);
  EXPECT_TRUE(refused.error().message.starts_with("remote configuration rejected: ")) << refused.error().message;

  service.enqueue(FakeManagementService::V2_SYNC, {200, "[] trailing"});
  EXPECT_TRUE(sync_device_v2(url("/api/v2/device/sync"), "tok", request)
                  .error()
                  .message.starts_with("invalid remote sync response: Failed to read JSON: "));
  // A reply past the cap is refused as a failed request, not read.
  service.enqueue(FakeManagementService::V2_SYNC,
                  {200, R"({"commands":[],"pad":")" + std::string(MAX_CONFIG_REPLY_BYTES, 'x') + R"("})"});
  auto big = sync_device_v2(url("/api/v2/device/sync"), "tok", request);
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().message.starts_with("remote sync failed: ")) << big.error().message;
  // The padding alone fills the cap and the surrounding JSON takes the reply over it. No revision
  // was read, so none is reported as refused.
  EXPECT_FALSE(big.error().rejected_revision);
}

// The sync body holds the whole configuration, the credential with it: a 307 or 308 to another
// host, another port or plain http reaches nobody, and the error names the redirect. The poll
// (no body) follows no redirect away from https either.
TEST_F(RemoteWorkers, RedirectsNeverCarryTheCredentialAway) {
  FakeManagementService other;
  halvoro::testing::LoopbackServer plain;
  // The handlers run on the server's own threads while the test thread reads the count, hence the
  // atomic.
  std::atomic<int> plain_requests{0};
  plain.server().Get(".*", [&](const httplib::Request&, httplib::Response&) { ++plain_requests; });
  plain.server().Post(".*", [&](const httplib::Request&, httplib::Response&) { ++plain_requests; });
  plain.start();

  const std::string port = service.base_url().substr(service.base_url().rfind(':') + 1);
  // Each target changes one part of the origin: the first has the same port under another host
  // name, the second is another service, and the third drops https.
  const std::string targets[] = {"https://localhost:" + port + "/api/v2/device/sync",
                                 other.base_url() + "/api/v2/device/sync", plain.base_url() + "/api/v2/device/sync"};
  const std::string sync = url("/api/v2/device/sync");
  V2SyncRequest request;
  for (const int status : {307, 308}) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::to_string(status) + " to " + target);
      // The query added here does not appear in the expected error, which shows that the message
      // leaves it out when it names the target.
      service.enqueue(FakeManagementService::V2_SYNC, Reply{status, "", "text/plain", {}, target + "?k=v"});
      auto r = sync_device_v2(sync, "tok", request);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, "remote sync failed: " + sync + ": redirect refused: " + std::to_string(status) +
                                       " to " + target + " would send the request body to another origin");
    }
  }
  // The poll is refused by a different rule, and so with a different text: the target's scheme is
  // what counts, since there is no body to protect.
  service.enqueue(FakeManagementService::V1_CONFIG, Reply{301, "", "text/plain", {}, plain.base_url() + "/config"});
  auto poll = fetch_legacy_config(url("/api/fleet/board/config"), "tok");
  ASSERT_FALSE(poll);
  EXPECT_EQ(poll.error().message, "remote configuration request failed: " + url("/api/fleet/board/config") +
                                      ": redirect refused: 301 to " + plain.base_url() + "/config is not an https address");

  // Two statuses times three targets make 6 syncs, and the poll makes 7 requests in all. A retry
  // after a refusal would raise these counts.
  EXPECT_EQ(service.received(FakeManagementService::V2_SYNC).size(), 6u) << "only the first hop, at the service";
  EXPECT_EQ(service.received().size(), 7u);
  EXPECT_TRUE(other.received().empty());
  EXPECT_EQ(plain_requests.load(), 0);
}

// What a failure's text quotes of a reply (a redirect's host, as curl repeats it) goes to the log
// and back to the service as an excerpt: cleaned and cut, however long the service made it.
TEST_F(RemoteWorkers, AFailureTextQuotesARedirectOnlyAsAnExcerpt) {
  const std::string port = service.base_url().substr(service.base_url().rfind(':') + 1);
  std::string host;
  // Four labels of 60 letters, each with its dot, make 244 characters, and "localhost" brings the
  // name to 253. That stays within the DNS limits of 63 for a label and 253 for a name, so the
  // host is long but still well formed.
  for (int i = 0; i < 4; ++i) host += std::string(60, static_cast<char>('a' + i)) + ".";
  service.enqueue(FakeManagementService::V2_SYNC, Reply{302, "", "text/plain", {}, "https://" + host + "localhost:" + port + "/"});
  const std::string sync = url("/api/v2/device/sync");
  auto r = sync_device_v2(sync, "tok", V2SyncRequest{});
  ASSERT_FALSE(r);
  const std::string& text = r.error().message;
  // The text begins with the redirect's address and not with the sync address, so it describes the
  // second hop. The first label and its dot are 61 characters.
  EXPECT_TRUE(text.starts_with("remote sync failed: https://" + host.substr(0, 61))) << text;
  EXPECT_TRUE(text.ends_with("\u2026")) << text;
  // The bound is the fixed prefix, 512 bytes of excerpt and the ellipsis, which takes three bytes
  // in UTF-8.
  EXPECT_LE(text.size(), std::string("remote sync failed: ").size() + 512 + std::string("\u2026").size()) << text;
}

TEST_F(RemoteWorkers, PairingSendsTheCredentialOnlyToTheServiceThatIssuedIt) {
  const auto applied = board(service.base_url());
  // Same service (written differently): the token goes along, in the header and the body.
  auto same = applied;
  // Spaces around the address and slashes after it must not count as a different service, or a
  // board pairing again would lose its credential over how the address was typed.
  same.remote_management.service_url = "  " + service.base_url() + "//";
  // The draft says where to pair; the second argument is the address the stored token belongs to.
  // The token is sent only when the two name the same service.
  auto rx = start_pairing(same, applied.remote_management.service_url);
  auto result = wait(rx);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->pairing_code, "482-913");
  auto seen = service.received(FakeManagementService::V2_PAIR);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, "Bearer " + std::string(40, 'k'));
  EXPECT_EQ(seen[0].content_type, "application/json");
  auto body = nlohmann::json::parse(seen[0].body);
  EXPECT_EQ(body["board_id"], "board-1");
  EXPECT_EQ(body["app_version"], "0.7.2");
  EXPECT_EQ(body["platform"], "ios");
  EXPECT_EQ(body["config"]["remote_management"]["board_token"], std::string(40, 'k'));
  // nlohmann::json keeps object keys sorted and the writer adds no spaces, so a body equal to its
  // own parsed and rewritten form must already have been sorted and compact.
  EXPECT_EQ(seen[0].body, config::write_json_text(body)) << "compact, sorted";

  // A draft that names another service (here the same server under another name, on version 1):
  // no header and a blank token in the body.
  auto moved = applied;
  moved.remote_management.protocol_version = 1;
  // Both names reach the same server, so the request arrives and can be inspected. The token is
  // still withheld: the comparison is between the addresses as written, not the machines they lead
  // to.
  const std::string other = "https://localhost:" + std::to_string(std::stoi(service.base_url().substr(service.base_url().rfind(':') + 1)));
  moved.remote_management.service_url = other;
  auto rx2 = start_pairing(moved, applied.remote_management.service_url);
  ASSERT_TRUE(wait(rx2));
  auto v1 = service.received(FakeManagementService::V1_PAIR);
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_FALSE(v1[0].authorization);
  EXPECT_EQ(nlohmann::json::parse(v1[0].body)["config"]["remote_management"]["board_token"], "");
  // Searching the whole body also catches a copy of the token in some field that the check above
  // does not look at.
  EXPECT_EQ(v1[0].body.find(std::string(40, 'k')), std::string::npos);

  // An empty stored token: no header either.
  auto fresh = applied;
  fresh.remote_management.board_token.clear();
  auto rx3 = start_pairing(fresh, applied.remote_management.service_url);
  ASSERT_TRUE(wait(rx3));
  // The header is left out altogether, rather than sent as "Bearer " with nothing after it.
  EXPECT_FALSE(service.received(FakeManagementService::V2_PAIR).back().authorization);
}

TEST_F(RemoteWorkers, PairingRepliesAreCheckedAndTheirErrorsNamed) {
  const std::string pair = url("/api/v2/pair/start");
  // The first reply uses the device_ names and the others the board_ names; both are accepted and
  // end up in the same fields. The 1025-character token is one over the limit of 1024.
  const struct {
    Reply reply;
    std::string expected;
  } cases[] = {
      {{200, R"({"device_id":"d","device_token":"visible-token","pairing_code":"1","expires_at":"e"})"}, "ok d visible-token"},
      {{200, R"({"board_id":"d","board_token":"has space","pairing_code":"1","expires_at":"e"})"},
       "pairing returned an invalid token"},
      {{200, R"({"board_id":"d","board_token":"","pairing_code":"1","expires_at":"e"})"}, "pairing returned an invalid token"},
      {{200, R"({"board_id":"d","board_token":")" + std::string(1025, 't') + R"(","pairing_code":"1","expires_at":"e"})"},
       "pairing returned an invalid token"},
      {{403, R"({"error":"no"})"}, "pairing request failed: " + pair + ": status code 403"},
      {{200, "<html>"}, "invalid pairing response: Failed to read JSON: "},
  };
  for (const auto& c : cases) {
    service.enqueue(FakeManagementService::V2_PAIR, c.reply);
    auto r = request_pairing(pair, "", PairingRequest{});
    // Success and failure are folded into one string so that a single table covers both. Only the
    // start is compared, because the JSON parser adds its own detail after the prefix.
    const std::string got = r ? "ok " + r->board_id + " " + r->board_token : r.error();
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
  }
}

TEST_F(RemoteWorkers, ScreenshotUploadPostsAPngUnderTheEncodedCommandId) {
  auto c = board(service.base_url());
  // The image is shared with the job instead of copied by the test, and the same one is used again
  // for the third upload.
  auto image = std::make_shared<shell::Image>();
  image->width = 3;
  image->height = 2;
  image->rgba.assign(24, 200);
  // Sent unencoded, this id would end at the ampersand and x=y would become a second parameter.
  const std::string id = "shot 1&x=y";
  auto rx = start_screenshot_upload(c, id, image);
  auto r = wait(rx);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->starts_with("Screenshot uploaded: shot-")) << *r;
  auto seen = service.received(FakeManagementService::V2_SCREENSHOTS);
  ASSERT_EQ(seen.size(), 1u);
  // The whole map is compared, so a stray parameter fails as surely as a damaged id.
  EXPECT_EQ(seen[0].query, (std::map<std::string, std::string>{{"command_id", id}}));
  EXPECT_EQ(seen[0].content_type, "image/png");
  EXPECT_EQ(seen[0].authorization, "Bearer " + std::string(40, 'k'));
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&png, seen[0].body.data(), seen[0].body.size()));
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  // Only the header was read. Finishing a read would release libpng's state; stopping here means
  // it has to be freed by hand.
  png_image_free(&png);

  // An image the encoder refuses is never sent.
  auto empty = std::make_shared<shell::Image>();
  auto rx2 = start_screenshot_upload(c, "s2", empty);
  // The job encodes before it opens a request, so the encoder's text arrives unchanged and the
  // count below stays at 1.
  EXPECT_EQ(wait(rx2).error(), "screenshot dimensions are outside the supported range");
  EXPECT_EQ(service.received(FakeManagementService::V2_SCREENSHOTS).size(), 1u);

  // The upload itself is accepted here, but a reply without an id still makes the job fail:
  // success has to name the stored screenshot.
  service.enqueue(FakeManagementService::V2_SCREENSHOTS, {200, R"({"name":"x"})"});
  auto rx3 = start_screenshot_upload(c, "s3", image);
  EXPECT_EQ(wait(rx3).error(), "invalid screenshot upload response: Failed to read JSON: missing field `id`");
}

TEST_F(RemoteWorkers, RotationAcceptsOnlyLongVisibleTokens) {
  auto c = board(service.base_url());
  const struct {
    std::string token;
    bool ok;
  } cases[] = {
      {std::string(39, 'a'), false},
      {std::string(40, 'a'), true},
      {std::string(20, 'a') + " " + std::string(20, 'a'), false},
      {std::string(40, 'a') + "\\n", true},  // a backslash and an n: visible
      {std::string(1024, 'a'), true},
      // Every later request would carry it in its header: servers refuse that, and the board would
      // be locked out with its old credential revoked.
      {std::string(1025, 'a'), false},
      {std::string(1'000'000, 'a'), false},
  };
  for (const auto& t : cases) {
    // dump() escapes the backslash in the fourth token, so the board parses it back as two visible
    // characters and not as a line break.
    service.enqueue(FakeManagementService::V2_ROTATE, {200, nlohmann::json{{"board_token", t.token}}.dump()});
    auto rx = start_credential_rotation(c, "r&1");
    // Waiting for each job before queuing the next reply keeps every reply paired with its own
    // case.
    auto r = wait(rx);
    if (t.ok) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, t.token);
    } else {
      EXPECT_EQ(r.error(), "credential rotation returned an invalid token") << t.token;
    }
  }
  auto seen = service.received(FakeManagementService::V2_ROTATE);
  // Refused tokens count too: the check is made on the reply, after the service has already
  // handled the rotation.
  ASSERT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(seen[0].query.at("command_id"), "r&1");
  // The command id travels in the query alone, encoded so that its ampersand survives, and the
  // POST has no body.
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[0].authorization, "Bearer " + std::string(40, 'k'));
  service.enqueue(FakeManagementService::V2_ROTATE, {500, "down"});
  auto rx = start_credential_rotation(c, "r2");
  EXPECT_TRUE(wait(rx).error().starts_with("credential rotation failed: ")) ;
}
