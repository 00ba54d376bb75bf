// The font book bakes each family only at the sizes asked of it, and says when it has real fonts.
#include <gtest/gtest.h>
#include <imgui.h>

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

}  // namespace
}  // namespace halvoro::ui::kit
