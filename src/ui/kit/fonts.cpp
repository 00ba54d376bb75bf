#include "src/ui/kit/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include "src/ui/kit/atlas_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

extern "C" {
#define HALVORO_FONT(name) extern const unsigned char halvoro_font_##name[]; extern const unsigned long long halvoro_font_##name##_size;
HALVORO_FONT(ubuntu_latin_400)
HALVORO_FONT(hack_regular)
HALVORO_FONT(noto_hebrew_hebrew_400)
HALVORO_FONT(noto_hebrew_latin_400)
HALVORO_FONT(david_libre_hebrew_400)
HALVORO_FONT(david_libre_latin_400)
HALVORO_FONT(david_libre_hebrew_700)
HALVORO_FONT(david_libre_latin_700)
HALVORO_FONT(noto_emoji_7_400)
#undef HALVORO_FONT
}

namespace halvoro::ui::kit {

namespace {

// Steps of at most about 12 %, so a size is never drawn more than that below its rung.
constexpr float LADDER[] = {6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,  18,  20,  22,  24,  27,  30,
                            34, 38, 42, 47, 52, 58, 64, 72, 80, 90, 100, 112, 124, 136, 150, 166};
constexpr float DEFAULT_RUNG = 14;

const std::string& proportional_name() {
  static const std::string name = FontFamily::proportional().name;
  return name;
}

// Latin with its supplements and extension A, Hebrew, general punctuation, currency and letter-like
// symbols, arrows, the minus sign, geometric shapes, Hebrew presentation forms, the replacement sign.
constexpr ImWchar GLYPH_RANGES[] = {0x0020, 0x017F, 0x0590, 0x05FF, 0x2000, 0x206F, 0x20A0, 0x20CF,
                                    0x2100, 0x215F, 0x2190, 0x21FF, 0x2212, 0x2212, 0x25A0, 0x25FF,
                                    0xFB1D, 0xFB4F, 0xFFFD, 0xFFFD, 0};

}  // namespace

FontBlob FontBlob::from_bytes(std::vector<unsigned char> bytes) {
  auto owned = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  return {owned, owned->data(), owned->size(), {}};
}

FontBlob FontBlob::from_shared(std::shared_ptr<const std::vector<unsigned char>> bytes) {
  const unsigned char* data = bytes->data();
  const std::size_t size = bytes->size();
  return {std::move(bytes), data, size, {}};
}

std::span<const unsigned short> baked_glyph_ranges() {
  static_assert(sizeof(ImWchar) == sizeof(unsigned short));
  return {reinterpret_cast<const unsigned short*>(GLYPH_RANGES), std::size(GLYPH_RANGES) - 1};
}

char32_t atlas_char(char32_t c) {
  if (c <= 0xFFFF) return c;
  if (c >= 0x1F000 && c <= 0x1FFFF) return 0xE000 + (c - 0x1F000);
  return 0xFFFD;
}

float ResolvedFont::advance(char32_t c) const {
  if (font == nullptr) return fixed_advance_em * size;
  return font->GetCharAdvance(static_cast<ImWchar>(atlas_char(c))) * size / font->FontSize;
}

namespace {

// A plane-1 character of a file, rasterised by FreeType for a custom glyph of the atlas (which
// cannot hold it under its own code point).
struct PlaneOneGlyph {
  int rect = -1;
  int width = 0, height = 0;
  std::vector<unsigned char> alpha;
};

// Rasterises `c` of the file at `pixels`; nothing when the file lacks it.
std::optional<PlaneOneGlyph> rasterise(FT_Face face, char32_t c, float pixels, ImFontAtlas& atlas, ImFont* font) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(std::max(pixels, 1.0f)))) != 0) return std::nullopt;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return std::nullopt;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bm = face->glyph->bitmap;
  PlaneOneGlyph g;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.alpha.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      g.alpha[static_cast<std::size_t>(y * g.width + x)] = bm.buffer[y * bm.pitch + x];
    }
  }
  const float ascent = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  const float advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
  g.rect = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(atlas_char(c)), std::max(g.width, 1),
                                        std::max(g.height, 1), advance,
                                        ImVec2(static_cast<float>(face->glyph->bitmap_left),
                                               ascent - static_cast<float>(face->glyph->bitmap_top)));
  return g;
}


