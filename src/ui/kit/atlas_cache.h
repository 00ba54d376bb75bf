#pragma once
// The baked font atlas kept in a file between runs. Rasterising every family at every rung (and
// decoding the compressed font files for each) is most of a start-up's work; a start with the same
// fonts reads the atlas back instead. The file is keyed by everything the bake reads: each font
// file's bytes, face index, scale, offset and character ranges, the families, the pixels per point
// and the versions of the builder. It records the rungs it holds; it serves a bake that wants no
// others. A damaged, truncated or stale file (checked by its key, its lengths and a checksum of its
// contents) is never used, nor one whose records say what no bake writes (a code point outside
// Unicode, metrics that are not finite or not of an atlas's size, a rectangle outside the texture):
// the atlas is baked as if there were none, and the file written anew. A file refused for what it
// holds is named in one warning.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/ui/kit/fonts.h"

struct ImFont;
struct ImFontAtlas;

namespace halvoro::ui::kit {

// Where the board keeps the file: beside its configuration, as it keeps its weather cache.
inline constexpr std::string_view ATLAS_CACHE_FILE = ".font-atlas-cache.bin";

std::uint64_t atlas_cache_key(const FontDefinitions& defs, float pixels_per_point);

struct CachedAtlas {
  AtlasRungs rungs;
  AtlasFonts fonts;  // owned by the atlas
};

// The file read and checked, its fonts made (their lookup tables built) and its pixels copied,
// in no atlas yet. Reading it takes no toolkit context, so a start can read it on a thread of its
// own while the window opens, before the toolkit's context is made.
class ReadAtlas {
 public:
  ReadAtlas(const ReadAtlas&) = delete;
  ReadAtlas& operator=(const ReadAtlas&) = delete;
  ~ReadAtlas();  // frees what no atlas took
  // True when it is the atlas of `key` and holds every rung of `wanted`.
  bool serves(std::uint64_t key, const AtlasRungs& wanted) const;

 private:
  friend std::unique_ptr<ReadAtlas> read_atlas_cache(const std::filesystem::path& path);
  friend std::optional<CachedAtlas> adopt_atlas_cache(std::unique_ptr<ReadAtlas> read, std::uint64_t key,
                                                      const AtlasRungs& wanted, ImFontAtlas& atlas);
  ReadAtlas() = default;

  std::uint64_t key_ = 0;
  int width_ = 0, height_ = 0, padding_ = 0;
  int flags_ = 0;
  std::string uvs_;                  // the texture coordinates: scale, white pixel, lines (as in the file)
  unsigned char* pixels_ = nullptr;  // the toolkit's allocation, as the atlas keeps it
  AtlasRungs rungs_;
  std::vector<std::pair<std::pair<std::string, float>, ImFont*>> fonts_;  // owned until adopted
};

// The file at `path` read and checked: none when there is none, or it is damaged, truncated, of
// another format or holds records no bake writes (then logged once, as a warning). Whether it is the atlas a bake wants is for `adopt_atlas_cache` to tell.
std::unique_ptr<ReadAtlas> read_atlas_cache(const std::filesystem::path& path);

// Fills `atlas` (cleared first) from what was read when that serves `key` and `wanted`; none
// otherwise (or when nothing was read), the atlas then untouched.
std::optional<CachedAtlas> adopt_atlas_cache(std::unique_ptr<ReadAtlas> read, std::uint64_t key,
                                             const AtlasRungs& wanted, ImFontAtlas& atlas);

// Both steps at once: fills `atlas` from the file when it holds the atlas of `key` with every
// rung of `wanted`; none otherwise (no file, another key, a rung missing, any damage), the atlas
// then untouched.
std::optional<CachedAtlas> load_atlas_cache(const std::filesystem::path& path, std::uint64_t key,
                                            const AtlasRungs& wanted, ImFontAtlas& atlas);

// The file's bytes for the built atlas (its pixels still in memory) under `key`; none when the
// atlas holds no pixels. Made where the atlas is, so that another thread can write them.
std::optional<std::string> encode_atlas_cache(std::uint64_t key, const AtlasRungs& rungs, const AtlasFonts& fonts,
                                              const ImFontAtlas& atlas);
// Writes encoded bytes: a hidden temporary file beside the target, renamed over it. False when it
// could not be written (nothing else changes). Any thread.
bool write_atlas_cache(const std::filesystem::path& path, std::string_view bytes);
// Both at once.
bool save_atlas_cache(const std::filesystem::path& path, std::uint64_t key, const AtlasRungs& rungs,
                      const AtlasFonts& fonts, const ImFontAtlas& atlas);

}  // namespace halvoro::ui::kit
