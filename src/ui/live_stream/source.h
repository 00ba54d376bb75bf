#pragma once
// Turning the configured live-stream URL into a stream ffmpeg and the players can open: HLS
// playlists as they are, video-site pages through yt-dlp, the Kotel camera's built-in playlist,
// and StreamVu player links through the service's two JSON lookups. Keeps no state; runs on the
// inline-video worker and, for "Open external", on the main thread (every step is time-limited).

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/config/enums.h"

namespace halvoro::ui {

inline constexpr std::string_view STREAMVU_API_BASE = "https://api.streamvu.example";
inline constexpr std::string_view KOTEL_PLAYLIST_URL = "https://cdn.kotel.test/hls/Live_Kotel3_ABR/playlist.m3u8";
inline constexpr std::chrono::milliseconds YTDLP_TIMEOUT{30'000};
inline constexpr std::chrono::milliseconds LOOKUP_TIMEOUT{10'000};
inline constexpr std::size_t LOOKUP_MAX_BODY = 1 << 20;

// The reply of the link lookup.
struct StreamVuLinkNative {
  std::string playeruuid;
  friend bool operator==(const StreamVuLinkNative&, const StreamVuLinkNative&) = default;
};

// The reply of the player lookup.
struct StreamVuPlayerNative {
  std::string usetoken;
  std::string streamserver;
  std::string pathstream;
  std::optional<std::string> svucdnadomain;
  friend bool operator==(const StreamVuPlayerNative&, const StreamVuPlayerNative&) = default;
};

// Strict readers of the two replies: unknown keys are ignored; a repeated key, a missing required
// key, a value of the wrong type or text that is no JSON is an error. An array holding the values
// in field order is read like the object.
std::expected<StreamVuLinkNative, std::string> parse_streamvu_link(std::string_view body);
std::expected<StreamVuPlayerNative, std::string> parse_streamvu_player(std::string_view body);

// "player JSON parse failed: {error}"
std::string streamvu_error_text(std::string_view error);

// A GET of `url`: the reply body, or the HTTP client's error text (a status of 400 or more is an
// error). The default is the board's HTTP client with a 10 s limit and a 1 MiB reply cap.
using HttpGet = std::function<std::expected<std::string, std::string>(const std::string& url)>;
std::expected<std::string, std::string> http_get(const std::string& url);

struct SourceResolver {
  std::string streamvu_base = std::string(STREAMVU_API_BASE);  // "https://host", no trailing slash
  HttpGet get = http_get;
  std::chrono::milliseconds ytdlp_timeout = YTDLP_TIMEOUT;
};

// The stream URL for the configured URL (surrounding white space is removed first), or the error
// text the panel shows.
std::expected<std::string, std::string> resolve_inline_source(std::string_view url, config::WebEmbedKind kind,
                                                              const SourceResolver& resolver = {});

// The version check of an outside program (`program` with `version_arg`): nothing when it exits
// with status 0 within `timeout`, else the error text. Only a program that is not there gives
// `missing` (the install hint); one that is there but cannot be run (not executable, a directory)
// gives "{program} cannot be run: {why}" (process::unrunnable_program); a slow one gives "{program} did not answer within {limit}", one
// that cannot be started "{program} failed to start: {error}", and a failing one
// "{program} {version_arg} exited with status {status}".
std::optional<std::string> check_tool(std::string_view program, std::string_view version_arg,
                                      std::chrono::milliseconds timeout, std::string_view missing);
// "10 s", or "1500 ms" for a limit that is no whole number of seconds.
std::string limit_text(std::chrono::milliseconds limit);

// Whether `text` parses as an absolute http or https URL.
bool is_web_url(std::string_view text);

}  // namespace halvoro::ui
