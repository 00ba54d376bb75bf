/*
 * Exercises the HTTP client from the outside: each test runs a real server on the loopback
 * interface, sends requests to it and compares the reply, or the error's kind, status and text.
 * Routes are registered before start(), and their handlers run on the server's threads. They copy
 * what arrived into a Seen, which the test reads once the client call has returned, so a test can
 * tell what was sent as well as what came back. The extra trusted certificate is state that
 * outlives a single Client, so the tests that set it take it back with nullopt.
 */
#include "src/net/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/loopback_server.h"

namespace halvoro::net {
namespace {

using testing::HandlerGate;
using testing::LoopbackServer;

// What a handler saw, written on a server thread and read on the test's thread. The counter is
// atomic because tests also read it after refused requests, where no reply orders the two threads.
// The plain fields are meant to be read only after a reply has come back.
struct Seen {
  std::atomic<int> requests{0};
  std::string authorization;
  bool had_authorization = false;
  std::string user_agent;
  std::string content_type;
  std::string method;
  std::string body;
};

// Overwrites the fields on each call, so a Seen describes the latest request while the counter
// adds up. httplib gives an empty string for a missing header, hence the separate
// had_authorization flag, which tells an absent header from an empty one.
void record(Seen& seen, const httplib::Request& req) {
  ++seen.requests;
  seen.had_authorization = req.has_header("Authorization");
  seen.authorization = req.get_header_value("Authorization");
  seen.user_agent = req.get_header_value("User-Agent");
  seen.content_type = req.get_header_value("Content-Type");
  seen.method = req.method;
  seen.body = req.body;
}

TEST(HttpClient, SendsHeadersUserAgentAndBody) {
  LoopbackServer server;
  Seen seen;
  server.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    record(seen, req);
    res.set_content("ok", "text/plain");
  });
  server.start();

  Client client({.user_agent = "halvoro-test (ops@example.org)"});
  auto r = client.post(server.base_url() + "/echo", R"({"a":1})",
                       {{"Content-Type", "application/json"}, {"Authorization", "Bearer t0k"}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ok");
  EXPECT_EQ(r->url, server.base_url() + "/echo");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"a":1})");
  EXPECT_EQ(seen.content_type, "application/json");
  EXPECT_EQ(seen.authorization, "Bearer t0k");
  EXPECT_EQ(seen.user_agent, "halvoro-test (ops@example.org)");

  // A body that names no type goes without one, and without a User-Agent the client sends none.
  auto empty = Client().post(server.base_url() + "/echo", "");
  // The second request must overwrite the first one's values: had it not reached the handler,
  // content_type would still read application/json. The empty type also shows that libcurl's
  // default form type for a POST is not sent.
  ASSERT_TRUE(empty.has_value()) << empty.error().message;
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.content_type, "");
  EXPECT_EQ(seen.user_agent, "");
}

TEST(HttpClient, RedirectToAnotherOriginDropsAuthorization) {
  LoopbackServer target;
  Seen seen;
  target.server().Get("/landing", [&](const httplib::Request& req, httplib::Response& res) {
    record(seen, req);
    res.set_content("landed", "text/plain");
  });
  target.start();

  LoopbackServer origin;
  Seen same;
  // Both addresses lead to the target server, one through the name localhost and one through its
  // base_url, so a single Seen covers both redirects.
  const std::string other_host = "http://localhost:" + std::to_string(target.port()) + "/landing";
  const std::string other_port = target.base_url() + "/landing";
  origin.server().Get("/to-other-host", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other_host, 302);
  });
  origin.server().Get("/to-other-port", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other_port, 307);
  });
  origin.server().Get("/to-same-origin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/here", 301);
  });
  origin.server().Get("/here", [&](const httplib::Request& req, httplib::Response& res) {
    record(same, req);
    res.set_content("here", "text/plain");
  });
  origin.start();

  const std::vector<Header> auth = {{"Authorization", "Bearer secret-token"}};
  for (const auto& path : {"/to-other-host", "/to-other-port"}) {
    SCOPED_TRACE(path);
    // Set to true first, so that the check below passes only if the handler ran in this round and
    // found no header. A false left over from the previous round would prove nothing.
    seen.had_authorization = true;
    auto r = Client().get(origin.base_url() + path, auth);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->body, "landed");
    EXPECT_FALSE(seen.had_authorization);
  }
  // The reply's url is the address that finally answered, not the one requested.
  EXPECT_EQ(Client().get(origin.base_url() + "/to-other-host", auth)->url, other_host);

  auto r = Client().get(origin.base_url() + "/to-same-origin", auth);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The relative target /here stays on the origin, so here the credential has to survive the
  // redirect.
  EXPECT_EQ(same.authorization, "Bearer secret-token");
}