// The full stop of a font as the atlas builder rasterises it: at the file's pixel height (the
// builder truncates it), its outline hinted as the builder hints it, moved `dx` 64ths of a pixel
// across.
struct DotBitmap {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<unsigned char> alpha;
  int peak() const { return alpha.empty() ? 0 : *std::max_element(alpha.begin(), alpha.end()); }
};

std::optional<DotBitmap> render_dot(FT_Face face, int pixels, FT_Pos dx) {
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = static_cast<FT_Long>(pixels) * 64;
  const FT_UInt index = FT_Get_Char_Index(face, '.');
  if (index == 0 || FT_Request_Size(face, &request) != 0) return std::nullopt;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return std::nullopt;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
  FT_Outline_Translate(&face->glyph->outline, dx, 0);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bm = face->glyph->bitmap;
  DotBitmap d{face->glyph->bitmap_left, face->glyph->bitmap_top, static_cast<int>(bm.width), static_cast<int>(bm.rows), {}};
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) d.alpha.push_back(bm.buffer[y * bm.pitch + x]);
  return d;
}

// A full stop about a pixel across falls, where the outline puts it, half in one column and half in
// the next, at well under half the letters' contrast: moved less than half a pixel it lies in one
// column and reads as a dot. Rewritten in its own place of the atlas (its advance stays), and only
// when the builder's bitmap is the one rendered here.
void gather_small_dot(ImFontAtlas& atlas, ImFont& font, FT_Face face, int pixels) {
  ImFontGlyph* g = const_cast<ImFontGlyph*>(font.FindGlyphNoFallback('.'));
  if (g == nullptr || !g->Visible || atlas.TexPixelsAlpha8 == nullptr) return;
  const int tw = atlas.TexWidth, th = atlas.TexHeight;
  const int u0 = static_cast<int>(std::lround(g->U0 * tw)), v0 = static_cast<int>(std::lround(g->V0 * th));
  const int w = static_cast<int>(std::lround(g->U1 * tw)) - u0, h = static_cast<int>(std::lround(g->V1 * th)) - v0;
  const auto as_built = render_dot(face, pixels, 0);
  if (!as_built || as_built->width != w || as_built->height != h || w > 2) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (atlas.TexPixelsAlpha8[(v0 + y) * tw + u0 + x] != as_built->alpha[static_cast<std::size_t>(y * w + x)]) return;
  std::optional<DotBitmap> best;
  FT_Pos best_dx = 0;
  for (FT_Pos dx = -31; dx <= 31; ++dx) {
    auto d = render_dot(face, pixels, dx);
    if (!d || d->width > w || d->height > h) continue;
    if (!best || d->peak() > best->peak() || (d->peak() == best->peak() && std::abs(dx) < std::abs(best_dx))) {
      best = std::move(d);
      best_dx = dx;
    }
  }
  if (!best || best->peak() <= as_built->peak()) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char a = x < best->width && y < best->height ? best->alpha[static_cast<std::size_t>(y * best->width + x)] : 0;
      const std::size_t at = static_cast<std::size_t>(v0 + y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(u0 + x);
      atlas.TexPixelsAlpha8[at] = a;
      if (atlas.TexPixelsRGBA32 != nullptr) atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, a);
    }
  g->X0 += static_cast<float>(best->left - as_built->left);
  g->Y0 += static_cast<float>(as_built->top - best->top);
  g->X1 = g->X0 + static_cast<float>(best->width);
  g->Y1 = g->Y0 + static_cast<float>(best->height);
  g->U1 = static_cast<float>(u0 + best->width) / static_cast<float>(tw);
  g->V1 = static_cast<float>(v0 + best->height) / static_cast<float>(th);
}

