// The StreamVu lookups go through the board's one HTTP client.

#include "src/net/http.h"
#include "src/ui/live_stream/source.h"

namespace halvoro::ui {

std::expected<std::string, std::string> http_get(const std::string& url) {
  // Never destroyed: a resolution thread may still be looking up while the process exits.
  static const net::Client& client = *new net::Client;
  net::Request request;
  request.url = url;
  request.timeout = LOOKUP_TIMEOUT;
  request.max_body = LOOKUP_MAX_BODY;
  auto reply = client.send(request);
  if (!reply) return std::unexpected(reply.error().message);
  return std::move(reply->body);
}

}  // namespace halvoro::ui
