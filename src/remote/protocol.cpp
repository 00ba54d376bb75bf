/*
 * Turns outgoing records into JSON text and service replies into typed records, with small text
 * helpers for URLs, credentials and bounded reports. A reply passes through three stages:
 * parse_json_strict feeds the body to StrictDom, which builds a tree and refuses repeated names;
 * members picks out the wanted values by name or by position; the record's reader then converts
 * each one. The first failure ends the reading and travels up as text, and read_body adds the
 * common phrase once at the top. Quoted pieces of a reply are masked on the way, since these texts
 * reach the log and the service. Nothing is kept between calls.
 */
#include "src/remote/protocol.h"

#include <algorithm>
#include <array>
#include <utility>

#include "src/base/masked_text.h"
#include "src/base/unicode.h"
#include "src/config/json_text.h"
#include "src/config/readers/json_rules.h"
#include "src/config/readers/read_error.h"

namespace halvoro::remote {

using nlohmann::json;

// RemoteManager appends paths that start with "/", and the hand-over test in merge_remote_identity
// compares two bases, so both need one spelling without trailing slashes.
std::string service_base(std::string_view service_url) {
  // Trimming comes first because a blank after the last slash would hide it from the loop: "
  // host// " becomes "host". A text of slashes alone ends up empty.
  std::string base(unicode::trim(service_url));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Works byte by byte, so a UTF-8 character becomes several groups: "é" (C3 A9) gives "%C3%A9". A
// space gives "%20", not "+".
std::string percent_encode_query(std::string_view value) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // The bytes are taken as unsigned because a negative char, shifted right by 4, would index
  // before the start of HEX.
  for (unsigned char c : value) {
    // The ranges are spelled out instead of using isalnum, whose answer depends on the locale.
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: "/" is 0x2F, so HEX[2] and HEX[15] give "%2F".
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
  return out;
}

// The accepted range 0x21 to 0x7E leaves out space, control characters such as CR and LF, which
// would end a header line, and every byte of a non-ASCII character. An empty token fails as well.
bool is_wire_token(std::string_view token) {
  if (token.empty() || token.size() > MAX_TOKEN_BYTES) return false;
  for (unsigned char c : token)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

namespace {

// The prefix of `text` kept by a cut at `max_bytes`, then the note of the full length.
std::string cut_view(std::string_view text, std::size_t max_bytes) {
  // Callers must pass a text longer than `max_bytes`; that keeps text[cut], the first byte
  // dropped, inside the text. With "aé" (3 bytes) and a limit of 2, text[2] is a continuation
  // byte, so the cut moves back to 1 and the result is "a… (3 bytes)".
  std::size_t cut = max_bytes;
  // Back to the first byte of the character that straddles the limit.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The note is added on top of the limit, so the returned text can be longer than `max_bytes`.
  return std::string(text.substr(0, cut)) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string cut_reported_text(std::string text, std::size_t max_bytes) {
  return text.size() <= max_bytes ? text : cut_view(text, max_bytes);
}

// The result depends on the id alone. RemoteManager relies on this: it bounds the ids of a new
// reply again to find commands whose answers are already queued.
std::string bounded_command_id(std::string_view id) {
  return id.size() <= MAX_COMMAND_ID_BYTES ? std::string(id) : cut_view(id, MAX_COMMAND_ID_BYTES);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Request bodies

namespace {

// The order written here does not decide the order sent: nlohmann's default object type keeps its
// members sorted by name.
json to_json(const CommandResult& r) { return json{{"id", r.id}, {"result", r.result}, {"success", r.success}}; }

}  // namespace

json to_json(const V2SyncRequest& request) {
  // Starting from an explicit array makes an empty list go out as [] and not as null, which is
  // what a default json value would give.
  json results = json::array();
  for (const auto& r : request.command_results) results.push_back(to_json(r));
  // A missing rejected_revision is sent as null, so the member is present in every body. Both arms
  // of that choice are wrapped in json to give the conditional a single type.
  return json{
      {"applied_revision", request.applied_revision},
      {"bootstrap_config", request.bootstrap_config},
      {"command_results", std::move(results)},
      {"health", json{{"app_version", APP_VERSION}, {"last_error", ""}, {"platform", PLATFORM}, {"uptime_seconds", 0u}}},
      {"rejected_revision", request.rejected_revision ? json(*request.rejected_revision) : json(nullptr)},
      {"rejection_reason", request.rejection_reason},
  };
}

json to_json(const PairingRequest& request) {
  return json{
      {"app_version", request.app_version}, {"board_id", request.board_id}, {"config", request.config},
      {"display_name", request.display_name}, {"platform", request.platform},
  };
}

std::string write_sync_body(const V2SyncRequest& request) { return config::write_json_text(to_json(request)); }
std::string write_pairing_body(const PairingRequest& request) { return config::write_json_text(to_json(request)); }

// ------------------------------------------------------------------------------------------------
// [SECTION] Strict JSON text

namespace {

// Deep enough for any configuration; a deeper body is refused rather than built.
constexpr std::size_t MAX_DEPTH = 128;

// Covers the names and aliases that the record readers below ask for. A new reply member belongs
// in this list too, or a duplicate of it is reported with its name masked.
bool is_known_name(std::string_view name) {
  static constexpr std::string_view PROTOCOL_NAMES[] = {
      "board_id", "board_token", "command", "commands",     "config", "device_id",
      "device_token", "expires_at", "id",    "pairing_code", "revision", "value",
  };
  return std::ranges::find(PROTOCOL_NAMES, name) != std::end(PROTOCOL_NAMES) || config::is_configuration_key(name);
}

// A quoted piece of the reply as a parser's text shows it: masked, and no longer than this.
constexpr std::size_t MAX_MASKED_QUOTE = 64;

// Masking comes before the cut, so the limit is measured on the masked text; the ellipsis is added
// beyond it.
std::string masked_quote(std::string_view quoted) {
  std::string masked = mask_characters(quoted);
  if (masked.size() <= MAX_MASKED_QUOTE) return masked;
  masked.resize(MAX_MASKED_QUOTE);
  return masked + "\u2026";
}

// The parser's texts are its own but for the pieces of the body they quote: after "last read: '"
// (up to the quote before "; expected …" or the end) and after "parsing '" of a number that does
// not fit (up to the closing quote). Those pieces are masked.
std::string mask_parser_quotes(std::string text) {
  // Each opener ends with the opening quote, so the piece to mask starts right behind it.
  static constexpr std::string_view OPENERS[] = {"; last read: '", "number overflow parsing '"};
  for (std::string_view open_text : OPENERS) {
    const std::size_t open = text.find(open_text);
    if (open == std::string::npos) continue;
    const std::size_t from = open + open_text.size();
    std::size_t to = text.find("'; expected ", from);
    // Without an "expected" part the piece runs to the end, less a closing quote: in "number
    // overflow parsing '1e999'" only 1e999 is replaced.
    if (to == std::string::npos) to = text.size() && text.back() == '\'' ? text.size() - 1 : text.size();
    // If the text stops right after the opener, the last quote is the opening one and `to` lands
    // one short of `from`; without this clamp the length below would wrap around.
    if (to < from) to = from;
    text = text.substr(0, from) + masked_quote(std::string_view(text).substr(from, to - from)) + text.substr(to);
  }
  return text;
}

// Builds the value like nlohmann's own DOM parser, but a member named twice in one object fails.
class StrictDom {
 public:
  // The value handlers return true to let the parser go on. put returns the address of the stored
  // value, which is never null, so a scalar never stops the parse.
  bool null() { return put(nullptr) != nullptr; }
  bool boolean(bool v) { return put(v) != nullptr; }
  bool number_integer(json::number_integer_t v) { return put(v) != nullptr; }
  bool number_unsigned(json::number_unsigned_t v) { return put(v) != nullptr; }
  bool number_float(json::number_float_t v, const std::string&) { return put(v) != nullptr; }
  bool string(std::string& v) { return put(std::move(v)) != nullptr; }
  // JSON text has no binary values, but nlohmann's SAX interface requires the handler.
  bool binary(json::binary_t&) {
    error_ = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) { return open(json::object()); }
  bool key(std::string& k) {
    // Each earlier member of the open object is already stored when the next key arrives, so
    // {"a":1,"a":2} fails at the second "a", before its value is read. The nlohmann DOM parser
    // would keep the last value instead.
    if (stack_.back()->contains(k)) {
      // The message goes to the log and back to the service: a name that is neither the
      // protocol's nor the configuration's is the reply's own text, and masked.
      error_ = "duplicate field `" + (is_known_name(k) ? k : mask_characters(k)) + "`";
      return false;
    }
    // Held until the value arrives; put uses it as the member name.
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  // The parser calls this for syntax errors and for numbers that do not fit. When a handler here
  // returns false the parser just stops, so the message that handler left in error_ stays.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: …" without the tag.
    std::string text = ex.what();
    // The tag is removed only when the text starts with "[" and has a "] "; other texts stay
    // whole.
    if (auto end = text.find("] "); !text.empty() && text.front() == '[' && end != std::string::npos)
      text.erase(0, end + 2);
    error_ = mask_parser_quotes(std::move(text));
    return false;
  }

  // Empties the builder, so it is called once, after a successful parse.
  json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // Stores a value at the current position: as the root, at the end of the open array, or under
  // key_ in the open object. The returned address is what open pushes on the stack.
  json* put(json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // The slot is created before a nested object can overwrite key_, so one key_ is enough for all
    // depths.
    json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }
  bool open(json v) {
    // Counts open containers only: 128 may be open at once and the next one is refused, while
    // scalars at the deepest level still pass.
    if (stack_.size() >= MAX_DEPTH) {
      error_ = "recursion limit exceeded";
      return false;
    }
    // The container is stored first, while its parent is still on top, and then becomes the top
    // itself.
    stack_.push_back(put(std::move(v)));
    return true;
  }

  json root_;
  // The open containers, outermost first, as pointers into root_. They stay valid because only the
  // innermost container grows: an array that reallocates has no open child at that moment.
  std::vector<json*> stack_;
  std::string key_;
  std::string error_;
};

}  // namespace

ReadResult<json> parse_json_strict(std::string_view body) {
  StrictDom dom;
  bool ok = false;
  try {
    // The last argument makes text after the value an error.
    ok = json::sax_parse(body.begin(), body.end(), &dom, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return std::unexpected(mask_parser_quotes(e.what()));
  }
  // The fallback covers a parse that stopped without leaving a message.
  if (!ok) return std::unexpected(dom.error().empty() ? std::string("invalid JSON") : dom.error());
  return dom.take();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Reply records

namespace {

// A member's place in the wanted list is also its slot index and its position in the array form,
// so reordering a list changes what an array reply means.
struct Member {
  std::string_view name;
  std::string_view alias;  // empty: none
  bool required = true;
};

// The value of each member (null pointer when absent), from the object or the array form.
template <std::size_t N>
std::expected<std::array<const json*, N>, std::string> members(const json& v, std::string_view expecting,
                                                               const std::array<Member, N>& wanted) {
  // The slots point into `v` and are valid only as long as it lives. A member given as JSON null
  // has a slot pointing at null, unlike an absent one.
  std::array<const json*, N> slots{};
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (std::size_t i = 0; i < N; ++i) {
        // The check for an empty alias keeps a reply member named "" from matching a member
        // without one.
        if (it.key() != wanted[i].name && (wanted[i].alias.empty() || it.key() != wanted[i].alias)) continue;
        // parse_json_strict has already refused exact repeats, so this catches a name beside its
        // alias, such as board_id with device_id.
        if (slots[i]) return std::unexpected("duplicate field `" + it.key() + "`");
        slots[i] = &it.value();
      }
    }
    // Checked in list order, so the first missing member is reported, by its name and not its
    // alias.
    for (std::size_t i = 0; i < N; ++i)
      if (!slots[i] && wanted[i].required) return std::unexpected("missing field `" + std::string(wanted[i].name) + "`");
    return slots;
  }
  if (v.is_array()) {
    if (v.size() > N)
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    // A shorter array passes if the members left out are optional: [null] is a valid sync reply,
    // while [7] for a command gives "invalid length 1, expected struct RemoteCommand with 2
    // elements".
    for (std::size_t i = 0; i < N; ++i) {
      if (i < v.size()) {
        slots[i] = &v[i];
      } else if (wanted[i].required) {
        return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected " + std::string(expecting) +
                               " with " + std::to_string(N) + " elements");
      }
    }
    return slots;
  }
  return std::unexpected(config::json_invalid_type(v, expecting).masked);
}

// A reader's error in its masked form: reply texts go to the log and back to the service.
template <typename T>
std::expected<T, std::string> lift(config::JsonResult<T> r) {
  if (!r) return std::unexpected(std::move(r.error().masked));
  return std::move(*r);
}

std::expected<RemoteCommand, std::string> read_command(const json& v) {
  // Both members are required, so the slots dereferenced below are not null.
  auto m = members<2>(v, "struct RemoteCommand", {{{"id"}, {"command"}}});
  if (!m) return std::unexpected(std::move(m.error()));
  RemoteCommand out;
  auto id = lift(config::read_string_json(*(*m)[0]));
  if (!id) return std::unexpected(std::move(id.error()));
  auto command = lift(config::read_string_json(*(*m)[1]));
  if (!command) return std::unexpected(std::move(command.error()));
  out.id = std::move(*id);
  out.command = std::move(*command);
  return out;
}

std::expected<V2RemoteConfig, std::string> read_v2_config(const json& v) {
  auto m = members<2>(v, "struct V2RemoteConfig", {{{"revision"}, {"value"}}});
  if (!m) return std::unexpected(std::move(m.error()));
  auto revision = lift(config::read_u64_json(*(*m)[0]));
  if (!revision) return std::unexpected(std::move(revision.error()));
  return V2RemoteConfig{*revision, *(*m)[1]};
}

// Parses the body, reads the record, and puts the common phrase before any error.
template <typename F>
auto read_body(std::string_view body, F&& record) -> decltype(record(std::declval<const json&>())) {
  auto value = parse_json_strict(body);
  if (!value) return std::unexpected("Failed to read JSON: " + value.error());
  // The parsed tree dies with this function, so a record must copy what it keeps and hold no
  // pointers into it.
  auto out = record(*value);
  if (!out) return std::unexpected("Failed to read JSON: " + out.error());
  return out;
}

// Only for required members: a null `v` is dereferenced.
std::expected<std::string, std::string> string_member(const json* v) { return lift(config::read_string_json(*v)); }

}  // namespace

ReadResult<RemoteConfigResponse> read_remote_config_response(std::string_view body) {
  return read_body(body, [](const json& v) -> ReadResult<RemoteConfigResponse> {
    auto m = members<2>(v, "struct RemoteConfigResponse", {{{"revision"}, {"config"}}});
    if (!m) return std::unexpected(std::move(m.error()));
    auto revision = lift(config::read_u64_json(*(*m)[0]));
    if (!revision) return std::unexpected(std::move(revision.error()));
    // `config` is copied unread; only its presence is checked here.
    return RemoteConfigResponse{*revision, *(*m)[1]};
  });
}

ReadResult<V2SyncResponse> read_v2_sync_response(std::string_view body) {
  return read_body(body, [](const json& v) -> ReadResult<V2SyncResponse> {
    auto m = members<2>(v, "struct V2SyncResponse", {{{"config", "", false}, {"commands", "", false}}});
    if (!m) return std::unexpected(std::move(m.error()));
    V2SyncResponse out;
    // An absent config and an explicit null both mean that no configuration was sent.
    if (const json* c = (*m)[0]; c && !c->is_null()) {
      auto config = read_v2_config(*c);
      if (!config) return std::unexpected(std::move(config.error()));
      out.config = std::move(*config);
    }
    // Unlike config, an explicit null for commands is an error; only leaving it out gives an empty
    // list.
    if (const json* list = (*m)[1]) {
      if (!list->is_array()) return std::unexpected(config::json_invalid_type(*list, "a sequence").masked);
      for (const auto& item : *list) {
        auto command = read_command(item);
        // One unreadable command fails the whole reply, including a configuration already read.
        if (!command) return std::unexpected(std::move(command.error()));
        out.commands.push_back(std::move(*command));
      }
    }
    return out;
  });
}

ReadResult<PairingResult> read_pairing_result(std::string_view body) {
  return read_body(body, [](const json& v) -> ReadResult<PairingResult> {
    auto m = members<4>(v, "struct PairingResult",
                        {{{"board_id", "device_id"}, {"board_token", "device_token"}, {"pairing_code"}, {"expires_at"}}});
    if (!m) return std::unexpected(std::move(m.error()));
    // The indexes follow the member list above and the field order of PairingResult; all three
    // must change together.
    std::array<std::string, 4> texts;
    for (std::size_t i = 0; i < 4; ++i) {
      auto text = string_member((*m)[i]);
      if (!text) return std::unexpected(std::move(text.error()));
      texts[i] = std::move(*text);
    }
    return PairingResult{std::move(texts[0]), std::move(texts[1]), std::move(texts[2]), std::move(texts[3])};
  });
}

ReadResult<ScreenshotUploadResponse> read_screenshot_upload_response(std::string_view body) {
  return read_body(body, [](const json& v) -> ReadResult<ScreenshotUploadResponse> {
    auto m = members<1>(v, "struct ScreenshotUploadResponse", {{{"id"}}});
    if (!m) return std::unexpected(std::move(m.error()));
    auto id = string_member((*m)[0]);
    if (!id) return std::unexpected(std::move(id.error()));
    return ScreenshotUploadResponse{std::move(*id)};
  });
}

ReadResult<CredentialRotationResponse> read_credential_rotation_response(std::string_view body) {
  return read_body(body, [](const json& v) -> ReadResult<CredentialRotationResponse> {
    // Accepts any JSON string; is_wire_token is a separate test.
    auto m = members<1>(v, "struct CredentialRotationResponse", {{{"board_token"}}});
    if (!m) return std::unexpected(std::move(m.error()));
    auto token = string_member((*m)[0]);
    if (!token) return std::unexpected(std::move(token.error()));
    return CredentialRotationResponse{std::move(*token)};
  });
}

}  // namespace halvoro::remote
