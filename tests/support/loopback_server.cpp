#include "support/loopback_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace halvoro::testing {
namespace {

// Runs openssl with an argument vector, its output discarded; true when it exited with 0.
bool run_openssl(std::vector<std::string> args) {
  // These pointers refer to the strings in args, so the program name goes in before they are
  // taken: a later insertion could move the strings and leave the pointers dangling. posix_spawnp
  // needs the closing null.
  std::vector<char*> argv;
  args.insert(args.begin(), "openssl");
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, so EINTR retries; giving up there would leave the child
  // unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

struct LoopbackServer::Impl {
  Scheme scheme;
  // Declared before the server, so it is destroyed after it and the PEM files outlast the server.
  TempDir dir;
  std::filesystem::path cert;
  std::filesystem::path key;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
};

LoopbackServer::LoopbackServer(Scheme scheme) : impl_(std::make_unique<Impl>()) {
  impl_->scheme = scheme;
  if (scheme == Scheme::Http) {
    impl_->server = std::make_unique<httplib::Server>();
    return;
  }
  impl_->cert = impl_->dir / "cert.pem";
  impl_->key = impl_->dir / "key.pem";
  // A self-signed certificate that is its own CA, valid for the loopback names.
  const bool made = run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                 "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", impl_->key.string(),
                                 "-out", impl_->cert.string()});
  if (!made) throw std::runtime_error("openssl could not make the loopback certificate");
  impl_->server = std::make_unique<httplib::SSLServer>(impl_->cert.c_str(), impl_->key.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("the loopback TLS server did not accept its certificate");
}

LoopbackServer::~LoopbackServer() { stop(); }

httplib::Server& LoopbackServer::server() { return *impl_->server; }

void LoopbackServer::start() {
  if (impl_->thread.joinable()) return;
  // Binding on the caller's thread makes the port known when start() returns and lets a failure be
  // thrown to the caller.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("the loopback server could not bind a port");
  impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
  // Listening has begun once bind returned; wait only for the accept loop to run.
  for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void LoopbackServer::stop() {
  if (!impl_->thread.joinable()) return;
  // This makes listen_after_bind() return; without it the join would wait forever.
  impl_->server->stop();
  impl_->thread.join();
}

int LoopbackServer::port() const { return impl_->port; }

std::string LoopbackServer::base_url() const {
  return std::string(impl_->scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

const std::filesystem::path& LoopbackServer::ca_pem() const { return impl_->cert; }

}  // namespace halvoro::testing