// The toolkit's FreeType builder copies each glyph's bitmap, four bytes a pixel, into buffers of
// this many bytes without looking whether one glyph fits: a larger glyph overruns the heap.
static_assert(ATLAS_GLYPH_BYTES == 256 * 1024);

// The largest bitmap, in the builder's bytes, of the glyphs it takes from `face` (the characters of
// `only`, else the usual ranges) at `pixels`, sized and rendered as the builder does. A bound from
// the face's box answers first when that already fits, so small sizes cost no rendering.
std::size_t largest_glyph_bytes(FT_Face face, const std::vector<char32_t>& only, int pixels) {
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = static_cast<FT_Long>(pixels) * 64;
  if (FT_Request_Size(face, &request) != 0) return 0;
  const auto span = [](FT_Pos lo, FT_Pos hi, FT_Fixed scale) {
    return static_cast<std::size_t>((FT_MulFix(hi - lo, scale) + 63) / 64 + 4);  // + hinting and edge pixels
  };
  const std::size_t bound = span(face->bbox.xMin, face->bbox.xMax, face->size->metrics.x_scale) *
                            span(face->bbox.yMin, face->bbox.yMax, face->size->metrics.y_scale) * 4;
  if (bound <= ATLAS_GLYPH_BYTES) return bound;
  std::size_t largest = 0;
  const auto measure = [&](char32_t c) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    largest = std::max(largest, std::size_t{face->glyph->bitmap.width} * face->glyph->bitmap.rows * 4);
  };
  if (!only.empty()) {
    for (char32_t c : only)
      if (c <= 0xFFFF) measure(c);  // the others are rasterised by hand, outside the builder
    return largest;
  }
  for (std::size_t i = 0; GLYPH_RANGES[i] != 0; i += 2)
    for (char32_t c = GLYPH_RANGES[i]; c <= GLYPH_RANGES[i + 1]; ++c) measure(c);
  return largest;
}

}  // namespace

float atlas_safe_share(std::span<const AtlasFile> files, float rung_pixels) {
  float share = 1.0f;
  // Each round lowers the share until every file's largest glyph fits at its own size; sizes only
  // fall, so the rounds end.
  for (int round = 0; round < 64; ++round) {
    float next = share;
    for (const AtlasFile& file : files) {
      if (file.face == nullptr || file.only == nullptr) continue;
      const float want = rung_pixels * file.scale;
      const int pixels = static_cast<int>(want * share);  // the builder truncates the size
      if (pixels <= 1) continue;
      const std::size_t bytes = largest_glyph_bytes(file.face, *file.only, pixels);
      if (bytes <= ATLAS_GLYPH_BYTES) continue;
      const auto fit = static_cast<int>(std::floor(pixels * std::sqrt(static_cast<double>(ATLAS_GLYPH_BYTES) / bytes)));
      next = std::min(next, (static_cast<float>(std::clamp(fit, 1, pixels - 1)) + 0.5f) / want);
    }
    if (next == share) return share;
    share = next;
  }
  return share;
}

FontDefinitions FontDefinitions::toolkit_default() {
  FontDefinitions d;
  d.font_data["ubuntu"] = FontData{{EmbeddedFonts::ubuntu_regular()}};
  d.font_data["hack"] = FontData{{EmbeddedFonts::hack_regular()}};
  d.families["proportional"] = {"ubuntu"};
  d.families["monospace"] = {"hack", "ubuntu"};
  return d;
}


FontBook::FontBook() : pending_(FontDefinitions::toolkit_default()) { wanted_[proportional_name()].insert(DEFAULT_RUNG); }

FontBook::~FontBook() = default;
FontBook::FontBook(FontBook&&) = default;
FontBook& FontBook::operator=(FontBook&&) = default;

bool FontBook::take_read_atlas(std::unique_ptr<ReadAtlas> read) {
  read_early_ = true;
  read_atlas_ = std::move(read);
  return read_atlas_ && !atlas_cache_.empty() && read_atlas_->serves(cache_key(pending_), wanted_);
}