TEST(HttpClient, RedirectRules) {
  LoopbackServer server;
  Seen seen;
  // A countdown: /hop/N redirects N times and then answers at /hop/0, so the number in the path is
  // the number of redirects the client must follow.
  server.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("end", "text/plain");
      return;
    }
    res.set_redirect("/hop/" + std::to_string(n - 1), 302);
  });
  server.server().Post("/see-other", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/after", 303);
  });
  server.server().Get("/after", [&](const httplib::Request& req, httplib::Response& res) {
    record(seen, req);
    res.set_content("after", "text/plain");
  });
  server.server().Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  server.server().Get("/to-missing", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/missing", 302);
  });
  server.server().Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  server.start();
  const std::string base = server.base_url();

  auto five = Client().get(base + "/hop/5");
  ASSERT_TRUE(five.has_value()) << five.error().message;
  EXPECT_EQ(five->body, "end");

  // One more than the limit of five. The client follows 6 to 5, 4, 3, 2 and 1, which makes five
  // redirects; the reply of /hop/1 would be the sixth, so the error names that address and not the
  // one first requested.
  auto six = Client().get(base + "/hop/6");
  ASSERT_FALSE(six.has_value());
  EXPECT_EQ(six.error().kind, HttpFailure::Transport);
  EXPECT_TRUE(six.error().message.starts_with(base + "/hop/1: too many redirects")) << six.error().message;

  auto posted = Client().post(base + "/see-other", "payload", {{"Content-Type", "text/plain"}});
  ASSERT_TRUE(posted.has_value()) << posted.error().message;
  // A 303 turns the POST into a GET, and the body goes away together with the Content-Type that
  // described it.
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.content_type, "");

  auto file = Client().get(base + "/to-file");
  ASSERT_FALSE(file.has_value());
  // The message names the page that sent the redirect, not the target it pointed to.
  EXPECT_EQ(file.error().message, base + "/to-file: redirect refused: not an http or https address");

  auto missing = Client().get(base + "/to-missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, HttpFailure::Status);
  // After a redirect the error leads with the address that failed and adds the requested one, so
  // both ends of the chain can be found.
  EXPECT_EQ(missing.error().message, base + "/missing: status code 404 (redirected from " + base + "/to-missing)");
}

