/*
 * Finds out whether an X server answers at a display name, and what screens it has, without
 * letting a silent server hold the caller for good. The name is parsed, a non-blocking socket is
 * connected where Xlib would connect, the cookie for that connection is looked up, and the X11
 * set-up request is sent and its reply read. One Wait is passed through connecting, sending and
 * reading, so these steps share a single time limit and a single slow notice. The open connection
 * is handed to the caller with the result.
 */
#include "lib/shell/x_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int X_TCP_PORT = 6000;
constexpr std::uint16_t FAMILY_INTERNET = 0, FAMILY_INTERNET6 = 6, FAMILY_LOCAL = 256, FAMILY_WILD = 65535;
constexpr std::string_view COOKIE_NAME = "MIT-MAGIC-COOKIE-1";

// Rounded up, so that a wait never ends before its deadline.
int ms_until(Clock::time_point t) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  // Never negative: poll takes a negative timeout as no timeout and would block for good.
  return left > 0 ? static_cast<int>(left) : 0;
}

// The probe's one time limit, with the slow notice said once on the way.
class Wait {
 public:
  // Keeps a reference to the notice, which must outlive the wait. With no callback, or one due no
  // earlier than the limit, it counts as already told, and polls then run straight to the end.
  Wait(std::chrono::milliseconds limit, const XProbeSlowNotice& slow)
      : end_(Clock::now() + limit), notice_(Clock::now() + slow.after), slow_(slow), told_(!slow.call || slow.after >= limit) {}
  // How long a poll may block: to the notice while it is still to come, else to the end.
  int next_ms() {
    tell_if_due();
    // With a limit of 5000 ms and a notice after 1000 ms, the first poll blocks for at most 1000
    // ms; the notice is then given and the next poll gets what is left, about 4000 ms.
    return ms_until(told_ ? end_ : std::min(notice_, end_));
  }
  bool over() {
    tell_if_due();
    return Clock::now() >= end_;
  }

 private:
  void tell_if_due() {
    if (told_ || Clock::now() < notice_ || Clock::now() >= end_) return;
    // Set before the call, so that the notice cannot be given twice even if the callback comes
    // back here.
    told_ = true;
    slow_.call();
  }
  Clock::time_point end_, notice_;
  const XProbeSlowNotice& slow_;
  bool told_;
};

// Polls one descriptor until it is ready or the wait is over (0 then).
int poll_one(int fd, short events, Wait& wait) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, wait.next_ms());
    if (n < 0 && errno == EINTR) continue;
    // A poll that ran out may only have reached the time of the notice; over() gives it, and
    // polling goes on until the real end.
    if (n == 0 && !wait.over()) continue;
    // A positive result can also mean an error or a hang-up on the descriptor. Callers only single
    // out 0 and learn the rest from their next call on the socket.
    return n;
  }
}

enum class Connect { ok, refused, timed_out };

// A non-blocking connect, waited for until the wait is over. A local socket whose queue is full
// is tried again until then: its server is not taking connections.
Connect connect_by(int fd, const sockaddr* addr, socklen_t len, Wait& wait) {
  for (;;) {
    if (::connect(fd, addr, len) == 0) return Connect::ok;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (wait.over()) return Connect::timed_out;
      ::usleep(20'000);
      continue;
    }
    if (errno != EINPROGRESS) return Connect::refused;
    if (poll_one(fd, POLLOUT, wait) == 0) return Connect::timed_out;
    // A failed connect makes the socket writable too, so only SO_ERROR tells whether the
    // connection stands.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Connect::refused;
    return Connect::ok;
  }
}

struct Connection {
  XProbeConnection fd;
  std::uint16_t family = FAMILY_LOCAL;
  std::string address;  // for the authority file: the host name (local) or the address's bytes
};

std::string local_host_name() {
  char name[256] = {};
  // One byte less than the zeroed buffer is offered, so the name ends in a NUL even when it is cut
  // short.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Connects to a local socket, either a file or a name in Linux's abstract namespace, which has no
// file behind it.
std::expected<Connection, Connect> connect_local(const std::string& path, bool abstract, Wait& wait) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL
  if (path.size() + offset >= sizeof addr.sun_path) return std::unexpected(Connect::refused);
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  // The length is part of an abstract name, so no trailing NUL may be counted there, while a file
  // path includes its own. For the 17 characters of "/tmp/.X11-unix/X0" both come to 18 bytes of
  // sun_path: a leading NUL in one case, a trailing one in the other.
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  Connection c{XProbeConnection(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)), FAMILY_LOCAL, local_host_name()};
  if (c.fd.fd() < 0) return std::unexpected(Connect::refused);
  if (auto r = connect_by(c.fd.fd(), reinterpret_cast<const sockaddr*>(&addr), len, wait); r != Connect::ok)
    return std::unexpected(r);
  return c;
}

