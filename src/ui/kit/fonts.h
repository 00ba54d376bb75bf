#pragma once
// Fonts of the toolkit: raw font files installed under keys, families that list keys in the order
// they are tried for each character, and the baked atlas behind them.
//
// Text is laid out and drawn at any size: each family is baked at those rungs of a fixed size
// ladder that the frames have asked of that family (and no others), and a size is drawn from the smallest baked rung at least as
// large, scaled down (never more than about 12 %, so text stays crisp). A rung first asked for
// during a frame is drawn from the nearest baked rung in that frame and baked before the next one:
// the atlas is rebuilt between frames only (`rebuild`), never during one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;
struct FT_FaceRec_;

namespace halvoro::ui::kit {

struct Galley;
class ReadAtlas;

struct FontFamily {
  std::string name;
  static FontFamily proportional() { return {"proportional"}; }
  static FontFamily monospace() { return {"monospace"}; }
  static FontFamily named(std::string n) { return {std::move(n)}; }
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
  friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

// A font selection: a family and a size in points.
struct FontId {
  float size = 14.0f;
  FontFamily family = FontFamily::proportional();
  static FontId proportional(float size) { return {size, FontFamily::proportional()}; }
  static FontId monospace(float size) { return {size, FontFamily::monospace()}; }
  friend bool operator==(const FontId&, const FontId&) = default;
};

// The bytes of one font file. Compiled-in files are referenced; files read at run time are owned.
struct FontBlob {
  std::shared_ptr<const std::vector<unsigned char>> owned;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  // Only these characters are taken from the file (a symbol font merged for a few icons); empty:
  // the kit's usual ranges (Latin, Hebrew, punctuation and symbols).
  std::vector<char32_t> only;
  static FontBlob from_static(const unsigned char* data, std::size_t size) { return {nullptr, data, size, {}}; }
  static FontBlob from_bytes(std::vector<unsigned char> bytes);
  static FontBlob from_shared(std::shared_ptr<const std::vector<unsigned char>> bytes);
  FontBlob taking_only(std::vector<char32_t> chars) const {
    FontBlob b = *this;
    b.only = std::move(chars);
    return b;
  }
};

// The atlas holds 16-bit characters: a character of plane 1 (U+1F000..U+1FFFF, where the weather
// icons lie) is baked and drawn under a private-use stand-in (U+E000..U+EFFF); any other
// character above U+FFFF draws as the replacement sign.
char32_t atlas_char(char32_t c);

// The characters a font file is baked with unless it takes only some: pairs of first and last.
std::span<const unsigned short> baked_glyph_ranges();

// The most bytes one glyph's bitmap may take in the atlas builder (four bytes a pixel): a larger
// glyph would overrun the builder's buffer.
inline constexpr std::size_t ATLAS_GLYPH_BYTES = 256 * 1024;

// One file of a font being baked: its open face, the characters it is taken for (empty: the usual
// ranges) and its scale.
struct AtlasFile {
  FT_FaceRec_* face = nullptr;
  const std::vector<char32_t>* only = nullptr;
  float scale = 1.0f;
};

// The share of `rung_pixels` (times each file's scale) a font of these files is baked at: 1, or
// less where a glyph of one of them would not fit the builder at full size; the font is then drawn
// scaled up from there.
float atlas_safe_share(std::span<const AtlasFile> files, float rung_pixels);

// One installed font: one or more files merged in order (for example the subsets of one typeface),
// with the face index, scale and vertical offset they are read with.
struct FontData {
  std::vector<FontBlob> blobs;
  int index = 0;
  float scale = 1.0f;
  float y_offset = 0.0f;
};

struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  // Family name -> keys of `font_data`; for each character the first font that has it wins.
  std::map<std::string, std::vector<std::string>> families;

