// The baked atlas read back from its file: a second start with the same fonts rasterises nothing
// and draws the same glyphs; other fonts, another density or a size the file lacks are baked anew
// (and the file written again); a damaged file is never used, and the board still draws.
#include "src/ui/kit/atlas_cache.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/base/log.h"
#include "src/base/siphash.h"
#include "src/ui/kit/fonts.h"
#include "tests/support/atlas_file.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

using halvoro::testing::TempDir;

// One start of the board's fonts: a fresh Dear ImGui context and font book, the given sizes asked
// for, one bake.
struct Start {
  testing::HeadlessImGui imgui;
  FontBook book;
  bool baked = false;
  Start(const std::filesystem::path& cache, std::initializer_list<float> sizes, float ppp = 1.0f,
        FontDefinitions defs = FontDefinitions::toolkit_default()) {
    book.set_atlas_cache(cache);
    book.set_definitions(std::move(defs));
    book.set_pixels_per_point(ppp);
    for (float size : sizes) (void)book.resolve(FontId::proportional(size));
    baked = book.rebuild(*ImGui::GetIO().Fonts);
  }
  // Set up only: the test bakes.
  Start(const std::filesystem::path& cache, FontDefinitions defs) {
    book.set_atlas_cache(cache);
    book.set_definitions(std::move(defs));
  }
  ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }
  // The alpha of the atlas under a glyph: what drawing it puts on the screen.
  unsigned ink(float size, char32_t c) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas().GetTexDataAsAlpha8(&pixels, &w, &h);
    const ImFont* font = book.resolve(FontId::proportional(size)).font;
    if (font == nullptr) return 0;
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (g == nullptr) return 0;
    unsigned sum = 0;
    for (int y = static_cast<int>(g->V0 * h); y < static_cast<int>(g->V1 * h); ++y)
      for (int x = static_cast<int>(g->U0 * w); x < static_cast<int>(g->U1 * w); ++x) sum += pixels[y * w + x];
    return sum;
  }
  std::uint64_t pixels_hash() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas().GetTexDataAsAlpha8(&pixels, &w, &h);
    return siphash13(pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  }
  float advance(float size, char32_t c) { return book.resolve(FontId::proportional(size)).advance(c); }
};

TEST(AtlasCache, ASecondStartWithTheSameFontsReadsTheAtlasBack) {
  TempDir dir;
  const auto cache = dir / std::string(ATLAS_CACHE_FILE);
  float advance = 0;
  unsigned ink = 0;
  std::uint64_t pixels = 0;
  {
    Start first(cache, {20, 34});
    ASSERT_TRUE(first.baked);
    EXPECT_EQ(first.book.atlases_rasterised(), 1u);
    ASSERT_TRUE(std::filesystem::exists(cache));
    advance = first.advance(34, U'A');
    ink = first.ink(34, U'A');
    pixels = first.pixels_hash();
    ASSERT_GT(ink, 0u);
  }
  Start second(cache, {20});
  ASSERT_TRUE(second.baked);
  EXPECT_EQ(second.book.atlases_rasterised(), 0u) << "read back, not rasterised";
  EXPECT_EQ(second.book.baked_rungs("proportional"), (std::set<float>{14, 20, 34})) << "every rung the file holds";
  EXPECT_FALSE(second.book.needs_rebuild());
  EXPECT_EQ(second.advance(34, U'A'), advance);
  EXPECT_EQ(second.ink(34, U'A'), ink);
  EXPECT_EQ(second.pixels_hash(), pixels);
  EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
}