std::expected<Connection, Connect> connect_tcp(const std::string& host, int number, Wait& wait) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Display 0 listens on port 6000, display 10 on 6010.
  const std::string port = std::to_string(X_TCP_PORT + number);
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return std::unexpected(Connect::refused);
  Connect worst = Connect::refused;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    Connection c{XProbeConnection(::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)), FAMILY_INTERNET, {}};
    if (c.fd.fd() < 0) continue;
    const Connect r = connect_by(c.fd.fd(), a->ai_addr, a->ai_addrlen, wait);
    // One address that timed out outweighs others that refused, so the caller reports silence
    // rather than an unreachable server. The wait is shared: after a time-out, later addresses
    // succeed only if they connect at once.
    if (r == Connect::timed_out) worst = r;
    // Going on to the next address destroys this connection, which closes its socket.
    if (r != Connect::ok) continue;
    if (a->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      // The address's raw bytes in network order, as the authority file stores them, not its text.
      c.address.assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
    } else if (a->ai_family == AF_INET6) {
      c.family = FAMILY_INTERNET6;
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      c.address.assign(reinterpret_cast<const char*>(&in6->sin6_addr), 16);
    }
    // Xlib looks a loopback connection's cookie up as this machine's own.
    if (c.address.size() == 4 && static_cast<unsigned char>(c.address[0]) == 127) {
      c.family = FAMILY_LOCAL;
      c.address = local_host_name();
    }
    ::freeaddrinfo(found);
    return c;
  }
  ::freeaddrinfo(found);
  return std::unexpected(worst);
}

// The MIT-MAGIC-COOKIE-1 the authority file holds for this connection, if any.
std::string find_cookie(const Connection& c, int number) {
  std::string file;
  if (const char* a = std::getenv("XAUTHORITY"); a != nullptr && *a != '\0') {
    file = a;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    file = std::string(home) + "/.Xauthority";
  } else {
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  const auto u16 = [&](std::uint16_t& v) {
    if (bytes.size() - at < 2) return false;
    // Most significant byte first, unlike the connection itself: the bytes 01 00 give 256, the
    // local family.
    v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
    at += 2;
    return true;
  };
  const auto field = [&](std::string& out) {
    std::uint16_t n = 0;
    // The position never passes the end, so this subtraction cannot wrap, and a length larger than
    // what remains is turned down before anything is copied.
    if (!u16(n) || bytes.size() - at < n) return false;
    out.assign(bytes, at, n);
    at += n;
    return true;
  };
  const std::string wanted_number = std::to_string(number);
  while (at < bytes.size()) {
    std::uint16_t family = 0;
    std::string address, display, name, data;
    if (!u16(family) || !field(address) || !field(display) || !field(name) || !field(data)) break;
    // A record with an empty display number serves every display.
    if (name != COOKIE_NAME || (!display.empty() && display != wanted_number)) continue;
    if (family == FAMILY_WILD || (family == c.family && address == c.address)) return data;
  }
  return {};
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));  // the request says it is least significant byte first
  out.push_back(static_cast<char>(v >> 8));
}
// Pads the whole string, not just the last part, so it is right only while everything before that
// part already fills a multiple of 4 bytes.
void pad4(std::string& out) {
  while (out.size() % 4 != 0) out.push_back('\0');
}

// Reads exactly `size` bytes before the wait is over; false when the server closed or stayed silent.
enum class Read { ok, closed, timed_out };
Read read_exactly(int fd, char* into, std::size_t size, Wait& wait) {
  std::size_t have = 0;
  while (have < size) {
    if (poll_one(fd, POLLIN, wait) == 0) return Read::timed_out;
    const ssize_t got = ::read(fd, into + have, size - have);
    // A socket reported ready may still have nothing to give; the loop then polls again under the
    // same wait.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Read::closed;
    have += static_cast<std::size_t>(got);
  }
  return Read::ok;
}

