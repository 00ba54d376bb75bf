/*
 * Checks the fixed live-stream values and the logic that ties a URL to a preset. Detection goes
 * from URL to preset by looking for ids and markers in the text, while apply_preset goes the other
 * way and writes a preset's URL and kind into the configuration. The first test guards the
 * constants that both directions rely on.
 */
#include "src/config/presets.h"

#include <gtest/gtest.h>

#include <string>

#include "src/base/unicode.h"
#include "src/config/constants.h"

using namespace halvoro::config;

TEST(LiveStreamPresets, FixedValuesHaveTheirForms) {
  ASSERT_EQ(LIVE_770_STREAM_ID.size(), 36u);
  for (std::size_t i = 0; i < LIVE_770_STREAM_ID.size(); ++i) {
    const char c = LIVE_770_STREAM_ID[i];
    // The hyphens give the groups 8-4-4-4-12 of a UUID; the remaining characters must be
    // lower-case hex digits.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(c, '-');
    } else {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << i;
    }
  }
  EXPECT_TRUE(LIVE_770_URL.starts_with("https://"));
  EXPECT_TRUE(LIVE_770_URL.ends_with(std::string("/player/?") + std::string(LIVE_770_STREAM_ID)));
  EXPECT_EQ(KOTEL_PLAYER_MARKER.size(), 21u);
  EXPECT_TRUE(KOTEL_PLAYER_MARKER.ends_with("/player"));
  // The marker must already be in lower case, since detection is expected to ignore the case of
  // the URL.
  EXPECT_EQ(halvoro::unicode::to_ascii_lower(KOTEL_PLAYER_MARKER), KOTEL_PLAYER_MARKER);
  // Position 0 means the URL starts with the marker right after the scheme, so detection
  // recognises it.
  EXPECT_EQ(KOTEL_URL.find("https://" + std::string(KOTEL_PLAYER_MARKER) + ";"), 0u);
  ASSERT_EQ(OLD_KOTEL_STREAM_ID.size(), 11u);
  for (char c : OLD_KOTEL_STREAM_ID) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
  // The current Kotel URL must not look retired, or normalisation would keep rewriting it.
  EXPECT_FALSE(has_old_kotel_stream_id(KOTEL_URL));
  EXPECT_FALSE(has_old_kotel_stream_id(LIVE_770_URL));
}

TEST(LiveStreamPresets, DetectFromUrl) {
  const std::string id(LIVE_770_STREAM_ID);
  const std::string upper_id = halvoro::unicode::to_ascii_upper(id);
  const std::string old_id(OLD_KOTEL_STREAM_ID);
  struct Row {
    std::string url;
    WebEmbedPreset expected;
  };
  // Rows with two matches fix the precedence, and the last one, a single character short of the
  // playlist name, falls back to custom.
  const Row rows[] = {
      {std::string(LIVE_770_URL), WebEmbedPreset::live_770},
      {std::string(KOTEL_URL), WebEmbedPreset::kotel},
      {"", WebEmbedPreset::custom},
      {"https://example.org/live", WebEmbedPreset::custom},
      {"https://other.example/embed?v=" + upper_id, WebEmbedPreset::live_770},
      {" \t" + std::string(LIVE_770_URL) + "\n", WebEmbedPreset::live_770},
      {"https://any.example/x/live_kotel3_abr/playlist.m3u8", WebEmbedPreset::kotel},
      {"https://any.example/x/LIVE_KOTEL3_ABR/Playlist.m3u8", WebEmbedPreset::kotel},
      {"HTTPS://" + halvoro::unicode::to_ascii_upper(KOTEL_PLAYER_MARKER) + ";x", WebEmbedPreset::kotel},
      {"https://video.example/watch?v=" + old_id, WebEmbedPreset::kotel},
      // The 770 id wins over any Kotel marker.
      {"https://any.example/live_kotel3_abr/playlist.m3u8?" + id, WebEmbedPreset::live_770},
      {std::string(KOTEL_URL) + "&" + id, WebEmbedPreset::live_770},
      // A marker broken by a character is no marker.
      {"https://any.example/live_kotel3_abr/playlist.m3u", WebEmbedPreset::custom},
  };
  for (const Row& row : rows) EXPECT_EQ(detect_from_url(row.url), row.expected) << row.url;
}

TEST(LiveStreamPresets, RetiredKotelStreamId) {
  const std::string old_id(OLD_KOTEL_STREAM_ID);
  EXPECT_TRUE(has_old_kotel_stream_id("https://video.example/embed/" + old_id + "?autoplay=1"));
  EXPECT_TRUE(has_old_kotel_stream_id("  https://elsewhere.example/" + halvoro::unicode::to_ascii_upper(old_id)));
  // Ten of the eleven characters are not enough: the whole id must occur.
  EXPECT_FALSE(has_old_kotel_stream_id(old_id.substr(0, 10)));
  EXPECT_FALSE(has_old_kotel_stream_id(""));
}

TEST(LiveStreamPresets, ApplyPresetSetsUrlAndKindOnly) {
  ExperimentalConfig e;
  e.web_embed_enabled = true;
  e.web_embed_autoplay = false;
  e.web_embed_muted = false;
  e.web_embed_replace = WebEmbedReplacePanel::hayom_yom_english;
  e.native_inline_fps = 30;
  // A copy to compare with at the end, after the fields that a preset must leave alone were set.
  const ExperimentalConfig before = e;

  // Choosing custom changes the preset alone; the URL and kind already there stay as a starting
  // point for editing.
  e.apply_preset(WebEmbedPreset::custom);
  EXPECT_EQ(e.web_embed_preset, WebEmbedPreset::custom);
  EXPECT_EQ(e.web_embed_url, LIVE_770_URL);
  EXPECT_EQ(e.web_embed_kind, WebEmbedKind::streamvu_direct_hls);

  e.apply_preset(WebEmbedPreset::kotel);
  EXPECT_EQ(e.web_embed_preset, WebEmbedPreset::kotel);
  EXPECT_EQ(e.web_embed_url, KOTEL_URL);
  EXPECT_EQ(e.web_embed_kind, WebEmbedKind::iframe);

  e.apply_preset(WebEmbedPreset::live_770);
  // Compares the whole struct. It holds because the defaults are those of live_770, so applying
  // that preset restores the URL and kind that kotel replaced.
  EXPECT_EQ(e, before);
}
