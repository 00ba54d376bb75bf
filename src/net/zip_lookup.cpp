#include "src/net/zip_lookup.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "src/base/unicode.h"
#include "src/net/http.h"
#include "src/net/json_body.h"
#include "src/net/server_text.h"

namespace halvoro::net {
namespace {

// A member of the place as text; absent or not a string reads as empty. It goes into the label
// and the board's location name: on one line, without controls, bidirectional controls or
// invisible characters, and of a length a place name has.
std::string text_member(const nlohmann::json& place, const char* name) {
  if (!place.is_object()) return {};
  auto it = place.find(name);
  if (it == place.end() || !it->is_string()) return {};
  return std::string(unicode::trim(unicode::plain_text(it->get_ref<const std::string&>(), PLACE_NAME_MAX_BYTES)));
}

const std::string* string_member(const nlohmann::json& place, const char* name) {
  if (!place.is_object()) return nullptr;
  auto it = place.find(name);
  if (it == place.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// A refused member in an error text: as received (blanks kept) but cleaned, and cut like any other
// text of the service's.
std::string as_received(std::string_view text) {
  std::string cleaned = clean_server_text(text);
  if (cleaned.size() <= ERROR_EXCERPT_BYTES) return cleaned;
  std::size_t cut = ERROR_EXCERPT_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80) --cut;
  cleaned.resize(cut);
  return cleaned + "\u2026";
}

// The standard text form of a finite decimal number, the whole text and nothing around it: "nan"
// and "inf" are words, not coordinates.
std::optional<double> parse_decimal(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a minus sign but no plus sign.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

ZipLookupMessage lookup_zip(const std::string& zip, const ZipLookupSettings& settings) {
  Request request;
  request.url = settings.base_url + "/us/" + zip;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = settings.timeout;
  request.max_body = settings.max_reply_bytes;
  auto reply = Client().send(request);
  if (!reply) return std::unexpected(clean_server_text(reply.error().message));

  auto answer = parse_json_body(reply->body, DuplicateKeys::LastWins);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const nlohmann::json& value = *answer;
  const auto places = value.is_object() ? value.find("places") : value.end();
  if (!value.is_object() || places == value.end() || !places->is_array())
    return std::unexpected(std::string("unexpected response: missing places[]"));
  if (places->empty()) return std::unexpected(std::string("unexpected response: empty places[]"));
  const nlohmann::json& place = places->front();

  const std::string name = text_member(place, "place name");
  const std::string state = text_member(place, "state abbreviation");
  const std::string* latitude_text = string_member(place, "latitude");
  if (!latitude_text) return std::unexpected(std::string("unexpected response: missing latitude"));
  const std::string* longitude_text = string_member(place, "longitude");
  if (!longitude_text) return std::unexpected(std::string("unexpected response: missing longitude"));
  // A place on Earth, or no place: the board would compute its times for a latitude of 999.
  const auto latitude = parse_decimal(*latitude_text);
  if (!latitude || *latitude < -90.0 || *latitude > 90.0)
    return std::unexpected("invalid latitude: " + as_received(*latitude_text));
  const auto longitude = parse_decimal(*longitude_text);
  if (!longitude || *longitude < -180.0 || *longitude > 180.0)
    return std::unexpected("invalid longitude: " + as_received(*longitude_text));

  std::string label;
  if (name.empty()) {
    label = "ZIP " + zip;
  } else if (state.empty()) {
    label = name + " " + zip;
  } else {
    label = name + ", " + state + " " + zip;
  }
  return ZipLookupResult{zip, std::move(label), *latitude, *longitude};
}

void lookup_zip_location(std::string zip, OneShotSender<ZipLookupMessage> sender, ZipLookupSettings settings) {
  ZipLookupMessage message;
  try {
    message = lookup_zip(zip, settings);
  } catch (const std::exception& e) {
    message = std::unexpected(std::string(e.what()));
  } catch (...) {
    message = std::unexpected(std::string("ZIP lookup failed without a message"));
  }
  (void)sender.send(std::move(message));
}

OneShotReceiver<ZipLookupMessage> spawn_zip_lookup(std::string zip, ZipLookupSettings settings) {
  auto [sender, receiver] = one_shot<ZipLookupMessage>();
  try {
    std::thread(lookup_zip_location, std::move(zip), std::move(sender), std::move(settings)).detach();
  } catch (const std::system_error&) {
    // The sender went with the thread that never ran: the receiver reads as disconnected.
  }
  return std::move(receiver);
}

}  // namespace halvoro::net
