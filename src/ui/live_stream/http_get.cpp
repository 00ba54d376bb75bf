// Placeholder until the HTTP client is built.
#include "src/ui/live_stream/source.h"

namespace halvoro::ui {
std::expected<std::string, std::string> http_get(const std::string&) { return std::unexpected("no HTTP client"); }
}  // namespace halvoro::ui
