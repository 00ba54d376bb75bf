#pragma once
// A stand-in for the remote-management service on 127.0.0.1 over HTTPS (a certificate made when it
// starts): it speaks both protocol versions, records every request it receives and answers from
// replies the test scripts, falling back to a plain answer per endpoint.
//
// Endpoints: GET /api/fleet/board/config (default 204), POST /api/v2/device/sync (default {}),
// POST /api/fleet/pair/start and /api/v2/pair/start (default a pairing with a fresh 48-byte
// token), POST /api/v2/device/screenshots (default {"id":"shot-N"}), POST
// /api/v2/device/credentials/rotate (default a fresh 48-byte token). Anything else is a 404.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace halvoro::testing {

class FakeManagementService {
 public:
  static constexpr const char* V1_CONFIG = "/api/fleet/board/config";
  static constexpr const char* V1_PAIR = "/api/fleet/pair/start";
  static constexpr const char* V2_SYNC = "/api/v2/device/sync";
  static constexpr const char* V2_PAIR = "/api/v2/pair/start";
  static constexpr const char* V2_SCREENSHOTS = "/api/v2/device/screenshots";
  static constexpr const char* V2_ROTATE = "/api/v2/device/credentials/rotate";

  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;  // decoded
    std::optional<std::string> authorization;  // absent when the header was not sent
    std::string content_type;
    std::string body;
    std::chrono::steady_clock::time_point at;  // when it arrived
  };

  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Holds the reply back this long (to test time limits).
    std::chrono::milliseconds delay{0};
    // A Location header, for redirects.
    std::string location;
  };

  FakeManagementService();
  ~FakeManagementService();
  FakeManagementService(const FakeManagementService&) = delete;
  FakeManagementService& operator=(const FakeManagementService&) = delete;

  // "https://127.0.0.1:{port}"
  std::string base_url() const;
  const std::filesystem::path& ca_pem() const;

  // The next request to `path` gets `reply`; several queue up in order.
  void enqueue(const std::string& path, Reply reply);
  // Every request to `path` after the queue is empty gets what `answer` gives.
  void set_default(const std::string& path, std::function<Reply(const Request&)> answer);

  std::vector<Request> received() const;
  std::vector<Request> received(const std::string& path) const;
  // Waits until `done` holds for what was received, or the timeout passes; the last answer.
  bool wait_for(const std::function<bool(const std::vector<Request>&)>& done, std::chrono::milliseconds timeout) const;

  // The tokens the defaults have issued, newest last.
  std::vector<std::string> issued_tokens() const;

  void stop();

 private:
  Reply answer(const Request& request);

  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::vector<Request> received_;
  std::map<std::string, std::deque<Reply>> queued_;
  std::map<std::string, std::function<Reply(const Request&)>> defaults_;
  std::vector<std::string> issued_;
  int counter_ = 0;
};

}  // namespace halvoro::testing
