#pragma once
// A web server on 127.0.0.1 for tests of the network clients: plain HTTP, or HTTPS with a
// certificate for 127.0.0.1 and localhost made by openssl when the server is created.
//
// Register handlers on `server()` before `start()`; the server listens on a free port on a thread
// of its own and stops when the object goes away. For HTTPS, trust `ca_pem()` through
// `net::trust_extra_ca_for_tests` (the certificate is self-signed: it is its own CA).

#include <filesystem>
#include <memory>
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

}  // namespace halvoro::testing
