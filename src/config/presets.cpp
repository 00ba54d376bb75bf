/*
 * Matches stream URLs against known marker texts, and fills in the URL and kind that belong to a
 * chosen preset. Both lookups go through folded, which lower-cases the URL, so a marker constant
 * has to be lower-case to match at all.
 */
#include "src/config/presets.h"

#include <string>

#include "src/base/unicode.h"
#include "src/config/constants.h"

namespace halvoro::config {

namespace {

std::string folded(std::string_view url) { return unicode::to_ascii_lower(unicode::trim(url)); }

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

bool has_old_kotel_stream_id(std::string_view url) { return contains(folded(url), OLD_KOTEL_STREAM_ID); }

WebEmbedPreset detect_from_url(std::string_view url) {
  const std::string u = folded(url);
  // Order decides when a URL holds several markers: this one wins over the kotel ones.
  if (contains(u, LIVE_770_STREAM_ID)) return WebEmbedPreset::live_770;
  if (contains(u, OLD_KOTEL_STREAM_ID) || contains(u, KOTEL_PLAYER_MARKER)) return WebEmbedPreset::kotel;
  if (contains(u, KOTEL_HLS_MARKER)) return WebEmbedPreset::kotel;
  return WebEmbedPreset::custom;
}

void ExperimentalConfig::apply_preset(WebEmbedPreset preset) {
  web_embed_preset = preset;
  switch (preset) {
    case WebEmbedPreset::live_770:
      web_embed_url = std::string(LIVE_770_URL);
      web_embed_kind = WebEmbedKind::streamvu_direct_hls;
      break;
    case WebEmbedPreset::kotel:
      web_embed_url = std::string(KOTEL_URL);
      web_embed_kind = WebEmbedKind::iframe;
      break;
    // Only web_embed_preset changes; the URL and kind already set are kept.
    case WebEmbedPreset::custom:
      break;
  }
}

}  // namespace halvoro::config
