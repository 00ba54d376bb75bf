// The Advanced page's Experimental section: the live stream embedded in a board panel (which
// stream, how it plays, which panel it takes over) and the limits of the inline video pipeline.
// The stored preset follows the stream address: it is detected afresh on every frame drawn.
#include <array>
#include <cstdint>
#include <string_view>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/config/presets.h"

namespace halvoro::app::settings {

namespace {

using config::WebEmbedKind;
using config::WebEmbedPreset;

// In `WebEmbedPreset` order.
constexpr std::array<std::string_view, 3> PRESET_FACES{"Preset: 770 LIVE", "Preset: Kotel", "Preset: Custom URL"};
constexpr std::array<std::string_view, 3> PRESET_OPTIONS{"770 LIVE", "Kotel", "Custom URL"};
// The open list offers direct HLS first, unlike the enum's order.
constexpr std::array<WebEmbedKind, 2> KIND_ORDER{WebEmbedKind::streamvu_direct_hls, WebEmbedKind::iframe};
constexpr std::array<std::string_view, 2> KIND_OPTIONS{"Direct HLS (StreamVu/YouTube)", "iframe"};
constexpr std::array<std::string_view, 2> KIND_FACES{"Mode: Direct HLS (StreamVu/YouTube)", "Mode: iframe"};
constexpr std::array<std::string_view, 3> REPLACE_OPTIONS{
    "Replace: Jewish History", "Replace: Hayom Yom (Hebrew)", "Replace: Hayom Yom (English)"};

// Limits of the inline video pipeline.

// A drop-down whose closed face reads otherwise than its option ("Preset: Kotel" over "Kotel").
std::size_t choice_combo(std::string_view id, std::size_t current, std::span<const std::string_view> faces,
                         std::span<const std::string_view> options) {
  std::size_t selected = current;
  const std::optional<std::string_view> face =
      current < faces.size() ? std::optional<std::string_view>(faces[current]) : std::nullopt;
  kit::combo(id, selected, options, kit::ComboOptions{.width = 300.0f, .face = face});
  return selected;
}

void preset_picker(config::ExperimentalConfig& e) {
  const std::size_t current = static_cast<std::size_t>(e.web_embed_preset);
  const std::size_t chosen = choice_combo("web_embed_preset", current, PRESET_FACES, PRESET_OPTIONS);
  if (chosen == current || chosen >= PRESET_OPTIONS.size()) return;
  const auto preset = static_cast<WebEmbedPreset>(chosen);
  // Custom keeps the address and the play mode; the two known streams bring theirs.
  if (preset == WebEmbedPreset::custom)
    e.web_embed_preset = WebEmbedPreset::custom;
  else
    e.apply_preset(preset);
}

void kind_picker(WebEmbedKind& kind) {
  const std::size_t current = kind == WebEmbedKind::streamvu_direct_hls ? 0 : 1;
  const std::size_t chosen = choice_combo("web_embed_kind", current, KIND_FACES, KIND_OPTIONS);
  if (chosen < KIND_ORDER.size()) kind = KIND_ORDER[chosen];
}

}  // namespace

void experimental_section(OwnerCenterEnv& env) {
  auto& e = env.editor.draft.experimental;
  kit::label("These features are experimental. On Ubuntu/native builds, inline panel video requires ffmpeg (and "
             "yt-dlp for YouTube links).");
  kit::check_box("Embed a live stream in a panel", e.web_embed_enabled);
  // The stored preset always follows the address.
  e.web_embed_preset = config::detect_from_url(e.web_embed_url);
  preset_picker(e);
  kit::row([&] {
    kit::label("Embed URL:");
    if (kit::text_field("web_embed_url", e.web_embed_url, {.width = 420.0f}))
      e.web_embed_preset = config::detect_from_url(e.web_embed_url);
  });
  kind_picker(e.web_embed_kind);
  kit::row([&] {
    kit::check_box("Autoplay (best-effort)", e.web_embed_autoplay);
    kit::check_box("Muted (recommended)", e.web_embed_muted);
  });
  std::size_t replace = static_cast<std::size_t>(e.web_embed_replace);
  if (kit::combo("web_embed_replace", replace, REPLACE_OPTIONS, 300.0f) && replace < REPLACE_OPTIONS.size())
    e.web_embed_replace = static_cast<config::WebEmbedReplacePanel>(replace);
  kit::vertical_space(8);
  kit::label("Native inline video caps (Ubuntu/Linux):");
  kit::row([&] {
    kit::label("FPS:");
    kit::drag_number("fps", e.native_inline_fps, config::INLINE_FPS_MIN, config::INLINE_FPS_MAX);
    kit::label("Max width:");
    kit::drag_number("max_width", e.native_inline_max_width, config::INLINE_WIDTH_MIN, config::INLINE_WIDTH_MAX);
  });
  kit::row([&] {
    kit::label("JPEG quality (q:v):");
    kit::drag_number("jpeg_quality", e.native_inline_jpeg_quality, config::INLINE_QUALITY_MIN, config::INLINE_QUALITY_MAX);
    kit::label("Queue:");
    kit::drag_number("queue", e.native_inline_queue, config::INLINE_QUEUE_MIN, config::INLINE_QUEUE_MAX);
  });
  kit::row([&] {
    kit::label("Repaint ms:");
    kit::drag_number("repaint_ms", e.native_inline_repaint_ms, config::INLINE_REPAINT_MIN_MS, config::INLINE_REPAINT_MAX_MS);
  });
  kit::label("Note: Linux ARM applies additional safety clamps to reduce long-run memory pressure.");
  kit::label("Tip: if audio doesn't play in a browser, tap/click once to allow audio.");
}

}  // namespace halvoro::app::settings
