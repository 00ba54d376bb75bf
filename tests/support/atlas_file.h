#pragma once
// Damaging a kept font atlas the way no checksum catches: the glyph records of the file are
// changed and the checksum written again to match, as a faulty writer (or a hand) would leave it.

#include <imgui.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "src/base/siphash.h"

namespace halvoro::testing {

// Calls `change` on every glyph record of the atlas file held in `bytes` and seals the file again
// with a right checksum. False when `bytes` is not a whole atlas file.
inline bool change_atlas_glyphs(std::string& bytes, const std::function<void(ImFontGlyph&)>& change) {
  constexpr std::size_t MAGIC = 8, HEADER = MAGIC + 3 * sizeof(std::uint64_t);
  if (bytes.size() < HEADER) return false;
  std::size_t at = HEADER;
  const auto u32 = [&](std::uint32_t& v) {
    if (bytes.size() - at < sizeof v) return false;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return true;
  };
  const auto skip = [&](std::size_t n) {
    if (bytes.size() - at < n) return false;
    at += n;
    return true;
  };
  const auto str = [&] {
    std::uint32_t n = 0;
    return u32(n) && skip(n);
  };
  // Sides, flags, padding, then the texture coordinates: scale, white pixel, lines.
  if (!skip(2 * sizeof(std::uint32_t) + sizeof(int) * 2 + sizeof(ImVec2) * 2 + sizeof(ImFontAtlas::TexUvLines)))
    return false;
  std::uint32_t families = 0, fonts = 0;
  if (!u32(families)) return false;
  for (std::uint32_t i = 0; i < families; ++i) {
    std::uint32_t rungs = 0;
    if (!str() || !u32(rungs) || !skip(rungs * sizeof(float))) return false;
  }
  if (!u32(fonts)) return false;
  for (std::uint32_t i = 0; i < fonts; ++i) {
    std::uint32_t glyphs = 0;
    // Family, rung, size, ascent, descent, three characters, surface, the glyph count.
    if (!str() || !skip(4 * sizeof(float) + 3 * sizeof(ImWchar) + sizeof(int)) || !u32(glyphs)) return false;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
      if (bytes.size() - at < sizeof(ImFontGlyph)) return false;
      ImFontGlyph glyph;
      std::memcpy(&glyph, bytes.data() + at, sizeof glyph);
      change(glyph);
      std::memcpy(bytes.data() + at, &glyph, sizeof glyph);
      at += sizeof glyph;
    }
  }
  const std::string_view payload = std::string_view(bytes).substr(HEADER);
  const std::uint64_t sum = siphash13(payload.data(), payload.size());
  std::memcpy(bytes.data() + MAGIC + 2 * sizeof(std::uint64_t), &sum, sizeof sum);
  return true;
}

}  // namespace halvoro::testing
