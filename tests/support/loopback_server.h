#pragma once
// A web server on 127.0.0.1 for tests of the network clients: plain HTTP, or HTTPS with a
// certificate for 127.0.0.1 and localhost made by openssl when the server is created.
//
// Register handlers on `server()` before `start()`; the server listens on a free port on a thread
// of its own and stops when the object goes away. For HTTPS, trust `ca_pem()` through
// `net::trust_extra_ca_for_tests` (the certificate is self-signed: it is its own CA).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace halvoro::testing {

class LoopbackServer {
 public:
  enum class Scheme { Http, Https };

  explicit LoopbackServer(Scheme scheme = Scheme::Http);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server();
  void start();  // returns once the server accepts connections
  void stop();

  int port() const;
  // "http://127.0.0.1:{port}" or "https://127.0.0.1:{port}", without a trailing slash.
  std::string base_url() const;
  // The certificate's PEM file (HTTPS only).
  const std::filesystem::path& ca_pem() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Holds handlers that play a stalled server. The server joins its handler threads when it stops,
// so declare the gate after the server: it is destroyed first and lets every held handler go.
class HandlerGate {
 public:
  HandlerGate() : state_(std::make_shared<State>()) {}
  ~HandlerGate() { open(); }
  HandlerGate(const HandlerGate&) = delete;
  HandlerGate& operator=(const HandlerGate&) = delete;

  // What a handler calls: it waits until the gate opens, at most `limit`. The function keeps the
  // gate's state alive, so it stays safe to call after the gate itself is gone.
  std::function<void()> waiter(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    return [state = state_, limit] {
      std::unique_lock lock(state->mutex);
      state->opened.wait_for(lock, limit, [&] { return state->open; });
    };
  }
  void open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->opened.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace halvoro::testing