// Does no bounds check: the caller must know that both bytes are there.
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The screens listed in a successful set-up reply (`body` follows its 8-byte header).
std::optional<std::vector<XScreenSize>> screens_of(const std::string& body) {
  constexpr std::size_t FIXED = 32, FORMAT = 8, SCREEN = 40, DEPTH = 8, VISUAL = 24;
  if (body.size() < FIXED) return std::nullopt;
  const std::size_t vendor = le16(body, 16);
  const std::size_t count = static_cast<unsigned char>(body[20]);
  const std::size_t formats = static_cast<unsigned char>(body[21]);
  // The vendor string is padded to 4 bytes: with 21 bytes of vendor and 7 formats the first screen
  // starts at 32 + 24 + 56 = 112.
  std::size_t at = FIXED + (vendor + 3) / 4 * 4 + formats * FORMAT;
  std::vector<XScreenSize> out;
  for (std::size_t i = 0; i < count; ++i) {
    if (body.size() < at + SCREEN) return std::nullopt;
    // A screen's width and height in pixels.
    out.push_back({le16(body, at + 20), le16(body, at + 22)});
    const std::size_t depths = static_cast<unsigned char>(body[at + 39]);
    at += SCREEN;
    for (std::size_t d = 0; d < depths; ++d) {
      if (body.size() < at + DEPTH) return std::nullopt;
      // Visuals are skipped unread, by their count; if that leads past the end, the check before
      // the next record catches it.
      at += DEPTH + le16(body, at + 2) * VISUAL;
    }
  }
  return out;
}

}  // namespace

XProbeConnection::~XProbeConnection() {
  if (fd_ >= 0) ::close(fd_);
}

XProbeConnection& XProbeConnection::operator=(XProbeConnection&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so its destructor does not close the descriptor that now belongs
    // here.
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

// Splits a name of the form protocol/host:number.screen, where only the colon and the number are
// required. "tcp/box:1.2" gives TCP, host "box", display 1 and screen 2; ":0" gives a local
// display 0.
std::expected<XDisplayName, std::string> parse_x_display_name(std::string_view name) {
  XDisplayName out;
  // The last colon, since an IPv6 host has colons of its own: "[::1]:0" splits into "[::1]" and
  // "0", and the brackets come off below.
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected("no display number");
  std::string_view host = name.substr(0, colon);
  // A host that begins with a slash is the path of a socket, not a protocol in front of a host.
  if (const auto slash = host.find('/'); slash != std::string_view::npos && host.front() != '/') {
    const std::string_view protocol = host.substr(0, slash);
    host.remove_prefix(slash + 1);
    if (protocol == "tcp" || protocol == "inet" || protocol == "inet6") out.tcp = true;
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  out.host = std::string(host);
  if (!out.host.empty() && out.host != "unix" && out.host.front() != '/') out.tcp = true;
  std::string_view rest = name.substr(colon + 1);
  if (!out.host.empty() && out.host.back() == ':') {  // DECnet's "host::n" is not served here
    return std::unexpected("a DECnet display");
  }
  const auto dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), out.number);
  // from_chars stops at the first character it cannot use and accepts a minus sign, so "0x" is
  // caught by the end position and "-1" by the range.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size() || out.number < 0)
    return std::unexpected("a display number that is not a number");
  if (dot != std::string_view::npos) {
    const std::string_view screen = rest.substr(dot + 1);
    auto [send, sec] = std::from_chars(screen.data(), screen.data() + screen.size(), out.screen);
    if (screen.empty() || sec != std::errc() || send != screen.data() + screen.size() || out.screen < 0)
      return std::unexpected("a screen number that is not a number");
  }
  return out;
}

// Replaces the screen or adds one: ":0.1" with screen 2 becomes ":0.2", and "box:10" with screen 1
// becomes "box:10.1". A name without a colon comes back as it is.
std::string x_display_name_with_screen(std::string_view name, int screen) {
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::string(name);
  std::string_view rest = name.substr(colon + 1);
  rest = rest.substr(0, rest.find('.'));
  return std::string(name.substr(0, colon + 1)) + std::string(rest) + "." + std::to_string(screen);
}