std::uint64_t FontBook::cache_key(const FontDefinitions& defs) {
  // The key hashes every font file's bytes: the set in use keeps its key until it changes.
  if (&defs != &pending_) return atlas_cache_key(defs, pixels_per_point_);
  if (!pending_key_) pending_key_ = atlas_cache_key(pending_, pixels_per_point_);
  return *pending_key_;
}

const std::string& FontBook::family_of(const FontId& id) const {
  return pending_.families.contains(id.family.name) ? id.family.name : proportional_name();
}

std::set<float> FontBook::baked_rungs(const std::string& family) const {
  auto it = baked_.find(family);
  return it != baked_.end() ? it->second : std::set<float>{};
}

std::set<float> FontBook::baked_rungs() const {
  std::set<float> all;
  for (const auto& [family, rungs] : baked_) all.insert(rungs.begin(), rungs.end());
  return all;
}

void FontBook::set_pixels_per_point(float ppp) {
  if (!std::isfinite(ppp) || ppp <= 0) ppp = 1.0f;
  if (ppp != pixels_per_point_) {
    dirty_ = true;
    pending_key_.reset();
    ++serial_;
  }
  pixels_per_point_ = ppp;
}

namespace {
// The same files (by their bytes' place in memory), read the same way, in the same families: a
// bake of one is a bake of the other.
bool same_fonts(const FontDefinitions& a, const FontDefinitions& b) {
  const auto same_blob = [](const FontBlob& x, const FontBlob& y) {
    return x.data == y.data && x.size == y.size && x.only == y.only;
  };
  const auto same_data = [&](const auto& x, const auto& y) {
    return x.first == y.first && x.second.index == y.second.index && x.second.scale == y.second.scale &&
           x.second.y_offset == y.second.y_offset &&
           std::equal(x.second.blobs.begin(), x.second.blobs.end(), y.second.blobs.begin(), y.second.blobs.end(), same_blob);
  };
  return a.families == b.families &&
         std::equal(a.font_data.begin(), a.font_data.end(), b.font_data.begin(), b.font_data.end(), same_data);
}
}  // namespace

void FontBook::set_definitions(FontDefinitions defs) {
  // An apply that leaves the fonts as they are bakes nothing, and the texts laid out stay.
  if (same_fonts(defs, pending_)) return;
  pending_ = std::move(defs);
  pending_key_.reset();
  dirty_ = true;
  ++serial_;
}

std::span<const float> FontBook::ladder() { return LADDER; }

float FontBook::rung_for(float size) {
  for (float r : LADDER)
    if (r >= size) return r;
  return LADDER[std::size(LADDER) - 1];
}

ResolvedFont FontBook::resolve(const FontId& id) const {
  const float size = std::max(std::isfinite(id.size) && id.size > 0 ? id.size : 1.0f, text_floor_);
  ResolvedFont out;
  out.size = size;
  out.fixed_advance_em = fixed_advance_em_;
  if (fixed_advance_em_ > 0) return out;
  const float rung = rung_for(size);
  const std::string& family = family_of(id);
  auto baked = baked_.find(family);
  if (baked == baked_.end() || !baked->second.contains(rung)) wanted_[family].insert(rung);
  if (fonts_.empty()) return out;
  // The wanted rung, else the nearest baked one above it, else the largest below; from the
  // proportional family while this one has none baked yet.
  for (const std::string* name : {&family, &proportional_name()}) {
    auto rungs = baked_.find(*name);
    if (rungs == baked_.end() || rungs->second.empty()) continue;
    auto it = rungs->second.lower_bound(rung);
    const float use = it != rungs->second.end() ? *it : *rungs->second.rbegin();
    auto f = fonts_.find({*name, use});
    if (f != fonts_.end()) {
      out.font = f->second;
      return out;
    }
  }
  out.font = fonts_.begin()->second;
  return out;
}

