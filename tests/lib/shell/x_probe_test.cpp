// The bounded look at an X display before SDL connects: display names read as Xlib reads them,
// and the probe against stand-in servers on local sockets (one that lists two screens, one that
// refuses, one that answers late, one that never answers, none at all) and against the test's own X server.

#include "lib/shell/x_probe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using shell::XProbeFault;

TEST(XDisplayName, IsReadAsXlibReadsIt) {
  const struct {
    const char* name;
    const char* host;
    int number, screen;
    bool tcp;
  } good[] = {
      {":0", "", 0, 0, false},
      {":12.1", "", 12, 1, false},
      {"unix:3", "unix", 3, 0, false},
      {"localhost:10.0", "localhost", 10, 0, true},
      {"tcp/board.local:2", "board.local", 2, 0, true},
      {"[::1]:4", "::1", 4, 0, true},
      {"/tmp/launch-x/org.x:0", "/tmp/launch-x/org.x", 0, 0, false},
  };
  for (const auto& c : good) {
    auto parsed = shell::parse_x_display_name(c.name);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(parsed->host, c.host) << c.name;
    EXPECT_EQ(parsed->number, c.number) << c.name;
    EXPECT_EQ(parsed->screen, c.screen) << c.name;
    EXPECT_EQ(parsed->tcp, c.tcp) << c.name;
  }
  for (const char* bad : {"", "0", ":", ":x", ":1.", ":1.y", ":-1", "host::0"})
    EXPECT_FALSE(shell::parse_x_display_name(bad)) << bad;
  EXPECT_EQ(shell::x_display_name_with_screen(":1", 2), ":1.2");
  EXPECT_EQ(shell::x_display_name_with_screen("host:1.0", 1), "host:1.1");
}

// A stand-in X server on an abstract local socket at a display number no server uses. It takes
// one connection, reads the set-up request and, `delay` later, writes `reply` (nothing at all when
// it is empty).
class StandInServer {
 public:
  explicit StandInServer(std::string reply, std::chrono::milliseconds delay = {}) : reply_(std::move(reply)), delay_(delay) {
    for (int number = 6000 + ::getpid() % 1000; number < 8000 && fd_ < 0; number += 11) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (bind_abstract(fd, number) && ::listen(fd, 4) == 0) {
        fd_ = fd;
        name_ = std::string(":").append(std::to_string(number));
      } else {
        ::close(fd);
      }
    }
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~StandInServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) ::close(client_);
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& name() const { return name_; }
  // The set-up request as it arrived (its fixed 12 bytes).
  std::string request() const { return request_done_ ? request_ : std::string(); }

  static bool bind_abstract(int fd, int number) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(addr.sun_path + 1, path.data(), path.size());
    return ::bind(fd, reinterpret_cast<sockaddr*>(&addr),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())) == 0;
  }

 private:
  void serve() {
    while (!stop_ && client_ < 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) client_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client_ < 0) return;
    request_.resize(12);
    std::size_t have = 0;
    while (!stop_ && have < request_.size()) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(client_, request_.data() + have, request_.size() - have);
      if (n <= 0) return;
      have += static_cast<std::size_t>(n);
    }
    request_done_ = true;
    for (const auto until = std::chrono::steady_clock::now() + delay_; !stop_ && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    if (!reply_.empty()) (void)!::write(client_, reply_.data(), reply_.size());
  }

  std::string reply_;
  std::chrono::milliseconds delay_;
  int fd_ = -1, client_ = -1;
  std::string name_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string request_;
  std::atomic<bool> request_done_{false};
};

void put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// A successful set-up reply listing screens of these sizes, each with one depth of one visual.
std::string accepting_reply(std::initializer_list<std::pair<int, int>> screens) {
  std::string body(32, '\0');
  put16(body, 16, 5);  // vendor "stand": padded to 8
  body[20] = static_cast<char>(screens.size());
  body[21] = 1;  // one pixmap format
  body += std::string("stand\0\0\0", 8);
  body += std::string(8, '\0');
  for (const auto& [w, h] : screens) {
    std::string screen(40, '\0');
    put16(screen, 20, static_cast<std::uint16_t>(w));
    put16(screen, 22, static_cast<std::uint16_t>(h));
    screen[39] = 1;
    std::string depth(8, '\0');
    put16(depth, 2, 1);
    body += screen + depth + std::string(24, '\0');
  }
  std::string header(8, '\0');
  header[0] = 1;
  put16(header, 2, 11);
  put16(header, 6, static_cast<std::uint16_t>(body.size() / 4));
  return header + body;
}

