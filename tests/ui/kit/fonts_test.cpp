// The font book bakes each family only at the sizes asked of it, and says when it has real fonts.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "lib/shell/fake_context.h"
#include "src/base/log.h"
#include "src/ui/kit/fonts.h"
#include "src/ui/kit/galley.h"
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


// Once a frame is on the screen, the kit bakes beside the frames: the frames go on drawing from the
// atlas they have until the new one, holding the size first met, is put in between two of them.
// An order made before the font set changed is dropped for a new one; a bake that fails keeps the
// atlas, is logged once and not asked for again.
class BakeBesideFrames : public ::testing::Test {
 protected:
  // Polls the kit's bake as each frame's end does, until its atlas is handed to the shell.
  bool handed_over() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      kit.schedule_fonts(shell);
      if (!shell.font_rebuilds.empty() || !kit.fonts_baking()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void between_frames() { shell.run_font_rebuilds(*ImGui::GetIO().Fonts); }

  testing::HeadlessImGui imgui;
  Context kit;
  shell::FakeContext shell;
};

TEST_F(BakeBesideFrames, ASizeFirstMetIsBakedBesideTheFramesAndPutInBetweenThem) {
  (void)kit.fonts().resolve(FontId::proportional(20));
  kit.schedule_fonts(shell);
  ASSERT_EQ(shell.font_rebuilds.size(), 1u) << "before the first frame is shown: baked between frames";
  between_frames();
  EXPECT_EQ(kit.fonts().baked_rungs("proportional"), (std::set<float>{14, 20}));
  const ImFontAtlas* first = ImGui::GetIO().Fonts;
  const ImFont* rung20 = kit.fonts().resolve(FontId::proportional(20)).font;

  shell.stats.rendered = 1;
  // A text laid out with a rung baked is kept through an atlas that only adds rungs.
  const auto lay_out_20 = [&] { return layout(kit.fonts(), LayoutJob::simple("Kept through the swap", FontId::proportional(20), WHITE)); };
  (void)lay_out_20();
  const auto made = kit.fonts().layouts_made();
  const ResolvedFont meanwhile = kit.fonts().resolve(FontId::proportional(90));
  EXPECT_EQ(meanwhile.font, rung20) << "drawn from the nearest rung baked until its own is";
  EXPECT_FLOAT_EQ(meanwhile.size, 90);
  kit.schedule_fonts(shell);
  EXPECT_TRUE(kit.fonts_baking());
  EXPECT_TRUE(shell.font_rebuilds.empty()) << "nothing for the frames' thread to bake";
  ASSERT_TRUE(handed_over());
  ASSERT_EQ(shell.font_rebuilds.size(), 1u);
  EXPECT_EQ(ImGui::GetIO().Fonts, first) << "put in between frames only";
  const auto generation = kit.fonts().generation();
  between_frames();
  EXPECT_NE(ImGui::GetIO().Fonts, first);
  EXPECT_EQ(kit.fonts().generation(), generation + 1);
  EXPECT_EQ(kit.fonts().baked_rungs("proportional"), (std::set<float>{14, 20, 90}));
  const ImFont* rung90 = kit.fonts().resolve(FontId::proportional(90)).font;
  ASSERT_NE(rung90, nullptr);
  EXPECT_EQ(rung90->FontSize, 90);
  EXPECT_EQ(rung90->ContainerAtlas, ImGui::GetIO().Fonts);
  EXPECT_GT(rung90->GetCharAdvance('W'), 0);
  EXPECT_FALSE(kit.fonts_need_rebuild());
  (void)lay_out_20();
  EXPECT_EQ(kit.fonts().layouts_made(), made) << "its glyphs are the same in the new atlas";
}

TEST_F(BakeBesideFrames, AnOrderMadeBeforeTheFontsChangedIsDroppedForANewOne) {
  kit.schedule_fonts(shell);
  between_frames();
  shell.stats.rendered = 1;
  const auto lay_out_14 = [&] { return layout(kit.fonts(), LayoutJob::simple("Laid out twice", FontId::proportional(14), WHITE)); };
  (void)lay_out_14();
  (void)kit.fonts().resolve(FontId::proportional(30));
  kit.schedule_fonts(shell);
  FontDefinitions hack_first = FontDefinitions::toolkit_default();
  hack_first.families["proportional"] = {"hack", "ubuntu"};
  kit.fonts().set_definitions(hack_first);
  ASSERT_TRUE(handed_over());
  // Nor is the shell asked to upload the atlas again: with its pixels gone after the last upload,
  // the toolkit would bake it once more itself, on the frames' thread.
  EXPECT_TRUE(shell.font_rebuilds.empty()) << "the stale atlas is not put in";
  const ImFontAtlas* before = ImGui::GetIO().Fonts;
  ASSERT_TRUE(kit.fonts_need_rebuild());
  kit.schedule_fonts(shell);
  ASSERT_TRUE(handed_over());
  between_frames();
  EXPECT_NE(ImGui::GetIO().Fonts, before);
  EXPECT_FALSE(kit.fonts_need_rebuild());
  EXPECT_EQ(kit.fonts().definitions().families.at("proportional"), (std::vector<std::string>{"hack", "ubuntu"}));
  // Another font set: what was laid out with the one before is laid out again.
  const auto made = kit.fonts().layouts_made();
  (void)lay_out_14();
  EXPECT_EQ(kit.fonts().layouts_made(), made + 1);
  EXPECT_TRUE(kit.fonts().baked_rungs("proportional").contains(30));
}

TEST_F(BakeBesideFrames, ABakeThatFailsKeepsTheAtlasAndIsLoggedOnce) {
  kit.schedule_fonts(shell);
  between_frames();
  shell.stats.rendered = 1;
  const ImFont* drawn = kit.fonts().resolve(FontId::proportional(14)).font;
  log::CaptureSink sink;
  FontDefinitions broken = FontDefinitions::toolkit_default();
  static const std::vector<unsigned char> not_a_font(4096, 0x5A);
  broken.font_data["broken"] = FontData{{FontBlob::from_static(not_a_font.data(), not_a_font.size())}};
  broken.families["proportional"] = {"broken"};
  kit.fonts().set_definitions(broken);
  kit.schedule_fonts(shell);
  ASSERT_TRUE(handed_over());
  EXPECT_TRUE(shell.font_rebuilds.empty());
  for (int frame = 0; frame < 5; ++frame) kit.schedule_fonts(shell);
  EXPECT_FALSE(kit.fonts_baking()) << "not asked for again";
  std::size_t warnings = 0;
  for (const auto& e : sink.events())
    if (e.level == log::Level::Warn && e.target == "halvoro::ui") ++warnings;
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(kit.fonts().resolve(FontId::proportional(14)).font, drawn) << "the atlas there stays";
}

}  // namespace
}  // namespace halvoro::ui::kit