bool FontBook::measures_exactly(const FontId& id) const {
  if (fixed_advance_em_ > 0) return true;
  const float size = std::max(std::isfinite(id.size) && id.size > 0 ? id.size : 1.0f, text_floor_);
  if (dirty_) return false;
  const auto family = baked_.find(family_of(id));
  return family != baked_.end() && family->second.contains(rung_for(size));
}

bool FontBook::needs_rebuild() const {
  bool needed = dirty_;
  for (const auto& [family, rungs] : wanted_) {
    auto baked = baked_.find(family);
    for (float r : rungs)
      if (baked == baked_.end() || !baked->second.contains(r)) needed = true;
  }
  // A bake that failed is not asked for again until something it would bake changes.
  return needed && !(failed_ && failed_->first == serial_ && failed_->second == rungs_to_bake());
}

namespace {

// What a bake made of an atlas.
struct BakeOutput {
  AtlasFonts fonts;
  AtlasRungs rungs;
  std::vector<std::vector<unsigned short>> ranges;  // glyph ranges of the files that take only some characters
  std::optional<std::string> cache_file;            // the cache file's bytes, when rasterised with a cache
  bool rasterised = false;
};

// Bakes `defs` at `rungs` into `atlas` (cleared first): read back from the cache (the file read
// early when given, else the file) when it holds them, else rasterised. Touches no toolkit
// context, so any thread may run it on an atlas of its own.
std::optional<BakeOutput> bake_into(ImFontAtlas& atlas, const FontDefinitions& defs, const AtlasRungs& rungs,
                                    float pixels_per_point, const std::filesystem::path& cache,
                                    std::optional<std::uint64_t> cache_key, std::unique_ptr<ReadAtlas>* early) {
  atlas.Clear();
  BakeOutput out;
  if (!cache.empty() && cache_key) {
    // The file read as the program started is not read again for the bake that takes it.
    auto cached = early != nullptr ? adopt_atlas_cache(std::move(*early), *cache_key, rungs, atlas)
                                   : load_atlas_cache(cache, *cache_key, rungs, atlas);
    if (cached) {
      out.fonts = std::move(cached->fonts);
      out.rungs = std::move(cached->rungs);
      return out;
    }
  }
  out.rasterised = true;
  // FreeType faces of the files whose plane-1 characters are baked by hand, open for this bake.
  FT_Library ft = nullptr;
  std::map<const unsigned char*, FT_Face> faces;
  const auto face_of = [&](const FontBlob& blob) -> FT_Face {
    if (auto it = faces.find(blob.data); it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (ft == nullptr && FT_Init_FreeType(&ft) != 0) ft = nullptr;
    if (ft != nullptr && FT_New_Memory_Face(ft, blob.data, static_cast<FT_Long>(blob.size), 0, &face) != 0) face = nullptr;
    faces[blob.data] = face;
    return face;
  };
  struct Faces {
    std::map<const unsigned char*, FT_Face>& faces;
    FT_Library& ft;
    ~Faces() {
      for (auto& [data, face] : faces)
        if (face != nullptr) FT_Done_Face(face);
      if (ft != nullptr) FT_Done_FreeType(ft);
    }
  } close_faces{faces, ft};
  std::vector<PlaneOneGlyph> plane_one;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = 0;
  std::map<std::pair<std::string, float>, float> shares;  // baked share of each font's full pixel size
  std::map<std::pair<std::string, float>, std::pair<FT_Face, int>> dots;  // the file and pixels of each font's full stop
  for (const auto& [family, keys] : defs.families) {
    const auto family_rungs = rungs.find(family);
    if (family_rungs == rungs.end()) continue;
    for (float rung : family_rungs->second) {
      ImFont* font = nullptr;
      std::vector<AtlasFile> files;
      for (const std::string& key : keys)
        if (auto data = defs.font_data.find(key); data != defs.font_data.end())
          for (const FontBlob& blob : data->second.blobs) files.push_back({face_of(blob), &blob.only, data->second.scale});
      const float share = atlas_safe_share(files, rung * pixels_per_point);
      for (const std::string& key : keys) {
        auto data = defs.font_data.find(key);
        if (data == defs.font_data.end()) continue;
        for (const FontBlob& blob : data->second.blobs) {
          const ImWchar* ranges = GLYPH_RANGES;
          if (!blob.only.empty()) {
            std::vector<ImWchar> own;
            for (char32_t c : blob.only) {
              if (c > 0xFFFF) continue;
              own.push_back(static_cast<ImWchar>(c));
              own.push_back(static_cast<ImWchar>(c));
            }
            if (own.empty()) own = {0xFFFD, 0xFFFD};
            own.push_back(0);
            out.ranges.push_back(std::move(own));
            ranges = out.ranges.back().data();
          }
          ImFontConfig cfg;
          cfg.FontData = const_cast<unsigned char*>(blob.data);
          cfg.FontDataSize = static_cast<int>(blob.size);
          cfg.FontDataOwnedByAtlas = false;
          cfg.FontNo = data->second.index;
          cfg.SizePixels = rung * data->second.scale * pixels_per_point * share;
          cfg.GlyphOffset = ImVec2(0, data->second.y_offset);
          cfg.GlyphRanges = ranges;
          cfg.MergeMode = font != nullptr;
          cfg.OversampleH = 1;
          cfg.OversampleV = 1;
          std::snprintf(cfg.Name, sizeof(cfg.Name), "%s/%s %g", family.c_str(), key.c_str(), rung);
          ImFont* added = atlas.AddFont(&cfg);
          if (font == nullptr) font = added;
          // The first file that has it gives the merged font its full stop.
          if (FT_Face face = face_of(blob); blob.only.empty() && face != nullptr && !dots.contains({family, rung}) &&
                                            FT_Get_Char_Index(face, '.') != 0)
            dots[{family, rung}] = {face, static_cast<int>(cfg.SizePixels)};
          for (char32_t c : blob.only) {
            if (c <= 0xFFFF || atlas_char(c) == 0xFFFD || face_of(blob) == nullptr) continue;
            if (auto g = rasterise(face_of(blob), c, cfg.SizePixels, atlas, font)) plane_one.push_back(std::move(*g));
          }
        }
      }
      if (font != nullptr) {
        out.fonts[{family, rung}] = font;
        shares[{family, rung}] = share;
      }
    }
  }
  if (out.fonts.empty() || !atlas.Build()) {
    atlas.Clear();
    return std::nullopt;
  }
  // The hand-baked glyphs into their places of the atlas (the FreeType builder leaves it in 8-bit
  // alpha; a 32-bit copy is made from it only when the renderer asks).
  for (const PlaneOneGlyph& g : plane_one) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(g.rect);
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const unsigned char a = g.alpha[static_cast<std::size_t>(y * g.width + x)];
        const std::size_t at = static_cast<std::size_t>(r->Y + y) * static_cast<std::size_t>(atlas.TexWidth) + r->X + x;
        if (atlas.TexPixelsAlpha8 != nullptr) atlas.TexPixelsAlpha8[at] = a;
        if (atlas.TexPixelsRGBA32 != nullptr) atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, a);
      }
    }
  }
  for (auto& [key, font] : out.fonts)
    if (auto dot = dots.find(key); dot != dots.end()) gather_small_dot(atlas, *font, dot->second.first, dot->second.second);
  // Glyphs were rasterised in pixels; the kit measures in points. A merged font takes its line
  // metrics from its first file; the row height is the rung itself.
  for (auto& [key, font] : out.fonts) {
    if (const float density = pixels_per_point * shares[key]; density != 1.0f) {
      const float k = 1.0f / density;
      for (ImFontGlyph& g : font->Glyphs) {
        g.X0 *= k;
        g.Y0 *= k;
        g.X1 *= k;
        g.Y1 *= k;
        g.AdvanceX *= k;
      }
      font->Ascent *= k;
      font->Descent *= k;
      font->BuildLookupTable();
    }
    font->FontSize = key.second;
  }
  out.rungs = rungs;
  if (!cache.empty() && cache_key) out.cache_file = encode_atlas_cache(*cache_key, out.rungs, out.fonts, atlas);
  return out;
}

}  // namespace