// A 307 or 308 repeats the method and the body. A POST's body, and its credential header with it,
// never reach another origin: the request ends with an error naming the redirect (no query).
TEST(HttpClient, ABodyIsNeverResentToAnotherOrigin) {
  LoopbackServer second;
  Seen landed;
  second.server().Post("/landing", [&](const httplib::Request& req, httplib::Response& res) {
    record(landed, req);
    res.set_content("landed", "text/plain");
  });
  second.start();

  LoopbackServer first(LoopbackServer::Scheme::Https);
  Seen same;
  // The handler captures target and status by reference, so one route serves each case below. They
  // are changed only between requests, after the previous client call has returned.
  std::string target;
  int status = 307;
  first.server().Post("/redirect", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(target, status);
  });
  first.server().Post("/landing", [&](const httplib::Request& req, httplib::Response& res) {
    record(same, req);
    res.set_content("same", "text/plain");
  });
  first.start();
  // The first server speaks https with a test certificate. Without this trust the TLS handshake
  // would fail and the redirect would never be seen.
  trust_extra_ca_for_tests(first.ca_pem().string());

  // The first target is this same server under another host name, the second has another port, and
  // the third is plain http. The second server does not speak TLS, which does not matter for the
  // https address with its port: the refusal has to come before a connection is made.
  const std::string other_host = "https://localhost:" + std::to_string(first.port()) + "/landing";
  const std::string other_port = "https://127.0.0.1:" + std::to_string(second.port()) + "/landing";
  const std::string plain_http = second.base_url() + "/landing";
  const std::vector<Header> auth = {{"Authorization", "Bearer secret-token"}, {"Content-Type", "application/json"}};
  for (const int code : {307, 308}) {
    status = code;
    for (const auto& to : {other_host, other_port, plain_http}) {
      SCOPED_TRACE(std::to_string(code) + " to " + to);
      // The query and fragment are sent in the Location header but must be missing from the
      // message: /landing?sig=abc#frag is reported as /landing.
      target = to + "?sig=abc#frag";
      auto r = Client().post(first.base_url() + "/redirect", R"({"board_token":"secret-token"})", auth);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind, HttpFailure::Transport);
      EXPECT_EQ(r.error().message, first.base_url() + "/redirect: redirect refused: " + std::to_string(code) + " to " +
                                       to + " would send the request body to another origin");
    }
  }
  // Two counters are needed because the localhost target leads back to the first server and would
  // be counted in same, the others in landed. This has to be checked before the same-origin
  // request below, which does reach /landing.
  EXPECT_EQ(landed.requests.load(), 0);
  EXPECT_EQ(same.requests.load(), 0);

  // Within the origin the body and the credential go along.
  target = "/landing";
  // The status is still 308 from the last round of the loop, so the POST is repeated with its
  // method and body.
  auto kept = Client().post(first.base_url() + "/redirect", "payload", auth);
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  EXPECT_EQ(same.body, "payload");
  EXPECT_EQ(same.authorization, "Bearer secret-token");

  // A request that carries a credential may be asked to follow no redirect away from https.
  status = 302;
  target = plain_http;
  Request guarded;
  guarded.method = "POST";
  guarded.url = first.base_url() + "/redirect";
  guarded.headers = auth;
  // With a 302 the expected reason is the missing https, not the resent body that the loop covers
  // with 307 and 308.
  guarded.https_redirects_only = true;
  auto refused = Client().send(guarded);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            first.base_url() + "/redirect: redirect refused: 302 to " + plain_http + " is not an https address");
  EXPECT_EQ(landed.requests.load(), 0);
  // Later tests must start without this certificate; one of them expects a TLS failure.
  trust_extra_ca_for_tests(std::nullopt);
}

// Addresses that come from the server (a redirect target) are named without their query.
TEST(HttpClient, ErrorTextsShowRedirectTargetsWithoutTheirQuery) {
  LoopbackServer server;
  server.server().Get("/away", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/gone?token=s3cret#part", 302);
  });
  server.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 410;
  });
  server.start();
  auto r = Client().get(server.base_url() + "/away");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            server.base_url() + "/gone: status code 410 (redirected from " + server.base_url() + "/away)");
}

// An error status makes the call fail, yet the error keeps the server's body so that a caller can
// still show its explanation. A 204 counts as success, with an empty body.
TEST(HttpClient, StatusFailureKeepsStatusAndBody) {
  LoopbackServer server;
  server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content("maintenance until noon", "text/plain");
  });
  server.server().Get("/fine", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
  });
  server.start();

  auto r = Client().get(server.base_url() + "/broken");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, HttpFailure::Status);
  EXPECT_EQ(r.error().status, 503);
  EXPECT_EQ(r.error().body, "maintenance until noon");
  EXPECT_EQ(r.error().message, server.base_url() + "/broken: status code 503");

  auto ok = Client().get(server.base_url() + "/fine");
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(ok->status, 204);
  EXPECT_EQ(ok->body, "");
}

TEST(HttpClient, ReplyCap) {
  LoopbackServer server;
  const std::string big(1000, 'x');
  server.server().Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "text/plain");
  });
  // Chunked: no length announced, so the cap must hold while reading.
  server.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      // Ten writes of 100 bytes give the same 1000 bytes as /sized, so both routes can be held to
      // the same limits.
      for (int i = 0; i < 10; ++i) sink.write(big.data(), 100);
      sink.done();
      return true;
    });
  });
  server.start();

  for (const auto& path : {"/sized", "/chunked"}) {
    SCOPED_TRACE(path);
    Request request;
    request.url = server.base_url() + path;
    request.max_body = 999;
    auto capped = Client().send(request);
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error().kind, HttpFailure::TooLarge);
    EXPECT_EQ(capped.error().message, request.url + ": reply too large: more than 999 bytes");

    // The cap is inclusive: 1000 bytes fail with a cap of 999 and pass with a cap of 1000.
    request.max_body = 1000;
    auto fits = Client().send(request);
    ASSERT_TRUE(fits.has_value()) << fits.error().message;
    EXPECT_EQ(fits->body, big);
  }
}