TEST(XProbe, ReadsTheScreensOfAServerThatAnswers) {
  StandInServer server(accepting_reply({{1280, 720}, {1920, 1080}}));
  ASSERT_FALSE(server.name().empty());
  auto info = shell::probe_x_display(server.name() + ".1", 20s);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->default_screen, 1);
  ASSERT_EQ(info->screens.size(), 2u);
  EXPECT_EQ(info->screens[0].width, 1280);
  EXPECT_EQ(info->screens[0].height, 720);
  EXPECT_EQ(info->screens[1].width, 1920);
  EXPECT_EQ(info->screens[1].height, 1080);
  const std::string request = server.request();
  ASSERT_EQ(request.size(), 12u);
  EXPECT_EQ(request[0], 'l');
  EXPECT_EQ(request[2], 11) << "protocol 11";
}

TEST(XProbe, ARefusalIsAnAnswerWithNoScreens) {
  std::string refusal(8 + 8, '\0');
  refusal[0] = 0;
  refusal[1] = 6;
  put16(refusal, 6, 2);
  std::memcpy(refusal.data() + 8, "no way", 6);
  StandInServer server(refusal);
  auto info = shell::probe_x_display(server.name(), 20s);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_TRUE(info->screens.empty());
}

// A slow server is waited for past the notice, which comes once; a silent one until the limit.
TEST(XProbe, ASlowServerIsWaitedForAndASilentOneGivenUpOnceTheLimitPasses) {
  {
    StandInServer server(accepting_reply({{1280, 720}}), 1500ms);
    ASSERT_FALSE(server.name().empty());
    int noticed = 0;
    auto info = shell::probe_x_display(server.name(), 60s, {200ms, [&] { ++noticed; }});
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->screens.size(), 1u);
    EXPECT_EQ(noticed, 1);
  }
  {
    StandInServer server(accepting_reply({{1280, 720}}));
    int noticed = 0;
    auto info = shell::probe_x_display(server.name(), 60s, {30s, [&] { ++noticed; }});
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(noticed, 0) << "an answer in time is not slow";
  }
  StandInServer server("");
  ASSERT_FALSE(server.name().empty());
  int noticed = 0;
  const auto started = std::chrono::steady_clock::now();
  auto info = shell::probe_x_display(server.name(), 1500ms, {200ms, [&] { ++noticed; }});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().fault, XProbeFault::silent);
  EXPECT_EQ(info.error().message, "the X display " + server.name() + " did not answer within 1500 ms");
  EXPECT_EQ(noticed, 1);
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 60s) << "a test of a hang";
}

TEST(XProbe, NoServerIsUnreachableAndABadNameSaysSo) {
  // A number nothing listens on: bound here (so no server takes it meanwhile) without listening.
  int number = 8100 + ::getpid() % 1000;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         !StandInServer::bind_abstract(fd, number))
    ++number;
  auto none = shell::probe_x_display(std::string(":").append(std::to_string(number)), 20s);
  ::close(fd);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().fault, XProbeFault::unreachable);
  auto bad = shell::probe_x_display("nonsense", 20s);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().fault, XProbeFault::bad_name);
}

// The test's own X server, with its authority file as xvfb-run writes it: the cookie is found
// and the server's screen listed.
TEST(XProbe, TheTestsOwnServerAnswersWithItsScreen) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  auto info = shell::probe_x_display(display, 20s);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_FALSE(info->screens.empty()) << "refused: the cookie was not found or not taken";
  EXPECT_GT(info->screens[0].width, 0);
  EXPECT_GT(info->screens[0].height, 0);
}

}  // namespace
