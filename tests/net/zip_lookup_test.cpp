/*
 * Runs ZIP code lookups against a local HTTP server and checks the place or the error text that
 * comes back. lookup_zip does the request on the calling thread, while spawn_zip_lookup hands back
 * a receiver that is polled for the same kind of message. The tests follow a reply through its
 * stages: HTTP status, size cap and deadline, JSON parsing, cleaning of the names, and range
 * checks on the coordinates. Failures travel as text in the message rather than as exceptions.
 */
#include "src/net/zip_lookup.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>
#include <variant>

#include "support/loopback_server.h"

namespace halvoro::net {
// Field by field, for the expectations below.
bool operator==(const ZipLookupResult& a, const ZipLookupResult& b) {
  // Defined in the namespace of ZipLookupResult so that argument-dependent lookup finds it when
  // std::expected compares its values. The doubles are compared exactly, which works because both
  // sides come from the same decimal number: "-73.9430" and -73.943 give the same double.
  return a.zip == b.zip && a.label == b.label && a.latitude == b.latitude && a.longitude == b.longitude;
}
}  // namespace halvoro::net

namespace halvoro::net {
namespace {

using testing::HandlerGate;
using testing::LoopbackServer;

// Wraps the given members in a reply holding a single place, so that each case spells out just the
// fields it is about.
std::string place(std::string members) { return R"({"post code":"11213","places":[{)" + members + "}]}"; }

TEST(ZipLookup, ReadsThePlaceOfTheServiceAnswer) {
  const struct {
    std::string body;
    // Either the place or the error text. The limits of 90 and 180 degrees are themselves valid,
    // while -90.0001 is refused. A coordinate must be a number from its first character, so "
    // 40.67" fails, and the error quotes it with its leading space.
    ZipLookupMessage expected;
  } cases[] = {
      {place(R"("place name":"\u001b[31mBrooklyn\nHeights\u0007 ","state abbreviation":"\u0000N\u0085Y",)"
             R"("latitude":"40.67","longitude":"-73.94")"),
       ZipLookupResult{"11213", "Brooklyn Heights, NY 11213", 40.67, -73.94}},
      // Separators and bidirectional controls would break the name's line or show it reversed.
      {place(R"("place name":"New\u2028York\u2029City","state abbreviation":"\u202eYN\u202c",)"
             R"("latitude":"40.7","longitude":"-74")"),
       ZipLookupResult{"11213", "New York City, YN 11213", 40.7, -74}},
      {place(R"("place name":"\u2066\u200fKfar\u200e \u061cChabad\u2069\u202a\u202b\u202d","latitude":"31.99",)"
             R"("longitude":"34.85")"),
       ZipLookupResult{"11213", "Kfar Chabad 11213", 31.99, 34.85}},
      // Characters that show nothing go too, and a name has a length a place name has.
      {place(R"("place name":"Crown\u200b He\u00adights\u200d\u2060\ufeff","state abbreviation":"\u200cNY",)"
             R"("latitude":"40.67","longitude":"-73.94")"),
       ZipLookupResult{"11213", "Crown Heights, NY 11213", 40.67, -73.94}},
      {place(R"("place name":")" + std::string(60'000, 'N') + R"(","state abbreviation":")" + std::string(500, 'S') +
             R"(","latitude":"40.67","longitude":"-73.94")"),
       ZipLookupResult{"11213", std::string(117, 'N') + "\u2026, " + std::string(117, 'S') + "\u2026 11213", 40.67,
                       -73.94}},
      // Coordinates on Earth only.
      {place(R"("latitude":"90","longitude":"-180")"), ZipLookupResult{"11213", "ZIP 11213", 90, -180}},
      {place(R"("latitude":"-90.0","longitude":"180.0")"), ZipLookupResult{"11213", "ZIP 11213", -90, 180}},
      {place(R"("latitude":"999","longitude":"-73.94")"), std::unexpected(std::string("invalid latitude: 999"))},
      {place(R"("latitude":"-90.0001","longitude":"0")"), std::unexpected(std::string("invalid latitude: -90.0001"))},
      {place(R"("latitude":"40.67","longitude":"180.5")"), std::unexpected(std::string("invalid longitude: 180.5"))},
      {place(R"("latitude":"40.67","longitude":"-1e3")"), std::unexpected(std::string("invalid longitude: -1e3"))},
      {place(R"("latitude":" 40.67","longitude":"0")"), std::unexpected(std::string("invalid latitude:  40.67"))},
      {R"({"places":{}})", std::unexpected(std::string("unexpected response: missing places[]"))},
      {R"({"country":"US"})", std::unexpected(std::string("unexpected response: missing places[]"))},
      {R"([])", std::unexpected(std::string("unexpected response: missing places[]"))},
      {R"({"places":[]})", std::unexpected(std::string("unexpected response: empty places[]"))},
  };
  LoopbackServer server;
  std::string body;
  std::string accept;
  // One handler serves the whole table: it reads body by reference, and the loop replaces that
  // text before each request. This works because lookup_zip returns only when its request is over,
  // so the requests do not overlap.
  server.server().Get("/us/11213", [&](const httplib::Request& req, httplib::Response& res) {
    accept = req.get_header_value("Accept");
    res.set_content(body, "application/json");
  });
  server.start();
  for (const auto& c : cases) {
    body = c.body;
    EXPECT_EQ(lookup_zip("11213", {server.base_url()}), c.expected) << c.body;
  }
  EXPECT_EQ(accept, "application/json");

  // The reply is served with status 200, so this failure comes from parsing and not from the
  // request.
  body = "not json";
  auto bad = lookup_zip("11213", {server.base_url()});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("Failed to read JSON: ")) << bad.error();
}

TEST(ZipLookup, UnknownZipGivesTheClientText) {
  LoopbackServer server;
  // The body is valid JSON, so the expected error shows that the status is judged before the
  // content is looked at.
  server.server().Get("/us/00000", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("{}", "application/json");
  });
  server.start();
  EXPECT_EQ(lookup_zip("00000", {server.base_url()}),
            ZipLookupMessage(std::unexpected(server.base_url() + "/us/00000: status code 404")));
}

