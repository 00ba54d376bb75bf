#pragma once
// The ZIP-code lookup of the settings window: the place and coordinates of a US ZIP code from a
// public lookup service ("{base}/us/{zip}"), asked on a detached thread that answers once over a
// one-shot channel. A stalled service is given up after 15 s so the Find button comes back.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "src/base/channel.h"

namespace halvoro::net {

inline constexpr std::string_view ZIP_DEFAULT_BASE_URL = "https://api.zippopotam.us";
inline constexpr std::chrono::milliseconds ZIP_LOOKUP_TIMEOUT{15'000};
// An answer names a place or two in well under a kilobyte; more is no answer.
inline constexpr std::size_t ZIP_MAX_REPLY_BYTES = std::size_t{64} << 10;

// The client's own settings; tests point the base at a loopback server.
struct ZipLookupSettings {
  std::string base_url = std::string(ZIP_DEFAULT_BASE_URL);  // scheme and host, no trailing "/"
  std::chrono::milliseconds timeout = ZIP_LOOKUP_TIMEOUT;
  std::size_t max_reply_bytes = ZIP_MAX_REPLY_BYTES;
};

// A place found for a ZIP code: finite coordinates, a label without control characters.
struct ZipLookupResult {
  std::string zip;
  std::string label;
  double latitude = 0;
  double longitude = 0;
};

using ZipLookupMessage = std::expected<ZipLookupResult, std::string>;

// A place or state name longer than this is cut (the longest US place names have some forty
// letters).
inline constexpr std::size_t PLACE_NAME_MAX_BYTES = 120;

// The lookup itself, blocking: the place or the error text of the first step that failed.
ZipLookupMessage lookup_zip(const std::string& zip, const ZipLookupSettings& settings = {});

// The job's body: one lookup, one message (a receiver that is gone is not looked at).
void lookup_zip_location(std::string zip, OneShotSender<ZipLookupMessage> sender, ZipLookupSettings settings = {});

// Starts the job on a detached thread and returns its receiver at once. `zip` holds five digits
// (see normalize_us_zip). When no thread can be started the receiver reads as disconnected.
OneShotReceiver<ZipLookupMessage> spawn_zip_lookup(std::string zip, ZipLookupSettings settings = {});

}  // namespace halvoro::net