void AtlasDeleter::operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }

AtlasRungs FontBook::rungs_to_bake() const {
  AtlasRungs rungs = baked_;
  for (const auto& [family, wanted] : wanted_) rungs[family].insert(wanted.begin(), wanted.end());
  rungs[proportional_name()].insert(DEFAULT_RUNG);
  return rungs;
}

bool FontBook::bake(ImFontAtlas& atlas, const FontDefinitions& defs, bool write_cache) {
  fonts_.clear();
  ranges_.clear();
  const AtlasRungs rungs = rungs_to_bake();
  std::optional<std::uint64_t> key;
  if (!atlas_cache_.empty()) key = cache_key(defs);
  std::unique_ptr<ReadAtlas> early;
  const bool take_early = std::exchange(read_early_, false);
  if (take_early) early = std::move(read_atlas_);
  auto out = bake_into(atlas, defs, rungs, pixels_per_point_, atlas_cache_, key, take_early ? &early : nullptr);
  if (!out) return false;
  if (out->rasterised) ++atlases_rasterised_;
  fonts_ = std::move(out->fonts);
  baked_ = std::move(out->rungs);
  ranges_ = std::move(out->ranges);
  if (out->cache_file) {
    if (write_cache) write_atlas_cache(atlas_cache_, *out->cache_file);
    else unwritten_cache_ = {atlas_cache_, std::move(*out->cache_file)};
  }
  return finish_bake(false);
}

