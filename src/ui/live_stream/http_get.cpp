// The StreamVu lookups go through the board's one HTTP client.

#include "src/net/http.h"
#include "src/ui/live_stream/source.h"

namespace halvoro::ui {

std::expected<std::string, std::string> http_get(const std::string& url) {
  static const net::Client client;
  net::Request request;
  request.url = url;
  request.timeout = LOOKUP_TIMEOUT;
  request.max_body = LOOKUP_MAX_BODY;
  auto reply = client.send(request);
  if (!reply) return std::unexpected(reply.error().message);
  return std::move(reply->body);
}

}  // namespace halvoro::ui