std::expected<XServerInfo, XProbeError> probe_x_display(std::string_view name, std::chrono::milliseconds limit,
                                                        const XProbeSlowNotice& slow) {
  const std::string shown(name);
  auto parsed = parse_x_display_name(name);
  if (!parsed) return std::unexpected(XProbeError{XProbeFault::bad_name, "the X display name " + shown + " has " + parsed.error()});
  Wait wait(limit, slow);
  // The limit is given in whole seconds where it can be: 5000 ms reads "5 s", 1500 ms reads "1500
  // ms".
  const auto silent = [&] {
    const auto ms = limit.count();
    const std::string within = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return XProbeError{XProbeFault::silent, "the X display " + shown + " did not answer within " + within};
  };

  // Where Xlib would connect, in its order.
  std::expected<Connection, Connect> connection = std::unexpected(Connect::refused);
  if (parsed->tcp) {
    connection = connect_tcp(parsed->host, parsed->number, wait);
  } else if (!parsed->host.empty() && parsed->host.front() == '/') {
    connection = connect_local(parsed->host, false, wait);
  } else {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(parsed->number);
    connection = connect_local(path, true, wait);
    // Only a refusal leads on to the socket file. A time-out has used up the shared wait, so a
    // second try would have no time left.
    if (!connection && connection.error() == Connect::refused) connection = connect_local(path, false, wait);
  }
  if (!connection) {
    if (connection.error() == Connect::timed_out) return std::unexpected(silent());
    return std::unexpected(XProbeError{XProbeFault::unreachable, "no X server takes connections at " + shown});
  }

  // Looked up only now, because the record to match depends on the family and address actually
  // connected to.
  const std::string cookie = find_cookie(*connection, parsed->number);
  std::string request;
  // Declares least significant byte first whatever the machine, and the server replies in the same
  // order, which is why the reply is read with le16.
  request.push_back('l');
  request.push_back('\0');
  put16(request, 11);  // protocol 11.0
  put16(request, 0);
  put16(request, cookie.empty() ? 0 : static_cast<std::uint16_t>(COOKIE_NAME.size()));
  put16(request, static_cast<std::uint16_t>(cookie.size()));
  put16(request, 0);
  if (!cookie.empty()) {
    // The fixed part is 12 bytes, so padding lines up: the 18-byte name brings it to 30, padded to
    // 32, and a 16-byte cookie to 48.
    request.append(COOKIE_NAME);
    pad4(request);
    request.append(cookie);
    pad4(request);
  }
  const int fd = connection->fd.fd();
  for (std::size_t sent = 0; sent < request.size();) {
    if (poll_one(fd, POLLOUT, wait) == 0) return std::unexpected(silent());
    // Without MSG_NOSIGNAL, a server that has hung up would end the process with SIGPIPE. A short
    // send is carried on from where it stopped.
    const ssize_t w = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) return std::unexpected(XProbeError{XProbeFault::unreachable, "the X display " + shown + " closed the connection"});
    sent += static_cast<std::size_t>(w);
  }

  std::string header(8, '\0');
  if (auto r = read_exactly(fd, header.data(), header.size(), wait); r != Read::ok) {
    if (r == Read::timed_out) return std::unexpected(silent());
    return std::unexpected(XProbeError{XProbeFault::unreachable, "the X display " + shown + " closed the connection"});
  }
  XServerInfo info;
  // Ownership moves to the result, so the socket stays open and the plain descriptor taken above
  // is still good for reading the body. If the body then times out, dropping the result closes it.
  info.connection = std::move(connection->fd);
  info.default_screen = parsed->screen;
  // Refused or asking for more authentication: the server answers, and the library says the rest.
  if (header[0] != 1) return info;
  // The header's last two bytes give the body's length in units of 4 bytes, so a value of 100
  // means 400 bytes, and the body can never exceed 262140.
  std::string body(static_cast<std::size_t>(le16(header, 6)) * 4, '\0');
  if (auto r = read_exactly(fd, body.data(), body.size(), wait); r != Read::ok) {
    if (r == Read::timed_out) return std::unexpected(silent());
    // The server did answer, so a body cut short still counts as success, only without screens; so
    // does one that cannot be parsed.
    return info;
  }
  if (auto screens = screens_of(body)) info.screens = std::move(*screens);
  return info;
}

}  // namespace shell