// As the board starts: the file is read on a thread of its own before any toolkit context
// exists, and the first bake takes what was read instead of reading the file.
TEST(AtlasCache, AFileReadOnAnotherThreadBeforeAnyContextServesTheFirstBake) {
  const auto read_early = [](const std::filesystem::path& cache) {
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    std::unique_ptr<ReadAtlas> read;
    std::thread([&] { read = read_atlas_cache(cache); }).join();
    return read;
  };
  // A start of the fonts at these sizes; when `read` is given, it is offered to the book first,
  // and whether it serves is checked.
  const auto start = [](const std::filesystem::path& cache, FontDefinitions defs, const std::vector<float>& sizes,
                        std::optional<std::unique_ptr<ReadAtlas>> read = std::nullopt, bool serves = false) {
    auto s = std::make_unique<Start>(cache, std::move(defs));
    for (float size : sizes) (void)s->book.resolve(FontId::proportional(size));
    if (read) {
      EXPECT_EQ(s->book.take_read_atlas(std::move(*read)), serves);
    }
    s->baked = s->book.rebuild(s->atlas());
    EXPECT_TRUE(s->baked);
    return s;
  };
  {
    // Its own file serves it with the bytes the file gives; the file is not read again.
    TempDir dir;
    const auto cache = dir / std::string(ATLAS_CACHE_FILE);
    std::uint64_t pixels = 0;
    float advance = 0;
    {
      Start first(cache, {20, 34});
      pixels = first.pixels_hash();
      advance = first.advance(34, U'A');
    }
    auto read = read_early(cache);
    ASSERT_NE(read, nullptr);
    std::filesystem::remove(cache);
    auto s = start(cache, FontDefinitions::toolkit_default(), {20}, std::move(read), true);
    EXPECT_EQ(s->book.atlases_rasterised(), 0u);
    EXPECT_EQ(s->book.baked_rungs("proportional"), (std::set<float>{14, 20, 34})) << "every rung the file holds";
    EXPECT_EQ(s->pixels_hash(), pixels);
    EXPECT_EQ(s->advance(34, U'A'), advance);
    EXPECT_GT(s->ink(34, U'A'), 0u);
  }
  FontDefinitions other = FontDefinitions::toolkit_default();
  other.families["proportional"] = {"hack", "ubuntu"};
  const struct {
    const char* read;
    FontDefinitions defs;
    std::vector<float> sizes;
    bool file = true;
  } others[] = {
      {"the file of other fonts", other, {20}},
      {"a file without a size asked for", FontDefinitions::toolkit_default(), {20, 90}},
      {"no file", FontDefinitions::toolkit_default(), {20}, false},
  };
  for (const auto& c : others) {
    TempDir dir;
    const auto cache = dir / std::string(ATLAS_CACHE_FILE);
    if (c.file) {
      Start first(cache, {20, 34});
    }
    auto read = read_early(cache);
    EXPECT_EQ(read != nullptr, c.file) << c.read;
    auto s = start(cache, c.defs, c.sizes, std::move(read), false);
    EXPECT_EQ(s->book.atlases_rasterised(), 1u) << c.read;
    EXPECT_GT(s->ink(20, U'A'), 0u) << c.read;
    s.reset();
    EXPECT_EQ(start(cache, c.defs, c.sizes)->book.atlases_rasterised(), 0u) << c.read << ": the bake wrote the file anew";
  }
}

