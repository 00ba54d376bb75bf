/*
 * Turns a built font atlas into one block of bytes and back again. A save encodes, then writes:
 * the payload is laid out first because the header carries its length and checksum. A load reads,
 * then adopts: reading checks the header, the checksum and the font records before it makes fonts,
 * which a ReadAtlas owns, and adopting hands them to the caller's atlas if key and rungs match.
 * Writing and reading share no table of fields, so the order of puts and gets must be kept equal
 * by hand, and FORMAT raised when it changes.
 */
#include "src/ui/kit/atlas_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/siphash.h"

namespace halvoro::ui::kit {

namespace {

constexpr std::string_view MAGIC = "HVATLAS1";
constexpr std::uint32_t FORMAT = 2;  // 2: small full stops gathered into one column
// Larger than any atlas the GPU takes; a side past it is damage.
constexpr std::uint32_t MAX_SIDE = 32768;
constexpr std::size_t MAX_FILE_BYTES = std::size_t{512} << 20;

// Glyphs go to the file and come back as raw bytes, which is defined only for a trivially copyable
// type.
static_assert(std::is_trivially_copyable_v<ImFontGlyph>);
static_assert(std::is_trivially_copyable_v<ImFontAtlasCustomRect>);

// Appends values as their bytes in memory, with no tags or padding between them, so the reader
// must ask for the same types in the same order.
class Writer {
 public:
  template <typename T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof(T));
  }
  void bytes(const void* data, std::size_t size) { out.append(static_cast<const char*>(data), size); }
  // A 32-bit length, then the characters without a terminator: a name of 5 letters takes 9 bytes.
  void str(std::string_view s) {
    put(static_cast<std::uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  std::string out;
};

// Walks a view from front to back. `at_` never passes the end, so the subtraction in each check
// cannot wrap, and a huge size from a damaged file is refused where a sum might overflow. A failed
// `get` or `take` consumes nothing.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  template <typename T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (data_.size() - at_ < sizeof(T)) return false;
    // Copied rather than cast, because a value may start at any offset, for instance after a name
    // of 3 letters.
    std::memcpy(&v, data_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  // The result is a view into the reader's data, not a copy, and is valid only as long as the
  // buffer behind it.
  std::optional<std::string_view> take(std::size_t size) {
    if (data_.size() - at_ < size) return std::nullopt;
    auto s = data_.substr(at_, size);
    at_ += size;
    return s;
  }
  // On failure `s` is unchanged, but the length may already be consumed, so the caller must give
  // up on the data.
  bool str(std::string& s) {
    std::uint32_t n = 0;
    if (!get(n)) return false;
    auto bytes = take(n);
    if (!bytes) return false;
    s.assign(*bytes);
    return true;
  }
  std::size_t left() const { return data_.size() - at_; }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

void hash_float(SipHasher13& h, float v) { h.write_u32(std::bit_cast<std::uint32_t>(v)); }

std::uint64_t checksum(std::string_view payload) { return siphash13(payload.data(), payload.size()); }

}  // namespace

// Each list's length is hashed before its items, so moving an item from the end of one list to the
// start of the next changes the key. Any new setting that alters the baked glyphs must be added
// here, or an old file would still match.
std::uint64_t atlas_cache_key(const FontDefinitions& defs, float pixels_per_point) {
  SipHasher13 h;
  h.write_str(MAGIC);
  h.write_u32(FORMAT);
  h.write_u32(IMGUI_VERSION_NUM);
  h.write_u32(FREETYPE_MAJOR * 10000 + FREETYPE_MINOR * 100 + FREETYPE_PATCH);
  // Glyphs are stored as raw structs, so a build whose struct has another size must not accept the
  // file.
  h.write_u64(sizeof(ImFontGlyph));
  hash_float(h, pixels_per_point);
  h.write_u64(defs.font_data.size());
  for (const auto& [key, data] : defs.font_data) {
    h.write_str(key);
    h.write_u32(static_cast<std::uint32_t>(data.index));
    hash_float(h, data.scale);
    hash_float(h, data.y_offset);
    h.write_u64(data.blobs.size());
    for (const FontBlob& blob : data.blobs) {
      h.write_u64(blob.size);
      // The contents are hashed, not just the size, so a font file replaced by one of equal length
      // still changes the key. A blob without data counts as 0.
      h.write_u64(blob.data != nullptr ? siphash13(blob.data, blob.size) : 0);
      h.write_u64(blob.only.size());
      for (char32_t c : blob.only) h.write_u32(static_cast<std::uint32_t>(c));
    }
  }
  h.write_u64(defs.families.size());
  for (const auto& [family, keys] : defs.families) {
    h.write_str(family);
    h.write_u64(keys.size());
    for (const std::string& key : keys) h.write_str(key);
  }
  return h.finish();
}

std::optional<std::string> encode_atlas_cache(std::uint64_t key, const AtlasRungs& rungs, const AtlasFonts& fonts,
                                              const ImFontAtlas& atlas) {
  if (atlas.TexPixelsAlpha8 == nullptr || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return std::nullopt;
  Writer w;
  w.put(static_cast<std::uint32_t>(atlas.TexWidth));
  w.put(static_cast<std::uint32_t>(atlas.TexHeight));
  w.put(atlas.Flags);
  w.put(atlas.TexGlyphPadding);
  // These three are read back as one block of UV_BYTES and split again in `adopt_atlas_cache`, so
  // they must stay together and in this order.
  w.put(atlas.TexUvScale);
  w.put(atlas.TexUvWhitePixel);
  w.bytes(atlas.TexUvLines, sizeof(atlas.TexUvLines));
  w.put(static_cast<std::uint32_t>(rungs.size()));
  for (const auto& [family, set] : rungs) {
    w.str(family);
    w.put(static_cast<std::uint32_t>(set.size()));
    for (float r : set) w.put(r);
  }
  w.put(static_cast<std::uint32_t>(fonts.size()));
  for (const auto& [id, font] : fonts) {
    w.str(id.first);
    w.put(id.second);
    w.put(font->FontSize);
    w.put(font->Ascent);
    w.put(font->Descent);
    w.put(font->FallbackChar);
    w.put(font->EllipsisChar);
    w.put(font->DotChar);
    w.put(font->MetricsTotalSurface);
    w.put(static_cast<std::uint32_t>(font->Glyphs.Size));
    w.bytes(font->Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(font->Glyphs.Size));
  }
  // The pixels come last and carry no length: the reader expects exactly width times height bytes
  // to remain, one per pixel, so 2048 by 1024 leaves 2097152. Anything added after them would make
  // it refuse the file.
  w.bytes(atlas.TexPixelsAlpha8, static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));

  // The header is 32 bytes: 8 of magic, then key, payload length and checksum at 8 each. The
  // checksum covers the payload only.
  Writer file;
  file.bytes(MAGIC.data(), MAGIC.size());
  file.put(key);
  file.put(static_cast<std::uint64_t>(w.out.size()));
  file.put(checksum(w.out));
  file.out += w.out;
  return std::move(file.out);
}

bool write_atlas_cache(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // A temporary file of this write's own: two writes at once (a bake's beside another's) never
  // mix their bytes, and the last rename wins whole.
  static std::atomic<unsigned> writes{0};
  // Process id and counter keep the names apart, as in "x.bin.tmp812-0" and "x.bin.tmp812-1". The
  // file lies in the target's own directory because a rename cannot cross file systems.
  const std::filesystem::path temp = path.parent_path() / (path.filename().string() + ".tmp" + std::to_string(::getpid()) +
                                                           "-" + std::to_string(writes.fetch_add(1)));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, since buffered bytes may reach the file only now and a full disk
    // would show up here. It also ends the writing before the rename.
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // Not flushed to storage: a file torn by a power cut fails its checksum and is baked again.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

// Frees with the toolkit's own calls, matching IM_NEW and IM_ALLOC in the reader. After an
// adoption the list is empty and the pointer null, so nothing is freed twice.
ReadAtlas::~ReadAtlas() {
  for (auto& [id, font] : fonts_) IM_DELETE(font);
  if (pixels_ != nullptr) IM_FREE(pixels_);
}

// Extra families and rungs in the file do no harm. A wanted family with no rungs passes even when
// the file lacks it.
bool ReadAtlas::serves(std::uint64_t key, const AtlasRungs& wanted) const {
  if (key_ != key) return false;
  for (const auto& [family, set] : wanted) {
    const auto have = rungs_.find(family);
    for (float rung : set)
      if (have == rungs_.end() || !have->second.contains(rung)) return false;
  }
  return true;
}

namespace {
constexpr std::size_t UV_BYTES = sizeof(ImVec2) * 2 + sizeof(ImFontAtlas::TexUvLines);

// A right checksum proves the file whole, not sane: what the records say is checked before the
// fonts are made from them. The lookup tables are sized by the largest code point, and a glyph's
// metrics decide every text's layout.
bool finite_within(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
bool texture_coordinate(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

// Returns the fault as a literal, or null for a sound glyph. The finite tests matter because a
// comparison such as X1 < X0 is false for NaN and would let it through. Equal edges are allowed,
// as a space has no ink.
const char* glyph_fault(const ImFontGlyph& g) {
  if (g.Codepoint > IM_UNICODE_CODEPOINT_MAX) return "a code point outside Unicode";
  const float limit = static_cast<float>(MAX_SIDE);
  if (!finite_within(g.AdvanceX, limit) || g.AdvanceX < 0.0f || !finite_within(g.X0, limit) ||
      !finite_within(g.Y0, limit) || !finite_within(g.X1, limit) || !finite_within(g.Y1, limit) || g.X1 < g.X0 ||
      g.Y1 < g.Y0)
    return "a glyph's metrics out of range";
  if (!texture_coordinate(g.U0) || !texture_coordinate(g.V0) || !texture_coordinate(g.U1) ||
      !texture_coordinate(g.V1) || g.U1 < g.U0 || g.V1 < g.V0)
    return "a glyph's rectangle outside the texture";
  return nullptr;
}

bool uvs_inside(std::string_view uvs) {
  for (std::size_t at = 0; at + sizeof(float) <= uvs.size(); at += sizeof(float)) {
    float v = 0;
    std::memcpy(&v, uvs.data() + at, sizeof v);
    if (!texture_coordinate(v)) return false;
  }
  return true;
}

// Says once, for the file the start found, why it is baked again rather than used.
std::nullptr_t refuse(const std::filesystem::path& path, std::string_view why) {
  log::warn(log::target::UI, "font atlas cache not used: " + std::string(why) + "; the fonts are baked again",
            {{"path", path.string()}});
  return nullptr;
}
}  // namespace

// Needs no toolkit context: the fonts and the pixels come from the toolkit's allocator, which
// serves before a context exists.
std::unique_ptr<ReadAtlas> read_atlas_cache(const std::filesystem::path& path) {
  // With an error code the question does not throw; a failure to tell counts as no file and is not
  // logged.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return nullptr;  // none kept yet
  auto read = file_io::read_regular(path, MAX_FILE_BYTES);
  if (!read) return refuse(path, "it cannot be read");
  const auto damaged = [&] { return refuse(path, "it is damaged"); };
  Reader header(*read);
  auto magic = header.take(MAGIC.size());
  std::uint64_t file_key = 0, size = 0, sum = 0;
  if (!magic || *magic != MAGIC || !header.get(file_key) || !header.get(size) || !header.get(sum)) return damaged();
  // The length must match exactly, so both a cut file and one with bytes added at the end are
  // refused. It also makes the subtraction below land just after the header.
  if (size != header.left()) return damaged();
  const std::string_view payload = std::string_view(*read).substr(read->size() - size);
  if (checksum(payload) != sum) return damaged();

  Reader r(payload);
  // The constructor is private, so `make_unique` cannot be used. From here on an early return
  // frees whatever `out` holds.
  std::unique_ptr<ReadAtlas> out(new ReadAtlas());
  out->key_ = file_key;
  std::uint32_t width = 0, height = 0;
  if (!r.get(width) || !r.get(height) || !r.get(out->flags_) || !r.get(out->padding_)) return damaged();
  auto uvs = r.take(UV_BYTES);
  if (!uvs || width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) return damaged();
  if (!uvs_inside(*uvs)) return refuse(path, "its texture coordinates lie outside the texture");
  out->uvs_.assign(*uvs);
  out->width_ = static_cast<int>(width);
  out->height_ = static_cast<int>(height);

  std::uint32_t families = 0;
  if (!r.get(families)) return damaged();
  for (std::uint32_t i = 0; i < families; ++i) {
    std::string family;
    std::uint32_t n = 0;
    // Dividing what is left avoids an overflowing product: with 40 bytes left, at most 10 rungs
    // are believed. The family count needs no such check, as each round must read at least 8 bytes
    // or fail.
    if (!r.str(family) || !r.get(n) || n > r.left() / sizeof(float)) return damaged();
    auto& set = out->rungs_[family];
    for (std::uint32_t k = 0; k < n; ++k) {
      float rung = 0;
      if (!r.get(rung)) return damaged();
      set.insert(rung);
    }
  }

  // Holds one font's fields until the whole file has passed, so no toolkit font is made for a file
  // that is refused. `glyphs` points into the file buffer, which lives until the function returns.
  struct FontRecord {
    std::string family;
    float rung = 0, size = 0, ascent = 0, descent = 0;
    ImWchar fallback = 0, ellipsis = 0, dot = 0;
    int surface = 0;
    std::string_view glyphs;
  };
  std::vector<FontRecord> records;
  std::uint32_t count = 0;
  if (!r.get(count)) return damaged();
  for (std::uint32_t i = 0; i < count; ++i) {
    FontRecord f;
    std::uint32_t glyphs = 0;
    if (!r.str(f.family) || !r.get(f.rung) || !r.get(f.size) || !r.get(f.ascent) || !r.get(f.descent) ||
        !r.get(f.fallback) || !r.get(f.ellipsis) || !r.get(f.dot) || !r.get(f.surface) || !r.get(glyphs))
      return damaged();
    // The toolkit's lookup table holds 16-bit glyph indices with 0xFFFF reserved for "no glyph",
    // so a font must stay below that count.
    if (glyphs == 0 || glyphs >= 0xFFFF || glyphs > r.left() / sizeof(ImFontGlyph)) return damaged();
    auto bytes = r.take(sizeof(ImFontGlyph) * glyphs);
    if (!bytes) return damaged();
    f.glyphs = *bytes;
    const float limit = static_cast<float>(MAX_SIDE);
    // Rung and size must be positive, while ascent and descent may have either sign.
    if (!finite_within(f.rung, limit) || f.rung <= 0.0f || !finite_within(f.size, limit) || f.size <= 0.0f ||
        !finite_within(f.ascent, limit) || !finite_within(f.descent, limit))
      return refuse(path, "a font's metrics out of range");
    for (std::size_t at = 0; at < f.glyphs.size(); at += sizeof(ImFontGlyph)) {
      ImFontGlyph g;
      std::memcpy(&g, f.glyphs.data() + at, sizeof g);
      if (const char* fault = glyph_fault(g)) return refuse(path, std::string("it holds ") + fault);
    }
    records.push_back(std::move(f));
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  // An atlas needs at least one font, and only the pixels may remain.
  if (records.empty() || r.left() != pixels) return damaged();
  auto texels = r.take(pixels);

  // Everything read and checked: the fonts are made from it.
  out->pixels_ = static_cast<unsigned char*>(IM_ALLOC(pixels));
  std::memcpy(out->pixels_, texels->data(), pixels);
  out->fonts_.reserve(records.size());
  for (const FontRecord& f : records) {
    ImFont* font = IM_NEW(ImFont)();
    // Listed before it is filled, so that `out` owns the font from here on.
    out->fonts_.push_back({{f.family, f.rung}, font});
    font->FontSize = f.size;
    font->Ascent = f.ascent;
    font->Descent = f.descent;
    font->FallbackChar = f.fallback;
    font->EllipsisChar = f.ellipsis;
    font->DotChar = f.dot;
    font->MetricsTotalSurface = f.surface;
    const auto n = static_cast<int>(f.glyphs.size() / sizeof(ImFontGlyph));
    font->Glyphs.resize(n);
    std::memcpy(font->Glyphs.Data, f.glyphs.data(), f.glyphs.size());
    // Comes after the glyphs and special characters are set, because it indexes the former and
    // looks up the fallback glyph by its character. The table is rebuilt here as the file does not
    // hold it.
    font->BuildLookupTable();
  }
  return out;
}

// Consumes `read` either way: when it does not serve, its fonts and pixels are freed on return.
std::optional<CachedAtlas> adopt_atlas_cache(std::unique_ptr<ReadAtlas> read, std::uint64_t key,
                                             const AtlasRungs& wanted, ImFontAtlas& atlas) {
  if (!read || !read->serves(key, wanted)) return std::nullopt;
  // Clearing frees the atlas's earlier fonts and pixels, so font pointers taken from it before are
  // dead. It must precede the assignments below, which it would otherwise undo.
  atlas.Clear();
  atlas.Flags = read->flags_;
  atlas.TexGlyphPadding = read->padding_;
  atlas.TexWidth = read->width_;
  atlas.TexHeight = read->height_;
  std::memcpy(&atlas.TexUvScale, read->uvs_.data(), sizeof(ImVec2));
  std::memcpy(&atlas.TexUvWhitePixel, read->uvs_.data() + sizeof(ImVec2), sizeof(ImVec2));
  std::memcpy(atlas.TexUvLines, read->uvs_.data() + 2 * sizeof(ImVec2), sizeof(atlas.TexUvLines));
  // Ownership moves to the atlas; the null left behind keeps the destructor from freeing the
  // pixels.
  atlas.TexPixelsAlpha8 = std::exchange(read->pixels_, nullptr);
  CachedAtlas out;
  out.rungs = std::move(read->rungs_);
  // Emptying the list first leaves the destructor no font to delete; the atlas owns them once
  // pushed, and `out.fonts` only points at them.
  for (auto& [id, font] : std::exchange(read->fonts_, {})) {
    font->ContainerAtlas = &atlas;
    atlas.Fonts.push_back(font);
    out.fonts[id] = font;
  }
  // Marks the atlas as built, so the toolkit uses these pixels and does not rasterise again.
  atlas.TexReady = true;
  return out;
}

bool save_atlas_cache(const std::filesystem::path& path, std::uint64_t key, const AtlasRungs& rungs,
                      const AtlasFonts& fonts, const ImFontAtlas& atlas) {
  auto bytes = encode_atlas_cache(key, rungs, fonts, atlas);
  // Without pixels there are no bytes, and the result is false with the disk untouched.
  return bytes && write_atlas_cache(path, *bytes);
}

std::optional<CachedAtlas> load_atlas_cache(const std::filesystem::path& path, std::uint64_t key,
                                            const AtlasRungs& wanted, ImFontAtlas& atlas) {
  // A null from the read passes straight through as none.
  return adopt_atlas_cache(read_atlas_cache(path), key, wanted, atlas);
}

}  // namespace halvoro::ui::kit
