#include "lib/url/url.h"

namespace url {

std::string_view to_string(ParseError) { return "invalid URL"; }

std::string Url::path() const { return {}; }
std::string Url::href() const { return {}; }
std::string Url::origin() const { return "null"; }
bool Url::is_special() const { return false; }

std::expected<Url, ParseError> parse(std::string_view, const Url*) {
    return std::unexpected(ParseError::MissingSchemeNonRelativeUrl);
}

}  // namespace url
