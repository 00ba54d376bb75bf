#include "src/ui/live_stream/source.h"

#include <algorithm>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/url/url.h"
#include "src/base/process.h"
#include "src/base/unicode.h"
#include "src/config/presets.h"
#include "src/config/readers/json_rules.h"
#include "src/net/server_text.h"

namespace halvoro::ui {

namespace {

using Json = nlohmann::json;

// The video site's page and short-link domains.
constexpr std::string_view VIDEO_SITE_DOMAINS[] = {"youtube.com/", "youtu.be/"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && unicode::eq_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Ids that go into a lookup's URL path: letters, digits and hyphens only, 32 to 64 of them.
bool is_path_safe_id(std::string_view id) {
  if (id.size() < 32 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// [SECTION] Strict JSON

// Parses `body`, refusing an object that names a key twice (the value model keeps only one).
std::expected<Json, std::string> parse_strict(std::string_view body) {
  std::vector<std::set<std::string>> keys;
  std::optional<std::string> repeated;
  const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: keys.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second && !repeated) {
          repeated = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    Json value = Json::parse(body.begin(), body.end(), check);
    if (repeated) return std::unexpected("duplicate field `" + *repeated + "`");
    return value;
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// The fields of one reply, in the order of the array form.
struct FieldRule {
  std::string_view key;
  bool required;
};

// The values of the fields, by position; absent where a key is missing. Errors as the readers of
// the configuration word them.
std::expected<std::vector<const Json*>, std::string> pick_fields(const Json& value, std::span<const FieldRule> rules,
                                                                 std::string_view record) {
  std::vector<const Json*> out(rules.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const auto it = value.find(std::string(rules[i].key));
      if (it != value.end()) out[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() > rules.size()) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    for (std::size_t i = 0; i < value.size(); ++i) out[i] = &value[i];
  } else {
    return std::unexpected(config::json_invalid_type(value, "struct " + std::string(record)).message);
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!out[i] && rules[i].required) return std::unexpected("missing field `" + std::string(rules[i].key) + "`");
  }
  return out;
}

std::expected<std::string, std::string> string_field(const Json* v) {
  auto r = config::read_string_json(*v);
  if (!r) return std::unexpected(r.error().message);
  return *r;
}

}  // namespace

// [SECTION] Replies

std::expected<StreamVuLinkNative, std::string> parse_streamvu_link(std::string_view body) {
  auto value = parse_strict(body);
  if (!value) return std::unexpected(value.error());
  static constexpr FieldRule rules[] = {{"playeruuid", true}};
  auto fields = pick_fields(*value, rules, "StreamVuLinkNative");
  if (!fields) return std::unexpected(fields.error());
  auto uuid = string_field((*fields)[0]);
  if (!uuid) return std::unexpected(uuid.error());
  return StreamVuLinkNative{std::move(*uuid)};
}

std::expected<StreamVuPlayerNative, std::string> parse_streamvu_player(std::string_view body) {
  auto value = parse_strict(body);
  if (!value) return std::unexpected(value.error());
  static constexpr FieldRule rules[] = {
      {"usetoken", true}, {"streamserver", true}, {"pathstream", true}, {"svucdnadomain", false}};
  auto fields = pick_fields(*value, rules, "StreamVuPlayerNative");
  if (!fields) return std::unexpected(fields.error());
  StreamVuPlayerNative out;
  std::string* targets[] = {&out.usetoken, &out.streamserver, &out.pathstream};
  for (std::size_t i = 0; i < 3; ++i) {
    auto s = string_field((*fields)[i]);
    if (!s) return std::unexpected(s.error());
    *targets[i] = std::move(*s);
  }
  if (const Json* domain = (*fields)[3]) {
    auto d = config::read_optional_string_json(*domain);
    if (!d) return std::unexpected(d.error().message);
    out.svucdnadomain = std::move(*d);
  }
  return out;
}

std::string streamvu_error_text(std::string_view error) { return "player JSON parse failed: " + std::string(error); }

std::string limit_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::optional<std::string> check_tool(std::string_view program, std::string_view version_arg,
                                      std::chrono::milliseconds timeout, std::string_view missing) {
  // A busy machine can take seconds to start a program that is there: that is no advice to
  // install it.
  const std::string name(program);
  if (!process::find_program(program)) {
    // There but not runnable: the mend is on that file, not an install.
    if (auto why = process::unrunnable_program(program)) return name + " cannot be run: " + *why;
    return std::string(missing);
  }
  const std::vector<std::string> args = {std::string(version_arg)};
  const auto ran = process::run_status(program, args, timeout);
  if (!ran) return name + " failed to start: " + ran.error().message();
  if (ran->timed_out) return name + " did not answer within " + limit_text(timeout);
  if (!ran->status.success()) return name + " " + std::string(version_arg) + " exited with status " + ran->status.describe();
  return std::nullopt;
}

bool is_web_url(std::string_view text) {
  const auto parsed = url::parse(text);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

// [SECTION] Rules

namespace {

std::expected<std::string, std::string> resolve_with_ytdlp(const std::string& url, const SourceResolver& resolver) {
  if (auto error = check_tool("yt-dlp", "--version", resolver.ytdlp_timeout,
                              "yt-dlp not found. Install with: sudo apt-get install -y yt-dlp")) {
    return std::unexpected(std::move(*error));
  }
  // The URL is one argument after "--", so it can never read as an option.
  const std::vector<std::string> args = {"-g", "--no-playlist", "--no-warnings", "--", url};
  const auto run = process::run_collect("yt-dlp", args, {resolver.ytdlp_timeout});
  if (!run) return std::unexpected("yt-dlp failed to start: " + run.error().message());
  if (run->timed_out) return std::unexpected("yt-dlp timed out after " + limit_text(resolver.ytdlp_timeout));
  if (!run->status.success()) {
    // Cut to the excerpt every server text gets: it goes to the log and onto the panel.
    const std::string message = net::error_excerpt(run->err);
    if (!message.empty()) return std::unexpected("yt-dlp error: " + message);
    return std::unexpected("yt-dlp exited with status " + run->status.describe());
  }
  const std::string out = unicode::from_utf8_lossy(run->out);
  for (std::string_view line : unicode::lines(out)) {
    line = unicode::trim(line);
    if (line.starts_with("http://") || line.starts_with("https://")) return std::string(line);
  }
  return std::unexpected("yt-dlp returned no playable stream URL");
}

// The link id: after the first "?", up to the next "?" and then the first "&".
std::optional<std::string> streamvu_link_id(std::string_view url) {
  const std::size_t q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view id = url.substr(q + 1);
  id = id.substr(0, id.find('?'));
  id = id.substr(0, id.find('&'));
  id = unicode::trim(id);
  if (!contains(id, "-") || !is_path_safe_id(id)) return std::nullopt;
  return std::string(id);
}

std::expected<std::string, std::string> resolve_streamvu(std::string_view url, const SourceResolver& resolver) {
  const auto id = streamvu_link_id(url);
  if (!id) return std::unexpected("invalid StreamVu player URL");

  const auto link_body = resolver.get(resolver.streamvu_base + "/links/" + *id + ".json");
  if (!link_body) return std::unexpected("link lookup failed: " + link_body.error());
  const auto link = parse_streamvu_link(*link_body);
  if (!link) return std::unexpected("link JSON parse failed: " + link.error());
  // The reply's id goes into the next path as it came, so it must be a plain id as well.
  if (!is_path_safe_id(link->playeruuid)) return std::unexpected("invalid StreamVu player URL");

  const auto player_body = resolver.get(resolver.streamvu_base + "/players/" + link->playeruuid + ".json");
  if (!player_body) return std::unexpected("player lookup failed: " + player_body.error());
  const auto player = parse_streamvu_player(*player_body);
  if (!player) return std::unexpected(streamvu_error_text(player.error()));

  if (unicode::eq_ignore_ascii_case(player->usetoken, "yes")) {
    return std::unexpected("tokenized StreamVu HLS is not supported for native playback");
  }
  if (starts_with_ignore_case(player->pathstream, "http")) return player->pathstream;
  if (unicode::eq_ignore_ascii_case(player->streamserver, "svucdna")) {
    if (!player->svucdnadomain) return std::unexpected("missing svucdnadomain");
    std::string_view path = player->pathstream;
    while (path.starts_with('/')) path.remove_prefix(1);
    return "https://" + *player->svucdnadomain + "/" + std::string(path);
  }
  return std::unexpected("unsupported StreamVu streamserver '" + player->streamserver + "'");
}

std::expected<std::string, std::string> apply_rules(const std::string& url, config::WebEmbedKind kind,
                                                    const SourceResolver& resolver) {
  const std::string lower = unicode::to_ascii_lower(url);
  if (contains(lower, ".m3u8")) return url;
  for (std::string_view domain : VIDEO_SITE_DOMAINS) {
    if (contains(lower, domain)) return resolve_with_ytdlp(url, resolver);
  }
  if (config::detect_from_url(url) == config::WebEmbedPreset::kotel) return std::string(KOTEL_PLAYLIST_URL);
  if (kind == config::WebEmbedKind::iframe) {
    return std::unexpected("Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL.");
  }
  return resolve_streamvu(url, resolver);
}

}  // namespace

std::expected<std::string, std::string> resolve_inline_source(std::string_view configured, config::WebEmbedKind kind,
                                                              const SourceResolver& resolver) {
  const std::string url(unicode::trim(configured));
  // Whatever is configured reaches ffmpeg, yt-dlp and the players: only web addresses go there,
  // on the way in and on the way out (a lookup reply names the stream).
  if (!is_web_url(url)) return std::unexpected("unsupported URL (only http and https can play): " + url);
  auto stream = apply_rules(url, kind, resolver);
  if (stream && !is_web_url(*stream)) {
    return std::unexpected("unsupported stream URL (only http and https can play): " + *stream);
  }
  return stream;
}

}  // namespace halvoro::ui