// Polls as the settings window does, once per frame, until the job answers.
TryRecv<ZipLookupMessage> wait_for(OneShotReceiver<ZipLookupMessage>& rx) {
  // Longer than the default lookup limit of 15 s, so a job that times out by itself still gets to
  // answer within the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    auto got = rx.try_recv();
    // Only Empty means "ask again". A message and Disconnected both end the wait, so a job that
    // went away without answering is noticed at once.
    if (!std::holds_alternative<Empty>(got)) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  // Reached when the time is up; the callers then fail their check that a message is held.
  return Empty{};
}

TEST(ZipLookup, SpawnedJobAnswersOnceAndAStalledServiceIsGivenUp) {
  LoopbackServer server;
  HandlerGate gate;
  server.server().Get("/us/11213", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(place(R"("place name":"Brooklyn","state abbreviation":"NY","latitude":"40.6709",)"
                          R"("longitude":"-73.9430")"),
                    "application/json");
  });
  // This handler blocks in hold, so the client gets no answer and has to rely on its own limit.
  server.server().Get("/us/99999", [hold = gate.waiter()](const httplib::Request&, httplib::Response&) { hold(); });
  server.start();

  auto rx = spawn_zip_lookup("11213", {server.base_url()});
  auto got = wait_for(rx);
  ASSERT_TRUE(std::holds_alternative<ZipLookupMessage>(got));
  EXPECT_EQ(std::get<ZipLookupMessage>(got), (ZipLookupResult{"11213", "Brooklyn, NY 11213", 40.6709, -73.943}));
  // The first receive took the message. Disconnected rather than Empty tells the poller that no
  // second answer will come.
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.try_recv()));

  // The limit is a setting; the default is 15 s.
  EXPECT_EQ(ZipLookupSettings{}.timeout, std::chrono::seconds(15));
  // A 300 ms limit keeps the test short without waiting out the default.
  auto stalled = spawn_zip_lookup("99999", {server.base_url(), std::chrono::milliseconds(300)});
  auto late = wait_for(stalled);
  ASSERT_TRUE(std::holds_alternative<ZipLookupMessage>(late));
  const auto& message = std::get<ZipLookupMessage>(late);
  ASSERT_FALSE(message.has_value());
  // Just the start is compared, so the wording after "timed out" is left open.
  EXPECT_TRUE(message.error().starts_with(server.base_url() + "/us/99999: timed out")) << message.error();
}

// An endless answer ends at the 64 KiB cap; a slow endless one at the deadline.
TEST(ZipLookup, AnEndlessAnswerEndsAtTheCapOrTheDeadline) {
  LoopbackServer server;
  // Spaces are legal before a JSON value, so this reply is endless without being malformed.
  // Sixteen chunks of 4096 bytes make exactly 65536, and the next byte goes over the cap.
  const std::string chunk(4096, ' ');
  server.server().Get("/us/11213", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // Passing on the result of write lets the provider stop once the connection can no longer be
      // written to.
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.server().Get("/us/99999", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // Each byte comes soon after the last, so a limit on single reads would not trip. At one
      // byte per 20 ms about 20 bytes arrive in 400 ms, far below the cap, which leaves the limit
      // on the whole lookup to end it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write(" ", 1);
    });
  });
  server.start();

  EXPECT_EQ(ZipLookupSettings{}.max_reply_bytes, 64u << 10);
  EXPECT_EQ(lookup_zip("11213", {server.base_url()}),
            ZipLookupMessage(std::unexpected(server.base_url() + "/us/11213: reply too large: more than 65536 bytes")));

  const auto started = std::chrono::steady_clock::now();
  auto slow = lookup_zip("99999", {server.base_url(), std::chrono::milliseconds(400)});
  // A reply that never ends, a byte every 20 ms, would take over twenty minutes to reach the cap: a
  // lookup that ends well before that ended at its deadline, however busy the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_FALSE(slow.has_value());
  EXPECT_TRUE(slow.error().starts_with(server.base_url() + "/us/99999: timed out")) << slow.error();
}

}  // namespace
}  // namespace halvoro::net
