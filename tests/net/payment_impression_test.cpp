/*
 * Exercises a small JSON report about a payment provider: building the record from the payments
 * settings, writing it as text, deriving its address and posting it. Each step feeds the next:
 * payment_impression fills the record, payment_impression_json turns it into the body, and
 * impression_url appends the fixed path to a base address. The two sending tests run an HTTP
 * server in the same process and capture the log, and both expect an unsuccessful post to leave no
 * log event.
 */
#include "src/net/payment_impression.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "src/base/log.h"
#include "support/loopback_server.h"

namespace halvoro::net {
namespace {

using testing::HandlerGate;
using testing::LoopbackServer;

TEST(PaymentImpression, RecordAndWireForm) {
  config::PaymentsConfig payments;
  payments.board_id = "  shul-42 \t";
  payments.campaign_id = " building fund ";
  const PaymentImpression p = payment_impression(payments, config::PaymentProvider::cash_app);
  // White space goes from both ends, tabs included, while the space inside "building fund" stays.
  EXPECT_EQ(p, (PaymentImpression{"shul-42", "building fund", "cash_app", "board_panel", "0.7.2"}));
  EXPECT_EQ(payment_impression_json(p),
            R"({"board_id":"shul-42","campaign_id":"building fund","provider":"cash_app",)"
            R"("source":"board_panel","app_version":"0.7.2"})");

  // Strings are escaped as JSON requires; the member order never changes.
  const PaymentImpression odd{"a\"b\\c", "line\nnext", "zelle", "board_panel", "0.7.2"};
  EXPECT_EQ(payment_impression_json(odd),
            R"({"board_id":"a\"b\\c","campaign_id":"line\nnext","provider":"zelle",)"
            R"("source":"board_panel","app_version":"0.7.2"})");
}

TEST(PaymentImpression, EndpointAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"  https://pay.example.org//  ", "https://pay.example.org/api/payments/impression"},
      {"https://pay.example.org/base/", "https://pay.example.org/base/api/payments/impression"},
      {"https://pay.example.org", "https://pay.example.org/api/payments/impression"},
      {"", "/api/payments/impression"},
  };
  for (const auto& [base, url] : cases) EXPECT_EQ(impression_url(base), url) << base;
}

TEST(PaymentImpression, PostsTheBodyByteForByte) {
  LoopbackServer server;
  std::mutex mutex;
  std::condition_variable arrived;
  std::string body, content_type, user_agent, path;
  server.server().Post(IMPRESSION_PATH.data(), [&](const httplib::Request& req, httplib::Response& res) {
    // The handler runs on a server thread, so the captured strings are written under the mutex
    // that the test holds while reading them.
    std::lock_guard lock(mutex);
    body = req.body;
    content_type = req.get_header_value("Content-Type");
    user_agent = req.get_header_value("User-Agent");
    path = req.path;
    res.status = 500;  // dropped like any answer
    arrived.notify_all();
  });
  server.start();

  log::CaptureSink logs;
  const PaymentImpression p{"main", "general", "venmo", "board_panel", "0.7.2"};
  start_payment_impression(impression_url(server.base_url() + "/"), p);
  std::unique_lock lock(mutex);
  // The predicate covers a post that arrives before the wait begins: the body is already filled,
  // so the wait returns at once instead of missing the notification.
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !body.empty(); }));
  EXPECT_EQ(body, payment_impression_json(p));
  EXPECT_EQ(content_type, "application/json");
  EXPECT_EQ(user_agent, "");
  EXPECT_EQ(path, "/api/payments/impression");
  lock.unlock();
  EXPECT_TRUE(logs.events().empty());
}

TEST(PaymentImpression, AHangingGatewayIsLeftAfterFiveSeconds) {
  LoopbackServer server;
  HandlerGate gate;
  server.server().Post(IMPRESSION_PATH.data(), [hold = gate.waiter()](const httplib::Request&, httplib::Response&) {
    hold();
  });
  server.start();

  log::CaptureSink logs;
  const auto started = std::chrono::steady_clock::now();
  // Called directly rather than through start_payment_impression, so the time measured is that of
  // the whole attempt.
  send_payment_impression(impression_url(server.base_url()), PaymentImpression{"main", "general", "zelle"});
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound proves that the send waited for the stalled answer and did not fail at once;
  // it sits 100 ms under five seconds to allow for timer rounding.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(20));  // given up, however late a busy machine wakes it
  EXPECT_TRUE(logs.events().empty());
}

}  // namespace
}  // namespace halvoro::net
