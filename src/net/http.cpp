/*
 * Sends a GET or POST through libcurl and returns the reply, or an error with a kind and a text.
 * send_with() checks the request, then loops over hops: perform() makes one exchange on a fresh
 * handle, and the loop judges the result and follows redirects itself, adjusting headers, method
 * and body in between. One time limit spans the whole loop. Sink gathers the reply up to a byte
 * cap, and classify() turns curl's codes into failure kinds. The extra CA certificate is the one
 * piece of mutable state shared between requests here, and a mutex guards it.
 */
#include "src/net/http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "lib/url/url.h"
#include "src/base/unicode.h"
#include "src/net/curl_api.h"

namespace halvoro::net {
namespace {

// Redirects followed, not requests made: up to six requests go out, and a sixth redirect is an
// error.
constexpr int MAX_REDIRECTS = 5;
constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{30'000};
constexpr std::size_t MAX_CA_FILE_BYTES = 1 << 20;

// Headers that carry a credential: never sent on to another origin after a redirect.
constexpr std::string_view CREDENTIAL_HEADERS[] = {"authorization", "proxy-authorization", "cookie"};

// `pem` is read and written under `mutex`. When it is empty, requests use curl's normal
// certificate store alone.
struct ExtraCa {
  std::mutex mutex;
  std::optional<std::string> pem;
};
ExtraCa& extra_ca() {
  // Built on first use, with initialisation that is thread-safe by the language; every caller gets
  // the same mutex.
  static ExtraCa ca;
  return ca;
}

// Frees a handle through the loaded library's own function.
template <typename T>
struct CurlDeleter {
  // The release function is known only once the library is loaded, so the deleter carries a
  // pointer to it instead of naming it in the type.
  void (*release)(T*);
  void operator()(T* p) const { release(p); }
};
using EasyHandle = std::unique_ptr<CURL, CurlDeleter<CURL>>;
using Slist = std::unique_ptr<curl_slist, CurlDeleter<curl_slist>>;
using UrlHandle = std::unique_ptr<CURLU, CurlDeleter<CURLU>>;

// Builds "url: what: detail", leaving out the last part when it is empty. `url` is printed as
// given, so callers pass the form that is fit for a log.
HttpError make_error(HttpFailure kind, std::string_view url, std::string_view what, std::string_view detail) {
  HttpError e;
  e.kind = kind;
  e.message = std::string(url) + ": " + std::string(what);
  if (!detail.empty()) e.message += ": " + std::string(detail);
  return e;
}

// RFC 9110 token characters for header names.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c >= '0' && c <= '9') continue;
    // Setting bit 0x20 folds A-Z onto a-z ('A' 0x41 becomes 0x61), and no other character lands in
    // that range.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') continue;
    // strchr also finds the terminating NUL of its list, so a zero byte has to be excluded
    // separately.
    if (std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0) continue;
    return false;
  }
  return true;
}

// CR and LF would let a value start a header or a request of its own; no control character
// (tab and DEL included) belongs in the values this board sends.
bool is_clean_value(std::string_view s) {
  // Read as unsigned: with a signed char, bytes from 0x80 up would be negative and fail the test,
  // refusing UTF-8 text.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  friend bool operator==(const Origin&, const Origin&) = default;
};

std::string url_part(const CurlApi& curl, CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  // A part the address does not have comes back as an empty string. The text curl allocates is
  // copied and then given back through curl's own free.
  if (curl.url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return {};
  std::string s(out);
  curl.free(out);
  return s;
}

// The scheme, host and port of an http(s) address; none when it is not one.
std::optional<Origin> origin_of(const CurlApi& curl, const std::string& url) {
  UrlHandle u(curl.url(), {curl.url_cleanup});
  // Without flags curl does not guess a scheme, so "host/path" is refused here instead of being
  // taken for http.
  if (!u || curl.url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  Origin o{unicode::to_ascii_lower(url_part(curl, u.get(), CURLUPART_SCHEME)),
           unicode::to_ascii_lower(url_part(curl, u.get(), CURLUPART_HOST)),
           url_part(curl, u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  if (o.host.empty()) return std::nullopt;
  return o;
}

// `received` counts the bytes curl delivered, including a chunk that was refused, so it can be
// larger than the body.
struct Sink {
  std::string body;
  std::size_t cap = DEFAULT_MAX_REPLY_BYTES;
  std::size_t received = 0;
  bool over_cap = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Counted before the cap test so that the error can report it. With a cap of 100 and 90 bytes
  // held, a chunk of 16 sets over_cap: received becomes 106 and the body stays at 90. Exactly 100
  // bytes would fit.
  sink->received += n;
  if (sink->body.size() + n > sink->cap) {
    sink->over_cap = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

// The words for a failure of curl, by kind.
std::pair<HttpFailure, std::string_view> classify(CURLcode code) {
  // The words are string literals, so the returned view stays valid. Refused marks an address curl
  // would not take; the network and TLS groups are Transport. A write error caused by the byte cap
  // is sorted out by send_with() before it gets here.
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {HttpFailure::Timeout, "timed out"};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {HttpFailure::Refused, "unsupported scheme"};
    case CURLE_URL_MALFORMAT:
      return {HttpFailure::Refused, "invalid address"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {HttpFailure::Transport, "name lookup failed"};
    case CURLE_COULDNT_CONNECT:
      return {HttpFailure::Transport, "connection failed"};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return {HttpFailure::Transport, "TLS failure"};
    case CURLE_SEND_ERROR:
      return {HttpFailure::Transport, "error sending the request"};
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return {HttpFailure::Transport, "error reading the reply"};
    case CURLE_FILESIZE_EXCEEDED:
      return {HttpFailure::TooLarge, "reply too large"};
    default:
      return {HttpFailure::Transport, "request failed"};
  }
}

bool is_redirect(long status) {
  // Other 3xx codes, such as 304, are handed to the caller as ordinary replies.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A regular file read without blocking and with a size cap.
std::optional<std::string> read_small_file(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer. The checks below use the open
  // descriptor, so they describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > MAX_CA_FILE_BYTES) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buffer[8192];
  // The cap is applied again while reading because a file can grow after fstat. Reading stops once
  // the text is over it, and the result is then dropped.
  while (out.size() <= MAX_CA_FILE_BYTES) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (out.size() > MAX_CA_FILE_BYTES) return std::nullopt;
  return out;
}

// Method and address are the hop's own; headers and body point at send_with()'s working copies, so
// what is stripped there between hops is gone from the next one. The copies must outlive
// perform().
struct Hop {
  std::string method;
  std::string url;
  const std::vector<Header>* headers;
  const std::string* body;
};

// Everything is copied out of the curl handle, which is freed when perform() returns. A status of
// 0 means no reply status had arrived.
struct HopResult {
  CURLcode code = CURLE_OK;
  std::string curl_detail;
  long status = 0;
  std::string redirect_url;
  Sink sink;
};

}  // namespace

// The library is not touched here: the board makes its clients while it starts, and libcurl is
// opened by the first request (see curl_api.h).
Client::Client(ClientOptions options) : options_(std::move(options)) {}

namespace {

HopResult perform(const CurlApi& curl, const Hop& hop, const ClientOptions& options,
                  std::chrono::milliseconds connect_timeout, std::optional<std::chrono::milliseconds> remaining,
                  std::size_t max_body) {
  HopResult r;
  r.sink.cap = max_body;
  // A new handle for each hop: no option, cookie or connection of an earlier hop carries over.
  EasyHandle h(curl.easy_init(), {curl.easy_cleanup});
  if (!h) {
    r.code = CURLE_FAILED_INIT;
    return r;
  }
  // Zeroed so that an empty first byte later shows curl wrote no message of its own.
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = h.get();
  curl.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for timeouts, which does not suit a program with several
  // threads. The L suffixes matter: these calls are plain variadic ones, and curl reads a long.
  curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(c, CURLOPT_URL, hop.url.c_str());
  curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, hop by hop, so that credentials can be dropped per origin.
  curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes curl check that the certificate was issued for the host in the address.
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  // curl reads 0 as "no limit", so the value is kept at 1 ms or more.
  if (remaining) curl.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, remaining->count())));
  // Stops a reply early when its announced length is over the cap; write_body() catches one that
  // announces no length.
  curl.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl.easy_setopt(c, CURLOPT_WRITEDATA, &r.sink);
  if (!options.user_agent.empty()) curl.easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());

  {
    // The lock covers only the hand-over: CURL_BLOB_COPY gives curl its own copy, so the text may
    // be replaced while the request runs.
    std::lock_guard lock(extra_ca().mutex);
    if (extra_ca().pem) {
      // Added to the system store, which curl still loads.
      curl_blob blob{extra_ca().pem->data(), extra_ca().pem->size(), CURL_BLOB_COPY};
      curl.easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
  }

  // curl keeps the pointer to this list and does not copy it, so the list has to live until
  // easy_perform has returned.
  Slist headers(nullptr, {curl.slist_free_all});
  auto add = [&](const std::string& line) {
    curl_slist* next = curl.slist_append(headers.get(), line.c_str());
    // On success curl returns the head of the list, the same pointer as before if there was one.
    // It is released before the reset, which would otherwise free the list it is about to hold. On
    // failure the old list is still valid and owned.
    if (next) {
      (void)headers.release();
      headers.reset(next);
    }
  };
  for (const auto& header : *hop.headers) add(header.name + ": " + header.value);
  if (hop.method == "POST") {
    // No "Expect: 100-continue" pause before larger bodies, and no form content type of curl's
    // own on a body that names none.
    add("Expect:");
    const bool typed = std::any_of(hop.headers->begin(), hop.headers->end(), [](const Header& h) {
      return unicode::eq_ignore_ascii_case(h.name, "content-type");
    });
    // A name with nothing after the colon tells curl to leave its own header out.
    if (!typed) add("Content-Type:");
    curl.easy_setopt(c, CURLOPT_POST, 1L);
    // With the size stated, a body containing zero bytes is sent whole; curl would otherwise
    // measure it with strlen. The body itself is not copied, so it must stay unchanged until the
    // transfer ends.
    curl.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    curl.easy_setopt(c, CURLOPT_POSTFIELDS, hop.body->data());
  } else {
    curl.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (headers) curl.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  r.code = curl.easy_perform(c);
  // Read even after a failure: a reply cut off halfway already has a status, which the error then
  // carries.
  curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  if (r.code == CURLE_OK) {
    char* location = nullptr;
    // curl has already resolved a relative Location against this hop's address. The text belongs
    // to the handle, so it is copied.
    if (curl.easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) r.redirect_url = location;
  }
  r.curl_detail = errbuf[0] ? std::string(errbuf) : std::string(curl.easy_strerror(r.code));
  // curl's texts end some messages with a line feed.
  while (!r.curl_detail.empty() && (r.curl_detail.back() == '\n' || r.curl_detail.back() == '\r'))
    r.curl_detail.pop_back();
  return r;
}

bool is_credential_header(std::string_view name) {
  for (auto h : CREDENTIAL_HEADERS)
    if (unicode::eq_ignore_ascii_case(name, h)) return true;
  return false;
}

}  // namespace

// curl_api() is evaluated before the request is checked, so the first send opens the library even
// if that request is then refused.
HttpResult Client::send(const Request& request) const { return send_with(curl_api(), options_, request); }

HttpResult send_with(const CurlLoad& loaded, const ClientOptions& options, const Request& request) {
  const std::string& first_url = request.url;
  // An address taken from an earlier reply is the server's text and goes into messages in its
  // loggable form; one from the caller is shown as it is.
  const std::string first_shown = request.url_from_reply ? url::loggable(first_url) : first_url;
  if (request.method != "GET" && request.method != "POST")
    return std::unexpected(make_error(HttpFailure::Refused, first_shown, "refused", "unsupported method"));
  // Only names are named in these texts: values may be credentials.
  for (const auto& header : request.headers) {
    // The name is checked before the value because the next error text prints the name.
    if (!is_token(header.name))
      return std::unexpected(make_error(HttpFailure::Refused, first_shown, "refused", "invalid header name"));
    if (!is_clean_value(header.value))
      return std::unexpected(make_error(HttpFailure::Refused, first_shown, "refused",
                                        "header " + header.name + " holds a control character"));
  }
  if (!is_clean_value(options.user_agent))
    return std::unexpected(
        make_error(HttpFailure::Refused, first_shown, "refused", "header User-Agent holds a control character"));
  // Placed after the checks that need no library, so a malformed request is reported as Refused
  // even when libcurl is missing.
  if (!loaded)
    return std::unexpected(
        make_error(HttpFailure::Transport, first_shown, "the HTTP library could not be loaded", loaded.error()));
  const CurlApi& curl = *loaded;
  // The origin the current headers and body are meant for; the loop moves it along when a redirect
  // leaves it.
  std::optional<Origin> origin = origin_of(curl, first_url);
  if (!origin)
    return std::unexpected(make_error(HttpFailure::Refused, first_shown, "refused", "not an http or https address"));

  // The request's limit wins over the client's. With neither there is no overall limit, but the
  // connect limit below still applies to each hop.
  const auto timeout = request.timeout ? request.timeout : options.timeout;
  const auto connect_timeout = request.connect_timeout ? *request.connect_timeout
                               : options.connect_timeout ? *options.connect_timeout
                                                          : DEFAULT_CONNECT_TIMEOUT;
  const std::size_t max_body = request.max_body.value_or(DEFAULT_MAX_REPLY_BYTES);
  const auto start = std::chrono::steady_clock::now();

  // Working copies, since redirects may strip them while the caller's request stays as it was.
  std::vector<Header> headers = request.headers;
  std::string body = request.body;
  Hop hop{request.method, first_url, &headers, &body};
  for (int redirects = 0;; ++redirects) {
    // Where this hop was sent, as the error texts name it: a redirect target is the server's.
    const std::string shown = redirects > 0 ? url::loggable(hop.url) : first_shown;
    std::optional<std::chrono::milliseconds> remaining;
    if (timeout) {
      // Each hop gets what earlier ones left: with a 10 s limit and 4 s spent, the next hop has
      // 6,000 ms.
      remaining = *timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start);
      if (remaining->count() <= 0)
        return std::unexpected(make_error(HttpFailure::Timeout, shown, "timed out", "the time limit ran out"));
    }
    HopResult r = perform(curl, hop, options, connect_timeout, remaining, max_body);
    if (r.code != CURLE_OK) {
      HttpError e;
      // A body cut off by write_body() reaches us as a write error, so the flag is checked ahead
      // of the code to give both cases the same kind and text.
      if (r.sink.over_cap || r.code == CURLE_FILESIZE_EXCEEDED) {
        e = make_error(HttpFailure::TooLarge, shown, "reply too large",
                       "more than " + std::to_string(max_body) + " bytes");
      } else {
        const auto [kind, words] = classify(r.code);
        e = make_error(kind, shown, words, r.curl_detail);
      }
      if (r.status != 0) e.reply_status = r.status;
      e.received = r.sink.received;
      return std::unexpected(std::move(e));
    }

    // A redirect status without a Location is not followed and ends up as an ordinary reply below.
    if (is_redirect(r.status) && !r.redirect_url.empty()) {
      if (redirects == MAX_REDIRECTS)
        return std::unexpected(make_error(HttpFailure::Transport, shown, "too many redirects",
                                          "more than " + std::to_string(MAX_REDIRECTS)));
      std::optional<Origin> next = origin_of(curl, r.redirect_url);
      if (!next)
        return std::unexpected(make_error(HttpFailure::Transport, shown, "redirect refused",
                                          "not an http or https address"));
      // Built now because the address is moved into the hop further down.
      const std::string redirect = std::to_string(r.status) + " to " + url::loggable(r.redirect_url);
      // 307 and 308 repeat the method and its body; a body (a sync carries the whole configuration,
      // the credential with it) never goes to an origin it was not addressed to.
      const bool same_method = r.status == 307 || r.status == 308;
      // `origin` is where this hop went. A 307 within the same origin repeats the POST; one from
      // https to http on the same host counts as another origin and is refused.
      if (hop.method == "POST" && same_method && *next != *origin)
        return std::unexpected(make_error(HttpFailure::Transport, shown, "redirect refused",
                                          redirect + " would send the request body to another origin"));
      // Checks redirect targets only; the first address may still be plain http.
      if (request.https_redirects_only && next->scheme != "https")
        return std::unexpected(
            make_error(HttpFailure::Transport, shown, "redirect refused", redirect + " is not an https address"));
      if (*next != *origin) {
        // Removed from the working copy for good: a later redirect back to the first origin does
        // not bring them back.
        std::erase_if(headers, [](const Header& h) { return is_credential_header(h.name); });
        origin = next;
      }
      // As browsers do: 301, 302 and 303 turn a POST into a GET without a body.
      if (hop.method == "POST" && (r.status == 301 || r.status == 302 || r.status == 303)) {
        hop.method = "GET";
        // The headers that described the body go with it, or the GET would announce content it
        // does not have.
        body.clear();
        std::erase_if(headers, [](const Header& h) {
          return unicode::eq_ignore_ascii_case(h.name, "content-type") ||
                 unicode::eq_ignore_ascii_case(h.name, "content-length");
        });
      }
      hop.url = std::move(r.redirect_url);
      continue;
    }

    if (r.status >= 400) {
      HttpError e;
      e.kind = HttpFailure::Status;
      // The reply's text is kept out of the message and travels in `body`, for the caller to read.
      e.message = shown + ": status code " + std::to_string(r.status);
      if (redirects > 0) e.message += " (redirected from " + first_shown + ")";
      e.status = r.status;
      e.body = std::move(r.sink.body);
      return std::unexpected(std::move(e));
    }
    // The address is that of the last hop, which after redirects differs from the one requested.
    return Response{r.status, std::move(r.sink.body), hop.url};
  }
}

HttpResult Client::get(std::string_view url, std::vector<Header> headers) const {
  Request r;
  r.url = std::string(url);
  r.headers = std::move(headers);
  return send(r);
}

// Sets no Content-Type: unless `headers` names one, the request goes out without it.
HttpResult Client::post(std::string_view url, std::string body, std::vector<Header> headers) const {
  Request r;
  r.method = "POST";
  r.url = std::string(url);
  r.body = std::move(body);
  r.headers = std::move(headers);
  return send(r);
}

void trust_extra_ca_for_tests(std::optional<std::string> pem_path) {
  std::optional<std::string> pem;
  // The file is read before the lock is taken, so requests being set up do not wait for the disk.
  // No path, or a file that is unreadable or too large, clears the extra certificate.
  if (pem_path) pem = read_small_file(*pem_path);
  std::lock_guard lock(extra_ca().mutex);
  extra_ca().pem = std::move(pem);
}

}  // namespace halvoro::net