// An endless reply, fast or slow, ends at the cap or at the deadline, whichever comes first; what
// was read stays below twice the cap. A request that names no cap gets the client's own.
TEST(HttpClient, AnEndlessReplyEndsAtItsCapOrDeadline) {
  LoopbackServer server;
  const std::string chunk(4096, 'x');
  server.server().Get("/flood", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      // httplib calls the provider again until done() is called or it returns false. Passing on
      // the result of write() is what ends this endless reply once the client has hung up.
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write("x", 1);
    });
  });
  server.start();

  Request flood;
  flood.url = server.base_url() + "/flood";
  flood.max_body = 64 << 10;
  // Generous on purpose, so that the cap is reached well before the deadline.
  flood.timeout = std::chrono::seconds(20);
  auto capped = Client().send(flood);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error().kind, HttpFailure::TooLarge);
  // The cap is 65536 bytes, so between 65537 and 131071 may have been received: data arrives in
  // blocks, and the one that crosses the limit can overshoot it.
  EXPECT_GT(capped.error().received, *flood.max_body);
  EXPECT_LT(capped.error().received, 2 * *flood.max_body);

  // Without a cap of its own the request falls back to DEFAULT_MAX_REPLY_BYTES.
  flood.max_body.reset();
  auto by_default = Client().send(flood);
  ASSERT_FALSE(by_default.has_value());
  EXPECT_EQ(by_default.error().message,
            flood.url + ": reply too large: more than " + std::to_string(DEFAULT_MAX_REPLY_BYTES) + " bytes");
  EXPECT_LT(by_default.error().received, 2 * DEFAULT_MAX_REPLY_BYTES);

  Request trickle;
  trickle.url = server.base_url() + "/trickle";
  // With at least 20 ms per byte, at most about 150 bytes arrive in the 3 seconds, far below this
  // cap, so only the deadline can end the request. Since data keeps trickling in, a limit on idle
  // time alone would not stop it.
  trickle.max_body = 64 << 10;
  // Long enough for the headers to arrive on a busy machine; the body never ends.
  trickle.timeout = std::chrono::seconds(3);
  const auto started = std::chrono::steady_clock::now();
  auto slow = Client().send(trickle);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().kind, HttpFailure::Timeout);
  // The headers had arrived before the deadline, so the error still carries their status.
  EXPECT_EQ(slow.error().reply_status, 200);
}

