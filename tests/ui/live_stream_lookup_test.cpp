/*
 * Resolves StreamVu links against a real HTTPS server on loopback, with only the base URL of
 * SourceResolver replaced, so its default get makes the requests. A test fills the reply table
 * through link() and player(), then calls resolve(), which fetches the link document and, with the
 * player id found in it, the player document. The outcome, a stream URL or an error text, is then
 * compared. The server's handler reads the same table without a lock, so it must be filled before
 * resolve() is called.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <string>

#include "src/net/http.h"
#include "src/ui/live_stream/source.h"
#include "tests/ui/live_stream_fixtures.h"
#include "support/loopback_server.h"

namespace halvoro::ui {
namespace {

using halvoro::testing::LoopbackServer;

// The streaming service on loopback HTTPS: paths answer from a table, others are 404.
class StreamVuService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is searched at request time, so a test may change replies between two resolve()
    // calls without restarting the server.
    server.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      const auto it = replies.find(req.path);
      if (it == replies.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      res.set_content(it->second, "application/json");
    });
    server.start();
    net::trust_extra_ca_for_tests(server.ca_pem().string());
  }
  // The extra CA is process-wide state, not part of the fixture, so without this reset later tests
  // would still run with it.
  void TearDown() override { net::trust_extra_ca_for_tests(std::nullopt); }

  std::expected<std::string, std::string> resolve() {
    SourceResolver resolver;
    resolver.streamvu_base = server.base_url();
    // The trailing "&autoplay=1" must be cut from the id: left in, the path would match no table
    // entry and end in the 404.
    const std::string url = "https://live.streamvu.example/player/?" + std::string(testing::LINK_ID) + "&autoplay=1";
    return resolve_inline_source(url, config::WebEmbedKind::streamvu_direct_hls, resolver);
  }
  void link(std::string body) { replies["/links/" + std::string(testing::LINK_ID) + ".json"] = std::move(body); }
  void player(std::string body) { replies["/players/" + std::string(testing::PLAYER_ID) + ".json"] = std::move(body); }

  LoopbackServer server{LoopbackServer::Scheme::Https};
  std::map<std::string, std::string> replies;  // written before the requests are made
};

TEST_F(StreamVuService, LookupsOverHttps) {
  const std::string good_link = R"({"ignored":[1,2],"playeruuid":")" + std::string(testing::PLAYER_ID) + R"("})";
  const struct {
    const char* what;
    std::string link, player;  // empty: 404
    std::string result;
  } cases[] = {
      {"a joined CDN path", good_link,
       R"({"usetoken":"no","streamserver":"svucdna","pathstream":"/live/a.m3u8","svucdnadomain":"cdn.svu.example"})",
       "https://cdn.svu.example/live/a.m3u8"},
      {"an HTTP:// pathstream", good_link,
       R"({"usetoken":"no","streamserver":"x","pathstream":"HTTP://cdn.example/b.m3u8"})",
       "HTTP://cdn.example/b.m3u8"},
      {"the array forms", "[\"" + std::string(testing::PLAYER_ID) + "\"]", R"(["no","SvuCdnA","c.m3u8","cdn.svu.example"])",
       "https://cdn.svu.example/c.m3u8"},
      {"a tokenized stream", good_link, R"({"usetoken":"Yes","streamserver":"svucdna","pathstream":"http://a/b"})",
       "tokenized StreamVu HLS is not supported for native playback"},
      {"a missing key", R"({"player":"x"})", "", "link JSON parse failed: missing field `playeruuid`"},
      {"a repeated key", good_link,
       R"({"usetoken":"no","streamserver":"a","streamserver":"b","pathstream":"http://a/b"})",
       "player JSON parse failed: duplicate field `streamserver`"},
  };
  for (const auto& c : cases) {
    // Without this, a row with an empty player would still find the player reply of the row before
    // it.
    replies.clear();
    link(c.link);
    if (!c.player.empty()) player(c.player);
    const auto r = resolve();
    EXPECT_EQ(r ? *r : r.error(), c.result) << c.what;
  }
}

TEST_F(StreamVuService, FailedRequestsCarryTheClientsText) {
  const std::string link_url = server.base_url() + "/links/" + std::string(testing::LINK_ID) + ".json";
  const std::string player_url = server.base_url() + "/players/" + std::string(testing::PLAYER_ID) + ".json";
  auto r = resolve();  // nothing served
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "link lookup failed: " + link_url + ": status code 404");

  // With the link served and the player still absent, the same call now gets past the first
  // request and fails at the second.
  link(R"({"playeruuid":")" + std::string(testing::PLAYER_ID) + R"("})");
  r = resolve();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "player lookup failed: " + player_url + ": status code 404");

  // A reply past the 1 MiB cap is refused, not read whole.
  player("[\"no\",\"x\",\"http://a/" + std::string(LOOKUP_MAX_BODY, 'a') + "\"]");
  r = resolve();
  ASSERT_FALSE(r);
  // This prefix belongs to a failed fetch. A body that was read and then rejected would give
  // "player JSON parse failed" instead.
  EXPECT_TRUE(r.error().starts_with("player lookup failed: " + player_url + ": ")) << r.error();
}

}  // namespace
}  // namespace halvoro::ui