  // The toolkit's own set: "ubuntu" for the proportional family and "hack" (then "ubuntu") for
  // the monospace family.
  static FontDefinitions toolkit_default();
};

// A font resolved for laying out text at one size.
struct ResolvedFont {
  ImFont* font = nullptr;        // the baked rung drawing this size (null for the test font)
  float size = 0.0f;             // the requested size in points; also the row height
  float fixed_advance_em = 0.0f; // advance of every character / size, for the fixed-advance font
  float advance(char32_t c) const;
  float row_height() const { return size; }
};

using AtlasRungs = std::map<std::string, std::set<float>>;            // family -> rungs
using AtlasFonts = std::map<std::pair<std::string, float>, ImFont*>;  // (family, rung) -> font

struct AtlasDeleter {
  void operator()(ImFontAtlas* atlas) const;
};
using OwnedAtlas = std::unique_ptr<ImFontAtlas, AtlasDeleter>;

// Everything one bake reads, copied out of the book so that the bake can run beside the frames.
struct AtlasOrder {
  FontDefinitions defs;
  AtlasRungs rungs;
  float pixels_per_point = 1.0f;
  std::filesystem::path cache;             // the atlas cache file; empty: none
  std::optional<std::uint64_t> cache_key;  // when the book knows it already
  std::uint64_t serial = 0;                // the font set and density it was ordered for
};

// A finished bake in an atlas of its own, not drawn from yet.
struct BakedAtlas {
  OwnedAtlas atlas;
  AtlasFonts fonts;
  AtlasRungs rungs;
  FontDefinitions defs;                              // the files the atlas refers to
  std::vector<std::vector<unsigned short>> ranges;   // and the glyph ranges it was built with
  std::optional<std::uint64_t> cache_key;
  std::optional<std::string> cache_file;  // the cache file's bytes, when it was rasterised and not yet written
  bool rasterised = false;
  std::uint64_t serial = 0;
};

class FontBook {
 public:
  FontBook();
  ~FontBook();
  FontBook(FontBook&&);
  FontBook& operator=(FontBook&&);

  // Replaces the font set; it is baked by the next `rebuild`.
  void set_definitions(FontDefinitions defs);
  const FontDefinitions& definitions() const { return pending_; }

  // The font for a selection. An unknown family falls back to the proportional one. Notes the
  // selection's rung for the next rebuild when it is not baked yet.
  ResolvedFont resolve(const FontId& id) const;

  // True when the font set changed or a frame asked for a rung that is not baked.
  bool needs_rebuild() const;
  // True when text in `id` is measured with the glyphs it will be drawn with: the current font set
  // is baked at its rung. Before that, measures are stand-ins that must not be kept.
  bool measures_exactly(const FontId& id) const;
  // Bakes every family at the wanted rungs into `atlas` (cleared first), here and now. Between
  // frames only. Returns false when the atlas could not be built; the toolkit's own set is then
  // baked instead. The cache file is written at once unless `write_cache` is false.
  bool rebuild(ImFontAtlas& atlas, bool write_cache = true);

  // Baking beside the frames: the order for the fonts as wanted now (main thread); the bake, on
  // any thread, touching nothing of the book or of the toolkit's context (none when the atlas
  // could not be built); and, between frames, the baked atlas put in `slot` in place of the one
  // there (which goes), drawn from by the next frame. An order made before the font set or the
  // density changed is stale: `install` then drops it and returns false.
  AtlasOrder order_bake();
  static std::optional<BakedAtlas> bake_atlas(const AtlasOrder& order);
  bool install(BakedAtlas baked, ImFontAtlas*& slot);
  // Whether `install` would take it: ordered for the font set and density there are now.
  bool current(const BakedAtlas& baked) const { return baked.serial == serial_ && baked.atlas != nullptr; }
  // An order whose bake failed: the book keeps the atlas it has and asks for no bake again until
  // the fonts, the density or the sizes wanted change.
  void bake_failed(const AtlasOrder& order);
  // After `rebuild(atlas, false)`: the cache file's path and bytes, for the caller to write
  // elsewhere than on this thread; none when nothing is to be written.
  std::optional<std::pair<std::filesystem::path, std::string>> take_unwritten_cache();

  // Screen pixels per point: glyphs are rasterised at that density and measured in points, so text
  // stays crisp on dense screens. A change is baked by the next rebuild.
  void set_pixels_per_point(float ppp);
  float pixels_per_point() const { return pixels_per_point_; }

  // The smallest size text is laid out at: a smaller selection is resolved at this size, so that
  // whatever asks for less is measured, cut and drawn as it will be read. 0 = no floor.
  void set_text_floor(float points) { text_floor_ = std::isfinite(points) && points > 0 ? points : 0.0f; }
  float text_floor() const { return text_floor_; }
  // The smallest size text was laid out at since the last `forget_smallest_laid_out` (the context
  // forgets it as each frame starts); none when no text was.
  std::optional<float> smallest_laid_out() const { return smallest_; }
  void note_laid_out(float size) const {
    if (!smallest_ || size < *smallest_) smallest_ = size;
  }
  void forget_smallest_laid_out() { smallest_.reset(); }

  // Keeps the baked atlas in this file between runs (atlas_cache.h); empty: baked every time.
  void set_atlas_cache(std::filesystem::path path) { atlas_cache_ = std::move(path); }
  // The cache file as read before a bake asked for it (on another thread while the window
  // opened; null when it held nothing to read): the next bake takes this in place of reading the
  // file. True when it is the atlas of the fonts as they are now set, holding every rung wanted so
  // far, so that a bake now would only take it.
  bool take_read_atlas(std::unique_ptr<ReadAtlas> read);
  // How many atlases were baked by rasterising rather than read back from the cache file.
  std::uint64_t atlases_rasterised() const { return atlases_rasterised_; }

