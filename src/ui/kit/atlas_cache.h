#pragma once
// The baked font atlas kept in a file between runs. Rasterising every family at every rung (and
// decoding the compressed font files for each) is most of a start-up's work; a start with the same
// fonts reads the atlas back instead. The file is keyed by everything the bake reads: each font
// file's bytes, face index, scale, offset and character ranges, the families, the pixels per point
// and the versions of the builder. It records the rungs it holds; it serves a bake that wants no
// others. A damaged, truncated or stale file (checked by its key, its lengths and a checksum of its
// contents) is never used: the atlas is baked as if there were none, and the file written anew.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "src/ui/kit/fonts.h"

struct ImFont;
struct ImFontAtlas;

namespace halvoro::ui::kit {

// Where the board keeps the file: beside its configuration, as it keeps its weather cache.
inline constexpr std::string_view ATLAS_CACHE_FILE = ".font-atlas-cache.bin";

using AtlasRungs = std::map<std::string, std::set<float>>;                // family -> rungs
using AtlasFonts = std::map<std::pair<std::string, float>, ImFont*>;      // (family, rung) -> font

std::uint64_t atlas_cache_key(const FontDefinitions& defs, float pixels_per_point);

struct CachedAtlas {
  AtlasRungs rungs;
  AtlasFonts fonts;  // owned by the atlas
};

// Fills `atlas` from the file when it holds the atlas of `key` with every rung of `wanted`;
// none otherwise (no file, another key, a rung missing, any damage), the atlas then left cleared.
std::optional<CachedAtlas> load_atlas_cache(const std::filesystem::path& path, std::uint64_t key,
                                            const AtlasRungs& wanted, ImFontAtlas& atlas);

// Writes the built atlas (its pixels still in memory) under `key`: a hidden temporary file beside
// the target, renamed over it. False when it could not be written (nothing else changes).
bool save_atlas_cache(const std::filesystem::path& path, std::uint64_t key, const AtlasRungs& rungs,
                      const AtlasFonts& fonts, const ImFontAtlas& atlas);

}  // namespace halvoro::ui::kit
