// The font book bakes each family only at the sizes asked of it, and says when it has real fonts.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/ui/kit/fonts.h"
#include "tests/ui/kit/headless.h"

namespace halvoro::ui::kit {
namespace {

TEST(FontBook, EachFamilyIsBakedOnlyAtTheRungsAskedOfIt) {
  testing::HeadlessImGui imgui;
  FontBook book;
  EXPECT_EQ(book.generation(), 0u);
  EXPECT_EQ(book.resolve(FontId::proportional(19)).font, nullptr) << "no real font before the first bake";
  (void)book.resolve(FontId::monospace(9));
  (void)book.resolve(FontId{11, FontFamily::named("no such family")});  // drawn by the proportional one
  ASSERT_TRUE(book.needs_rebuild());
  ASSERT_TRUE(book.rebuild(*ImGui::GetIO().Fonts));
  EXPECT_EQ(book.generation(), 1u);
  EXPECT_EQ(book.baked_rungs("proportional"), (std::set<float>{11, 14, 20}));  // 14: the toolkit's own
  EXPECT_EQ(book.baked_rungs("monospace"), (std::set<float>{9}));
  EXPECT_FALSE(book.needs_rebuild());
  EXPECT_NE(book.resolve(FontId::proportional(19)).font, nullptr);

  // A new size of one family: drawn from that family's nearest rung until the next bake adds it.
  const ResolvedFont before = book.resolve(FontId::monospace(30));
  EXPECT_EQ(before.font, book.resolve(FontId::monospace(9)).font);
  EXPECT_TRUE(book.needs_rebuild());
  ASSERT_TRUE(book.rebuild(*ImGui::GetIO().Fonts));
  EXPECT_EQ(book.baked_rungs("monospace"), (std::set<float>{9, 30}));
  EXPECT_EQ(book.baked_rungs("proportional"), (std::set<float>{11, 14, 20}));
  EXPECT_EQ(book.generation(), 2u);
}

// On dense screens the largest rungs of the bundled fonts hold glyphs larger than the atlas builder
// can take (David Libre's '@' and the cloud icon at 166 points at density 2): those fonts are baked
// smaller and drawn scaled up, so nothing overruns and text keeps its size in points.
TEST(FontBook, LargestRungsOfTheBundledFontsBakeWithinTheBuilderOnDenseScreens) {
  const FontBlob cloud = EmbeddedFonts::noto_emoji_symbols().taking_only({U'\u26C5', U'\u2601', U'\U0001F32B'});
  FontDefinitions defs;
  const std::map<std::string, std::vector<FontBlob>> sets = {
      {"ubuntu", {EmbeddedFonts::ubuntu_regular()}},
      {"hack", {EmbeddedFonts::hack_regular()}},
      {"noto", {EmbeddedFonts::noto_hebrew_hebrew(), EmbeddedFonts::noto_hebrew_latin(), cloud}},
      {"david", {EmbeddedFonts::david_libre_hebrew(), EmbeddedFonts::david_libre_latin()}},
      {"david_bold", {EmbeddedFonts::david_libre_bold_hebrew(), EmbeddedFonts::david_libre_bold_latin()}},
      {"cloud", {cloud}}};
  for (const auto& [name, blobs] : sets) {
    defs.font_data[name] = FontData{blobs};
    defs.families[name] = {name};
  }
  defs.families["proportional"] = {"ubuntu"};
  const float top = FontBook::ladder().back();
  // Advance and height in points of a character at the top rung, from each family's baked glyph.
  struct Shape {
    float advance = 0, height = 0;
  };
  const auto bake = [&](float density) {
    testing::HeadlessImGui imgui;
    FontBook book;
    book.set_definitions(defs);
    book.set_pixels_per_point(density);
    for (const auto& [name, blobs] : sets) (void)book.resolve(FontId{top, FontFamily::named(name)});
    EXPECT_TRUE(book.rebuild(*ImGui::GetIO().Fonts)) << "density " << density;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    std::map<std::string, Shape> shapes;
    for (const auto& [name, blobs] : sets) {
      const ImFont* font = book.resolve(FontId{top, FontFamily::named(name)}).font;
      if (font == nullptr) {
        ADD_FAILURE() << name << " not baked";
        continue;
      }
      std::set<unsigned> by_hand;  // plane-1 icons: rasterised by the kit into rectangles of their own
      for (const ImFontAtlasCustomRect& r : atlas.CustomRects)
        if (r.Font == font) by_hand.insert(r.GlyphID);
      for (const ImFontGlyph& g : font->Glyphs) {
        // The tab is the toolkit's copy of another glyph, not rasterised.
        if (g.Codepoint == '\t' || by_hand.contains(g.Codepoint)) continue;
        // The bitmap the builder rasterised, as it lies in the atlas.
        const auto w = static_cast<std::size_t>(std::lround((g.U1 - g.U0) * static_cast<float>(atlas.TexWidth)));
        const auto h = static_cast<std::size_t>(std::lround((g.V1 - g.V0) * static_cast<float>(atlas.TexHeight)));
        EXPECT_LE(w * h * 4, ATLAS_GLYPH_BYTES) << name << " U+" << std::hex << g.Codepoint << " at density " << density;
      }
      const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(name == "cloud" ? 0x26C5 : '@'));
      if (g == nullptr) {
        ADD_FAILURE() << name << " lacks its glyph";
        continue;
      }
      shapes[name] = {g->AdvanceX * top / font->FontSize, (g->Y1 - g->Y0) * top / font->FontSize};
    }
    return shapes;
  };
  const auto plain = bake(1.0f);
  for (float density : {2.0f, 3.0f}) {
    const auto dense = bake(density);
    for (const auto& [name, shape] : plain) {
      ASSERT_TRUE(dense.contains(name));
      EXPECT_NEAR(dense.at(name).advance, shape.advance, 0.03f * shape.advance) << name << " at density " << density;
      EXPECT_NEAR(dense.at(name).height, shape.height, 0.03f * shape.height) << name << " at density " << density;
    }
  }
}

}  // namespace
}  // namespace halvoro::ui::kit