TEST(HttpClient, ControlCharactersInHeadersAreRefusedBeforeSending) {
  LoopbackServer server;
  Seen seen;
  server.server().Get("/", [&](const httplib::Request& req, httplib::Response&) { record(seen, req); });
  server.start();
  const std::string url = server.base_url() + "/";

  // The value with a null byte needs its length of 3; built from the literal alone, the string
  // would stop at "a" and hold nothing to refuse.
  const std::vector<std::string> values = {"Bearer abc\r\nX-Injected: 1", "abc\n", std::string("a\0b", 3),
                                           "tab\there", "del\x7f", "esc\x1b[31m"};
  for (const auto& value : values) {
    auto r = Client().get(url, {{"Authorization", value}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, HttpFailure::Refused);
    // The text names the header, never its value.
    EXPECT_EQ(r.error().message, url + ": refused: header Authorization holds a control character");
  }
  // The user agent comes from the client's options rather than the header list, and must pass the
  // same kind of check. The next case does the same for a header name, which may not contain a
  // space.
  auto agent = Client({.user_agent = "board\r\nX-Injected: 1"}).get(url);
  ASSERT_FALSE(agent.has_value());
  EXPECT_EQ(agent.error().kind, HttpFailure::Refused);
  auto name = Client().get(url, {{"Bad Name", "v"}});
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(name.error().kind, HttpFailure::Refused);
  EXPECT_EQ(seen.requests.load(), 0);

  // Printable values, non-ASCII included, go through.
  ASSERT_TRUE(Client().get(url, {{"X-Name", "Beis Menachem \xd7\x91"}}).has_value());
  // The count of one also shows that this route does record requests, which gives the zero above
  // its meaning. The two non-ASCII bytes are above 0x7f; compared as signed chars they would be
  // negative and look like control characters.
  EXPECT_EQ(seen.requests.load(), 1);
}

TEST(HttpClient, TransportFailuresNameTheUrl) {
  int closed_port = 0;
  {
    // Started only to obtain a port number that was just in use; once the block ends nothing
    // should listen there, so the connection fails.
    LoopbackServer gone;
    gone.start();
    closed_port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/points";
  auto r = Client().get(url);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, HttpFailure::Transport);
  EXPECT_TRUE(r.error().message.starts_with(url + ": connection failed: ")) << r.error().message;

  // An unusable address from the caller is reported as Refused, while the connection failure above
  // is Transport.
  for (const std::string& bad : std::vector<std::string>{"ftp://127.0.0.1/file", "file:///etc/passwd", "not a url", ""}) {
    auto refused = Client().get(bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpFailure::Refused);
    EXPECT_EQ(refused.error().message, bad + ": refused: not an http or https address");
  }
}

TEST(HttpClient, WholeRequestLimitEndsAStalledExchange) {
  LoopbackServer server;
  // Declared after the server and therefore destroyed before it. The test itself does not open the
  // gate, so handlers may still be waiting in hold() when the scope ends.
  HandlerGate gate;
  auto hold = gate.waiter();
  server.server().Get("/stall", [hold](const httplib::Request&, httplib::Response& res) {
    hold();
    res.set_content("late", "text/plain");
  });
  // Headers arrive, then the body stalls.
  server.server().Get("/stall-body", [hold](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [hold](size_t, httplib::DataSink& sink) {
      sink.write("{", 1);
      hold();
      sink.done();
      return true;
    });
  });
  server.start();

  // Long enough for the stalled body's headers to arrive on a busy machine.
  Client client({.timeout = std::chrono::seconds(3)});
  const auto started = std::chrono::steady_clock::now();
  auto r = client.get(server.base_url() + "/stall");
  // Ten times the 3 second limit: wide enough for a slow machine, yet it still catches a request
  // that ignores its limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, HttpFailure::Timeout);
  EXPECT_TRUE(r.error().message.starts_with(server.base_url() + "/stall: timed out")) << r.error().message;
  // No headers came before the time ran out, so there is no status to report, unlike the stalled
  // body below.
  EXPECT_FALSE(r.error().reply_status.has_value());

  // Uses the same client again, so a timeout must not leave it unusable for the next request.
  auto body = client.get(server.base_url() + "/stall-body");
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().kind, HttpFailure::Timeout);
  EXPECT_EQ(body.error().reply_status, 200);
}

// Gives each test its own https server, since googletest builds a new fixture object for every
// test. The server's certificate is unknown to the client until a test adds it.
class HttpsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure hello", "text/plain");
    });
    server.start();
  }
  // Runs even when a failed ASSERT has left the test early, so the trust does not leak into the
  // next one.
  void TearDown() override { trust_extra_ca_for_tests(std::nullopt); }
  LoopbackServer server{LoopbackServer::Scheme::Https};
};

// Depends on no extra certificate being set. The failure comes from the TLS handshake, so it is a
// Transport error without a reply.
TEST_F(HttpsClient, SelfSignedServerIsRefusedWithoutTheSeam) {
  auto r = Client().get(server.base_url() + "/hello");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, HttpFailure::Transport);
  EXPECT_TRUE(r.error().message.starts_with(server.base_url() + "/hello: TLS failure: ")) << r.error().message;
}

TEST_F(HttpsClient, TrustedTestCertificateIsAcceptedUntilRemoved) {
  trust_extra_ca_for_tests(server.ca_pem().string());
  // The certificate has to be valid for the IP address as well as for the name, because the client
  // checks the host it was asked for.
  for (const std::string& host : std::vector<std::string>{"127.0.0.1", "localhost"}) {
    auto r = Client().get("https://" + host + ":" + std::to_string(server.port()) + "/hello");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->body, "secure hello");
  }

  // Removing the trust must affect the next client at once, even though requests to this server
  // have just succeeded.
  trust_extra_ca_for_tests(std::nullopt);
  EXPECT_FALSE(Client().get(server.base_url() + "/hello").has_value());
}

}  // namespace
}  // namespace halvoro::net
