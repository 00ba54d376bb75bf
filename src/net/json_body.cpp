#include "src/net/json_body.h"

#include <set>
#include <vector>

#include "src/net/server_text.h"

namespace halvoro::net {
namespace {

struct DuplicateKey {
  std::string name;
};

// nlohmann's texts begin with "[json.exception.parse_error.101] "; the reader's words follow.
std::string reader_words(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

std::string json_read_failure(std::string_view message) {
  // The reader quotes the reply (a number or text it refuses, the last piece it read): as any
  // other text of a server's, an excerpt.
  return "Failed to read JSON: " + error_excerpt(message, READER_EXCERPT_BYTES);
}

std::expected<nlohmann::json, std::string> parse_json_body(std::string_view body, DuplicateKeys duplicates) {
  std::vector<std::set<std::string>> open_objects;
  nlohmann::json::parser_callback_t check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) {
      open_objects.emplace_back();
    } else if (event == E::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == E::key && !open_objects.empty()) {
      const std::string& name = parsed.get_ref<const std::string&>();
      if (!open_objects.back().insert(name).second) throw DuplicateKey{name};
    }
    return true;
  };
  try {
    if (duplicates == DuplicateKeys::Refuse) return nlohmann::json::parse(body.begin(), body.end(), check);
    return nlohmann::json::parse(body.begin(), body.end());
  } catch (const DuplicateKey& d) {
    return std::unexpected(json_read_failure("duplicate field `" + d.name + "`"));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(json_read_failure(reader_words(e.what())));
  }
}

}  // namespace halvoro::net
