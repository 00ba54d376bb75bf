#pragma once
// A short, bounded look at an X display before the windowing library connects to it. Xlib waits
// without limit for a server that takes the connection and never answers; this probe connects the
// way Xlib does (local socket or TCP, the display's cookie from the authority file), sends the
// connection set-up and waits a bounded time for the reply, which also lists the server's screens.

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct XScreenSize {
  int width = 0, height = 0;  // pixels
};

// The probe's connection, closed with the object. Kept open until the caller's own connection is
// made: a server whose last client leaves resets, and a client that connects meanwhile can find
// no server.
class XProbeConnection {
 public:
  explicit XProbeConnection(int fd = -1) : fd_(fd) {}
  ~XProbeConnection();
  XProbeConnection(XProbeConnection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  XProbeConnection& operator=(XProbeConnection&& o) noexcept;
  XProbeConnection(const XProbeConnection&) = delete;
  XProbeConnection& operator=(const XProbeConnection&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct XServerInfo {
  XProbeConnection connection;
  int default_screen = 0;  // the screen the display name selects (".N"), 0 when it names none
  // Every screen of the server in its own order; empty when the server answered but refused the
  // connection (what the windowing library then reports is its own error).
  std::vector<XScreenSize> screens;
};

enum class XProbeFault {
  unreachable,  // nothing takes the connection: no such server (the library finds no display either)
  bad_name,     // the display name does not parse
  silent,       // connected, or connecting, and no answer within the limit
};

struct XProbeError {
  XProbeFault fault;
  std::string message;
};

// The display name split as Xlib splits it: "[protocol/][host]:number[.screen]".
struct XDisplayName {
  std::string host;  // empty (or "unix"): this machine's local socket; "/…": the socket's own path
  int number = 0;
  int screen = 0;
  bool tcp = false;  // a host or the "tcp" protocol was named
};
std::expected<XDisplayName, std::string> parse_x_display_name(std::string_view name);

// The display name with the default screen replaced: ":1" with screen 2 gives ":1.2".
std::string x_display_name_with_screen(std::string_view name, int screen);

// Called once, from inside the probe, when the server has not answered for `after` (and the limit
// has not yet passed): a wait that long is worth saying in the log.
struct XProbeSlowNotice {
  std::chrono::milliseconds after{0};
  std::function<void()> call;
};

// Connects to `name`, asks for the connection set-up and waits at most `limit` for the reply.
std::expected<XServerInfo, XProbeError> probe_x_display(std::string_view name, std::chrono::milliseconds limit,
                                                        const XProbeSlowNotice& slow = {});

}  // namespace shell
