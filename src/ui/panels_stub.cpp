// Placeholder bodies of the text panels: each slot shows its card with the slot's title and an
// empty body until the panels themselves are drawn here.

#include <string_view>
#include <vector>

#include "src/ui/board_card.h"
#include "src/ui/board_header.h"
#include "src/ui/panels.h"

namespace halvoro::ui {

namespace {

// Draws the header slot, the main row's two side slots, the daily-thought row and the lower row as
// titled frames. Each slot function picks its title either from the display data or, for fixed
// wording, by language, and hands it to the shared card helper; the two rows first split their
// area into cells, one card to a cell. Nothing is carried from one frame to the next: the result
// depends on the arguments alone, and the view state is not touched. Any language other than
// English gets the Hebrew wording.
std::string_view by_language(config::DisplayLanguage language, std::string_view english, std::string_view hebrew) {
  return language == config::DisplayLanguage::english ? english : hebrew;
}

// The frame takes its body as a callback; this one draws nothing, so only the frame and its title
// come from here.
void empty_card(kit::Ui& ui, const BoardPalette& palette, std::string_view title) {
  board_card_frame(ui, palette, title, [](kit::Ui&) {});
}

}  // namespace

void heritage_header_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState&,
                          config::DisplayLanguage, const config::ExperimentalConfig&, const config::PaymentsConfig&,
                          const BoardTextures&, float, float) {
  empty_card(ui, palette, data.hayom_yom_he_title);
}

// Draws a bare caption instead of a card, because this slot already sits inside the header band.
void band_header_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState&,
                      config::DisplayLanguage, const config::ExperimentalConfig&, const config::PaymentsConfig&,
                      const BoardTextures&, float, float) {
  caption_label(ui, palette, data.hayom_yom_he_title);
}

void jewish_history_slot(kit::Ui& ui, const BoardPalette& palette, config::DisplayLanguage language,
                         const config::PaymentsConfig&, const BoardTextures&, const data::DisplayData&,
                         const config::ExperimentalConfig&, BoardViewState&, float, float) {
  empty_card(ui, palette, by_language(language, "Jewish History", "יהדות בהיסטוריה"));
}

void hayom_yom_en_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState&,
                       const config::ExperimentalConfig&, const config::PaymentsConfig&, const BoardTextures&, float,
                       float) {
  empty_card(ui, palette, data.hayom_yom_en_title);
}

void board_notes_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData&, BoardViewState&,
                     config::DisplayLanguage language, bool show_daily_thought, bool show_laws_and_customs, float,
                     float) {
  // Views are enough here: every title is a string literal, which outlives the vector.
  std::vector<std::string_view> titles;
  if (show_daily_thought) titles.push_back(by_language(language, "Daily Thought", "חשיבה יומית"));
  if (show_laws_and_customs) titles.push_back(by_language(language, "Laws and Customs", "הלכות ומנהגים"));
  // With both flags off the row stays blank, and the division below never sees a zero count.
  if (titles.empty()) return;
  // Equal shares: two titles get 0.5 each, a single one gets 1.0 and fills the row.
  std::vector<kit::Size> sizes(titles.size(), kit::Size::relative(1.0f / static_cast<float>(titles.size())));
  auto cells = kit::strip(ui, kit::Axis::horizontal, sizes);
  // One size was made per title, so cell and title share an index.
  for (std::size_t i = 0; i < titles.size(); ++i) empty_card(cells[i], palette, titles[i]);
}

void board_lower_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData&, BoardViewState&,
                     config::DisplayLanguage language, const config::PaymentsConfig&, const BoardTextures&, float,
                     float) {
  // The outer cells take 0.2 and 0.24 of the width and the middle one what is left, about 0.56
  // before any gaps. The indices below follow this order.
  auto cells = kit::strip(ui, kit::Axis::horizontal,
                          {kit::Size::relative(0.2f), kit::Size::remainder(), kit::Size::relative(0.24f)});
  empty_card(cells[0], palette, by_language(language, "Tehillim", "תהילים"));
  empty_card(cells[1], palette, by_language(language, "Daily Study", "שיעורי לימוד"));
  empty_card(cells[2], palette, by_language(language, "Yahrzeits", "ימי המתפללים"));
}

}  // namespace halvoro::ui
