#pragma once
// The board's one HTTP client (libcurl with the system CA store; certificate checks always on).
// libcurl is opened by the first request, not when the program starts or a client is made; when it
// cannot be opened every request fails with a Transport error saying so.
//
// Requests and redirects are limited to http and https, at most five redirects. A redirect to
// another origin (scheme, host or port) drops the credential headers; a 307 or 308 that would
// re-send a POST's body to another origin ends the request instead. A reply status of 400 or more
// is a failure whose status and body stay readable; a transport failure's text names the URL, the
// kind of failure and its detail. An address that came from a server (a redirect target, or one a
// request marks as taken from a reply) is shown there by `url::loggable`: no query, fragment or
// user info. Every reply is read up to
// a cap (DEFAULT_MAX_REPLY_BYTES unless the request names its own). Header values holding CR, LF
// or any other control character are refused before anything is sent. Nothing about a request's
// headers or body is ever logged: they may carry the board's bearer token.
//
// Calls block: they belong on a background thread, never on the main thread.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::net {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent for POST (an empty body is sent as such)
  // Whole exchange (connect, send, headers, body); none = no limit.
  std::optional<std::chrono::milliseconds> timeout;
  // Connection set-up; none = the client's default of 30 s.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Reply cap: a body longer than this many bytes fails with `HttpFailure::TooLarge`; none =
  // DEFAULT_MAX_REPLY_BYTES.
  std::optional<std::size_t> max_body;
  // For requests that carry a credential: a redirect to anything but https ends the request, so
  // the credential never travels in clear text after a redirect.
  bool https_redirects_only = false;
  // `url` was taken from a server's reply: error texts show it without its query.
  bool url_from_reply = false;
};

inline constexpr std::size_t DEFAULT_MAX_REPLY_BYTES = std::size_t{16} << 20;

struct Response {
  long status = 0;
  std::string body;
  std::string url;  // the address that answered (after redirects)
};

enum class HttpFailure {
  Refused,    // nothing sent: a bad header value, a scheme other than http(s), an unparsable URL
  Transport,  // name lookup, connection, TLS, redirects, reading
  Timeout,    // a time limit ran out
  Status,     // the server answered with 400 or more; `status` and `body` hold its reply
  TooLarge,   // the reply exceeded `max_body`
};

struct HttpError {
  HttpFailure kind = HttpFailure::Transport;
  // The client's text: "{url}: status code {status}" (+ " (redirected from {first url})") for a
  // status failure, else "{url}: {kind}: {detail}".
  std::string message;
  long status = 0;   // Status only
  std::string body;  // Status only: the reply body, as received (capped like any body)
  // Transport, Timeout, TooLarge: the status of a reply whose headers had arrived before the
  // failure (so a body that stalled can be told from a server that never answered).
  std::optional<long> reply_status;
  // Body bytes the last exchange delivered before it ended, kept or not (never much above the cap).
  std::size_t received = 0;
};

using HttpResult = std::expected<Response, HttpError>;

// One client's own settings; every request it sends carries them.
struct ClientOptions {
  std::string user_agent;  // empty = no User-Agent header of our own
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> timeout;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});

  // The request's own limits, when set, take precedence over the client's.
  HttpResult send(const Request& request) const;
  HttpResult get(std::string_view url, std::vector<Header> headers = {}) const;
  HttpResult post(std::string_view url, std::string body, std::vector<Header> headers = {}) const;

 private:
  ClientOptions options_;
};

// Test seam: trust one extra CA certificate (a PEM file made by a test) in this process, besides
// the system store. Certificate and host name checks stay on. `std::nullopt` removes it.
void trust_extra_ca_for_tests(std::optional<std::string> pem_path);

}  // namespace halvoro::net