bool FontBook::finish_bake(bool same_glyphs) {
  ++generation_;
  if (!same_glyphs) ++layouts_epoch_;
  failed_.reset();
  auto def = fonts_.find({proportional_name(), DEFAULT_RUNG});
  if (ImGui::GetCurrentContext() != nullptr)
    ImGui::GetIO().FontDefault = def != fonts_.end() ? def->second : fonts_.begin()->second;
  return true;
}

bool FontBook::rebuild(ImFontAtlas& atlas, bool write_cache) {
  dirty_ = false;
  drawn_serial_ = serial_;
  if (bake(atlas, pending_, write_cache)) {
    built_ = pending_;
    return true;
  }
  drawn_serial_.reset();  // the toolkit's own set, not the one ordered
  const FontDefinitions fallback = FontDefinitions::toolkit_default();
  built_ = fallback;
  bake(atlas, built_, write_cache);
  return false;
}

std::optional<std::pair<std::filesystem::path, std::string>> FontBook::take_unwritten_cache() {
  return std::exchange(unwritten_cache_, std::nullopt);
}

AtlasOrder FontBook::order_bake() {
  AtlasOrder order;
  order.defs = pending_;
  order.rungs = rungs_to_bake();
  order.pixels_per_point = pixels_per_point_;
  order.cache = atlas_cache_;
  if (!atlas_cache_.empty()) order.cache_key = pending_key_;
  order.serial = serial_;
  return order;
}

std::optional<BakedAtlas> FontBook::bake_atlas(const AtlasOrder& order) {
  BakedAtlas baked;
  baked.atlas.reset(IM_NEW(ImFontAtlas)());
  baked.cache_key = order.cache_key;
  // The key hashes every font file's bytes: worked out here rather than on the frame's thread.
  if (!order.cache.empty() && !baked.cache_key) baked.cache_key = atlas_cache_key(order.defs, order.pixels_per_point);
  auto out = bake_into(*baked.atlas, order.defs, order.rungs, order.pixels_per_point, order.cache, baked.cache_key, nullptr);
  if (!out) return std::nullopt;
  baked.fonts = std::move(out->fonts);
  baked.rungs = std::move(out->rungs);
  baked.ranges = std::move(out->ranges);
  baked.cache_file = std::move(out->cache_file);
  baked.rasterised = out->rasterised;
  baked.defs = order.defs;
  baked.serial = order.serial;
  return baked;
}