  // Laid-out text kept while its inputs stay the same (the job: text, formats, wrap width, row
  // limit, alignment; and the text floor and the baked fonts), so a frame whose texts did not
  // change lays nothing out again. What no frame asked for in the frame before goes (see
  // `begin_layout_frame`); a new atlas forgets all of it, unless it only adds sizes to the font set
  // drawn so far.
  std::shared_ptr<const Galley> kept_layout(std::uint64_t key) const;
  void keep_layout(std::uint64_t key, std::shared_ptr<const Galley> galley, std::optional<float> smallest) const;
  // Starts a frame's keeping: what the frame before used stays, the rest goes.
  void begin_layout_frame();
  // Off: every text is laid out afresh (for comparison).
  void set_keep_layouts(bool keep) { keep_layouts_ = keep; }
  bool keeps_layouts() const { return keep_layouts_; }
  // How many texts were laid out (not taken from the kept ones) since the book was made.
  std::uint64_t layouts_made() const { return layouts_made_; }
  void note_layout_made() const { ++layouts_made_; }

  // Test seam: every character `em` × size wide, no atlas needed.
  void use_fixed_advance(float em) { fixed_advance_em_ = em; }

  static std::span<const float> ladder();
  // The rung that draws `size`: the smallest rung at least as large (the largest for bigger sizes).
  static float rung_for(float size);
  // The rungs baked for one family, and for any.
  std::set<float> baked_rungs(const std::string& family) const;
  std::set<float> baked_rungs() const;
  // Counts the atlases baked: 0 while text has no real fonts, so a layout made then is no layout
  // to keep; a change says that measurements made before may differ now.
  std::uint64_t generation() const { return generation_; }

 private:
  bool bake(ImFontAtlas& atlas, const FontDefinitions& defs, bool write_cache);
  // The rungs a bake now takes: those baked, those wanted, and the toolkit's default size.
  AtlasRungs rungs_to_bake() const;
  void take_bake(BakedAtlas& baked);
  bool finish_bake(bool same_glyphs);
  // The atlas cache key of `defs` at this density (kept for the set in use).
  std::uint64_t cache_key(const FontDefinitions& defs);
  const std::string& family_of(const FontId& id) const;

  FontDefinitions pending_;
  FontDefinitions built_;  // kept alive while the atlas refers to its bytes
  bool dirty_ = true;
  AtlasRungs baked_;
  mutable AtlasRungs wanted_;
  std::uint64_t generation_ = 0;
  std::uint64_t layouts_epoch_ = 0;           // counts atlases whose glyphs may differ from the last
  std::optional<std::uint64_t> drawn_serial_;  // the font set and density of the atlas drawn from
  AtlasFonts fonts_;
  std::vector<std::vector<unsigned short>> ranges_;  // glyph ranges of the files that take only some characters
  float fixed_advance_em_ = 0.0f;
  float pixels_per_point_ = 1.0f;
  std::filesystem::path atlas_cache_;
  bool read_early_ = false;                 // the next bake takes `read_atlas_`, reading no file
  std::unique_ptr<ReadAtlas> read_atlas_;
  std::optional<std::uint64_t> pending_key_;  // cache_key(pending_), until pending_ or the density changes
  std::uint64_t atlases_rasterised_ = 0;
  std::uint64_t serial_ = 0;  // counts changes of the font set and of the density
  std::optional<std::pair<std::uint64_t, AtlasRungs>> failed_;  // the order whose bake failed
  std::optional<std::pair<std::filesystem::path, std::string>> unwritten_cache_;
  float text_floor_ = 0.0f;
  mutable std::optional<float> smallest_;

  struct KeptLayout {
    std::shared_ptr<const Galley> galley;
    std::optional<float> smallest;  // the smallest size it laid text out at
  };
  using KeptLayouts = std::unordered_map<std::uint64_t, KeptLayout>;
  mutable KeptLayouts layouts_now_;     // used in this frame
  mutable KeptLayouts layouts_before_;  // used in the frame before, not yet in this one
  mutable std::uint64_t layouts_generation_ = 0;
  mutable std::uint64_t layouts_made_ = 0;
  bool keep_layouts_ = true;
};

// The compiled-in font files.
struct EmbeddedFonts {
  static FontBlob ubuntu_regular();
  static FontBlob hack_regular();
  static FontBlob noto_hebrew_hebrew();
  static FontBlob noto_hebrew_latin();
  static FontBlob david_libre_hebrew();
  static FontBlob david_libre_latin();
  static FontBlob david_libre_bold_hebrew();
  static FontBlob david_libre_bold_latin();
  // Noto Emoji (monochrome): the subset that holds the weather icons.
  static FontBlob noto_emoji_symbols();
};

}  // namespace halvoro::ui::kit