TEST(AtlasCache, AnotherKeyOrAMissingRungBakesAnewAndWritesTheFileAgain) {
  FontDefinitions other = FontDefinitions::toolkit_default();
  other.families["proportional"] = {"hack", "ubuntu"};
  const struct {
    const char* change;
    std::function<std::unique_ptr<Start>(const std::filesystem::path&)> start;
  } cases[] = {
      {"another size", [](const auto& c) { return std::make_unique<Start>(c, std::initializer_list<float>{20, 90}); }},
      {"another density", [](const auto& c) { return std::make_unique<Start>(c, std::initializer_list<float>{20}, 2.0f); }},
      {"other fonts",
       [&](const auto& c) { return std::make_unique<Start>(c, std::initializer_list<float>{20}, 1.0f, other); }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto cache = dir / std::string(ATLAS_CACHE_FILE);
    { Start first(cache, {20}); }
    {
      auto changed = c.start(cache);
      ASSERT_TRUE(changed->baked) << c.change;
      EXPECT_EQ(changed->book.atlases_rasterised(), 1u) << c.change;
      EXPECT_GT(changed->ink(20, U'A'), 0u) << c.change;
    }
    auto again = c.start(cache);
    EXPECT_EQ(again->book.atlases_rasterised(), 0u) << c.change << ": the file now holds it";
  }
}

TEST(AtlasCache, ADamagedFileIsNeverUsedAndTheTextStillDraws) {
  const struct {
    const char* damage;
    std::function<void(std::string&)> apply;
  } cases[] = {
      {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
      {"a byte of the pixels changed", [](std::string& b) { b[b.size() - 100] ^= 0x5A; }},
      {"a byte of the glyphs changed", [](std::string& b) { b[200] ^= 0x01; }},
      {"the key changed", [](std::string& b) { b[9] ^= 0x01; }},
      {"empty", [](std::string& b) { b.clear(); }},
      {"longer than it says", [](std::string& b) { b += "tail"; }},
      {"not an atlas", [](std::string& b) { b = std::string(b.size(), 'x'); }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto cache = dir / std::string(ATLAS_CACHE_FILE);
    { Start first(cache, {20}); }
    std::string bytes = halvoro::testing::read_file(cache);
    c.apply(bytes);
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    {
      Start damaged(cache, {20});
      ASSERT_TRUE(damaged.baked) << c.damage;
      EXPECT_EQ(damaged.book.atlases_rasterised(), 1u) << c.damage;
      EXPECT_GT(damaged.ink(20, U'A'), 0u) << c.damage;
      EXPECT_GT(damaged.advance(20, U'A'), 0.0f) << c.damage;
    }
    Start after(cache, {20});
    EXPECT_EQ(after.book.atlases_rasterised(), 0u) << c.damage << ": written anew";
  }
}

// Records that no bake writes, in a file whose checksum is right: every advance NaN (each text
// drew as one letter), a code point far past Unicode (its lookup tables took gigabytes), a glyph
// whose rectangle leaves the texture. Each is refused with one warning, and every letter draws.
TEST(AtlasCache, RecordsNoBakeWritesAreRefusedOnceAndEveryLetterDraws) {
  const struct {
    const char* damage;
    std::function<void(ImFontGlyph&)> apply;
    const char* warning;  // empty: the file is used, without a warning
  } cases[] = {
      {"resealed unchanged", [](ImFontGlyph&) {}, ""},
      {"every advance NaN", [](ImFontGlyph& g) { g.AdvanceX = std::nanf(""); }, "a glyph's metrics out of range"},
      {"a code point beyond U+10FFFF",
       [](ImFontGlyph& g) {
         if (g.Codepoint == U'A') g.Codepoint = 0x3fffffff;
       },
       "a code point outside Unicode"},
      {"a rectangle outside the texture",
       [](ImFontGlyph& g) {
         if (g.Codepoint == U'B') g.U1 = 2.5f;
       },
       "a glyph's rectangle outside the texture"},
  };
  const std::u32string letters = U"Shabbat Good ABC";
  for (const auto& c : cases) {
    TempDir dir;
    const auto cache = dir / std::string(ATLAS_CACHE_FILE);
    { Start first(cache, {20}); }
    std::string bytes = halvoro::testing::read_file(cache);
    ASSERT_TRUE(halvoro::testing::change_atlas_glyphs(bytes, c.apply)) << c.damage;
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    log::CaptureSink sink;
    {
      Start damaged(cache, {20});
      ASSERT_TRUE(damaged.baked) << c.damage;
      EXPECT_EQ(damaged.book.atlases_rasterised(), *c.warning ? 1u : 0u) << c.damage;
      for (char32_t letter : letters) {
        EXPECT_GT(damaged.advance(20, letter), 0.0f) << c.damage << ": U+" << std::hex << unsigned(letter);
        if (letter == U' ') continue;
        EXPECT_GT(damaged.ink(20, letter), 0u) << c.damage << ": U+" << std::hex << unsigned(letter);
      }
    }
    std::vector<log::Event> warnings;
    for (const auto& e : sink.events())
      if (e.level == log::Level::Warn) warnings.push_back(e);
    if (!*c.warning) {
      EXPECT_TRUE(warnings.empty()) << c.damage;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.damage;
    EXPECT_EQ(warnings[0].target, "halvoro::ui");
    EXPECT_NE(warnings[0].message.find(c.warning), std::string::npos) << warnings[0].message;
    EXPECT_EQ(warnings[0].fields, (std::vector<log::Field>{{"path", cache.string()}})) << c.damage;
    sink.clear();
    Start after(cache, {20});
    EXPECT_EQ(after.book.atlases_rasterised(), 0u) << c.damage << ": written anew";
    EXPECT_TRUE(sink.events().empty()) << c.damage;
  }
}

}  // namespace
}  // namespace halvoro::ui::kit