bool FontBook::install(BakedAtlas baked, ImFontAtlas*& slot) {
  if (!current(baked)) return false;
  // Only rungs added to the set and density drawn so far: every rung baked before has the same
  // glyphs in the new atlas, so the texts laid out with them stay as they are (those laid out with
  // a stand-in were never kept).
  const bool same_glyphs = drawn_serial_ == baked.serial;
  drawn_serial_ = baked.serial;
  OwnedAtlas previous(std::exchange(slot, baked.atlas.release()));
  fonts_ = std::move(baked.fonts);
  baked_ = std::move(baked.rungs);
  ranges_ = std::move(baked.ranges);
  previous.reset();
  built_ = std::move(baked.defs);  // after the atlas that referred to the earlier files went
  if (baked.cache_key) pending_key_ = baked.cache_key;
  if (baked.rasterised) ++atlases_rasterised_;
  dirty_ = false;
  read_early_ = false;
  read_atlas_.reset();
  return finish_bake(same_glyphs);
}

void FontBook::bake_failed(const AtlasOrder& order) {
  if (order.serial == serial_) failed_ = {order.serial, order.rungs};
}

namespace {
// Enough for every text of a board and its settings windows; past it the memory starts again.
constexpr std::size_t MAX_KEPT_LAYOUTS = 8192;
}  // namespace

std::shared_ptr<const Galley> FontBook::kept_layout(std::uint64_t key) const {
  if (!keep_layouts_) return nullptr;
  if (layouts_generation_ != layouts_epoch_) {
    layouts_now_.clear();
    layouts_before_.clear();
    layouts_generation_ = layouts_epoch_;
  }
  auto it = layouts_now_.find(key);
  if (it == layouts_now_.end()) {
    auto before = layouts_before_.find(key);
    if (before == layouts_before_.end()) return nullptr;
    it = layouts_now_.insert_or_assign(key, std::move(before->second)).first;
    layouts_before_.erase(before);
  }
  if (it->second.smallest) note_laid_out(*it->second.smallest);
  return it->second.galley;
}

void FontBook::keep_layout(std::uint64_t key, std::shared_ptr<const Galley> galley, std::optional<float> smallest) const {
  // Nothing is kept while text has no real fonts (the test font aside): those layouts are stand-ins.
  if (!keep_layouts_ || (generation_ == 0 && fixed_advance_em_ == 0) || layouts_generation_ != layouts_epoch_) return;
  if (layouts_now_.size() >= MAX_KEPT_LAYOUTS) layouts_now_.clear();
  layouts_now_.insert_or_assign(key, KeptLayout{std::move(galley), smallest});
}

void FontBook::begin_layout_frame() {
  layouts_before_ = std::move(layouts_now_);
  layouts_now_.clear();
}

#define HALVORO_BLOB(fn, name) \
  FontBlob EmbeddedFonts::fn() { return FontBlob::from_static(halvoro_font_##name, halvoro_font_##name##_size); }
HALVORO_BLOB(ubuntu_regular, ubuntu_latin_400)
HALVORO_BLOB(hack_regular, hack_regular)
HALVORO_BLOB(noto_hebrew_hebrew, noto_hebrew_hebrew_400)
HALVORO_BLOB(noto_hebrew_latin, noto_hebrew_latin_400)
HALVORO_BLOB(david_libre_hebrew, david_libre_hebrew_400)
HALVORO_BLOB(david_libre_latin, david_libre_latin_400)
HALVORO_BLOB(david_libre_bold_hebrew, david_libre_hebrew_700)
HALVORO_BLOB(david_libre_bold_latin, david_libre_latin_700)
HALVORO_BLOB(noto_emoji_symbols, noto_emoji_7_400)
#undef HALVORO_BLOB

}  // namespace halvoro::ui::kit
