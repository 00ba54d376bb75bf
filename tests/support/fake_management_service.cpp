/*
 * Runs an HTTPS loopback server whose single handler turns each GET or POST into a Request, asks
 * answer() for a Reply and writes it out. A reply comes from the path's queue first, then from its
 * default, else it is a 404. Server threads and the test share the queues, defaults, records and
 * tokens under one mutex.
 */
#include "support/fake_management_service.h"

#include <httplib.h>

#include <thread>

namespace halvoro::testing {

namespace {

// Deterministic per service and call: visible ASCII, 48 bytes.
std::string make_token(int n) {
  // The number at the front keeps tokens apart, and the filler follows from length and number: for
  // n = 1 the first added letter is (6 * 7 + 1) % 26 = 17, an 'r'.
  std::string token = "tok-" + std::to_string(n) + "-";
  while (token.size() < 48) token.push_back(static_cast<char>('a' + (token.size() * 7 + n) % 26));
  return token;
}

}  // namespace

FakeManagementService::FakeManagementService() : server_(LoopbackServer::Scheme::Https) {
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Request r;
    r.at = std::chrono::steady_clock::now();
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.params) r.query[k] = v;
    // Left unset when the header is missing, so a test can tell that from an empty value.
    if (req.has_header("Authorization")) r.authorization = req.get_header_value("Authorization");
    r.content_type = req.get_header_value("Content-Type");
    r.body = req.body;
    Reply reply = answer(r);
    // Sleeps after answer() has released the mutex, so other requests are still recorded
    // meanwhile.
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    if (reply.status != 204) res.set_content(reply.body, reply.content_type);
  };
  auto& s = server_.server();
  s.Get(".*", handler);
  s.Post(".*", handler);

  set_default(V1_CONFIG, [](const Request&) { return Reply{204, "", "application/json"}; });
  set_default(V2_SYNC, [](const Request&) { return Reply{200, "{}"}; });
  const auto pair = [this](const Request&) {
    // Locking here works only because answer() calls defaults without holding the mutex.
    std::lock_guard lock(mutex_);
    const int n = ++counter_;
    issued_.push_back(make_token(n));
    return Reply{200, R"({"board_id":"board-)" + std::to_string(n) + R"(","board_token":")" + issued_.back() +
                          R"(","pairing_code":"482-913","expires_at":"2026-12-16T15:10:00Z"})"};
  };
  set_default(V1_PAIR, pair);
  set_default(V2_PAIR, pair);
  // Shares the counter with pairing and rotation: a first screenshot after one pairing is shot-2.
  set_default(V2_SCREENSHOTS, [this](const Request&) {
    std::lock_guard lock(mutex_);
    return Reply{200, R"({"id":"shot-)" + std::to_string(++counter_) + R"("})"};
  });
  set_default(V2_ROTATE, [this](const Request&) {
    std::lock_guard lock(mutex_);
    issued_.push_back(make_token(++counter_));
    return Reply{200, R"({"board_token":")" + issued_.back() + R"("})"};
  });
  // Started last, so that no request arrives before the defaults are set.
  server_.start();
}

// server_ is declared first and so destroyed last; stopping it here keeps handlers from using the
// mutex and records after those are gone.
FakeManagementService::~FakeManagementService() { stop(); }

void FakeManagementService::stop() { server_.stop(); }

std::string FakeManagementService::base_url() const { return server_.base_url(); }
const std::filesystem::path& FakeManagementService::ca_pem() const { return server_.ca_pem(); }

void FakeManagementService::enqueue(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  queued_[path].push_back(std::move(reply));
}

void FakeManagementService::set_default(const std::string& path, std::function<Reply(const Request&)> answer) {
  std::lock_guard lock(mutex_);
  defaults_[path] = std::move(answer);
}

FakeManagementService::Reply FakeManagementService::answer(const Request& request) {
  std::function<Reply(const Request&)> fallback;
  {
    std::lock_guard lock(mutex_);
    // Recorded before a reply is chosen, so requests that end in a 404 or a delay count too.
    received_.push_back(request);
    auto& queue = queued_[request.path];
    if (!queue.empty()) {
      Reply r = std::move(queue.front());
      queue.pop_front();
      return r;
    }
    auto it = defaults_.find(request.path);
    if (it == defaults_.end()) return Reply{404, R"({"error":"not found"})"};
    // Copied out to be called after the lock ends: the defaults lock the same non-recursive mutex
    // and would otherwise deadlock.
    fallback = it->second;
  }
  return fallback(request);
}

std::vector<FakeManagementService::Request> FakeManagementService::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<FakeManagementService::Request> FakeManagementService::received(const std::string& path) const {
  std::vector<Request> out;
  // Works on the copy received() returns, so moving entries out leaves the record intact.
  for (auto& r : received())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

bool FakeManagementService::wait_for(const std::function<bool(const std::vector<Request>&)>& done,
                                     std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so a zero timeout still gets one look, and a last one follows
    // the final sleep.
    if (done(received())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> FakeManagementService::issued_tokens() const {
  std::lock_guard lock(mutex_);
  return issued_;
}

}  // namespace halvoro::testing
