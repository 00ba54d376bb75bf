// The board's text slots and rows: which card each slot shows, and the cards themselves.

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/base/unicode.h"
#include "src/config/presets.h"
#include "src/text/bidi.h"
#include "src/ui/board_card.h"
#include "src/ui/board_header.h"
#include "src/ui/donations.h"
#include "src/ui/board_schedule.h"
#include "src/ui/fit_text.h"
#include "src/ui/panel_live_stream.h"
#include "src/ui/panel_scroll.h"
#include "src/ui/panels.h"
#include "src/ui/rich_text.h"

namespace halvoro::ui {

using config::DisplayLanguage;
using config::PaymentReplacePanel;
using kit::Align;
using kit::FontId;
using kit::Size;
using kit::Ui;

namespace {

// Shared by the card itself and its disabled form, so that the title stays the same when the panel
// is switched off.
std::string_view jewish_history_title(DisplayLanguage language) {
  return by_language(language, "Jewish History", "יהדות בהיסטוריה");
}

// The slots the live stream may take, by the slot's name among the payments' replace values.
std::optional<config::WebEmbedReplacePanel> live_stream_slot(PaymentReplacePanel slot) {
  // A slot with no counterpart here gives no value, and slot_card then does not pick the live
  // stream for it, whatever the settings say.
  switch (slot) {
    case PaymentReplacePanel::jewish_history: return config::WebEmbedReplacePanel::jewish_history;
    case PaymentReplacePanel::hayom_yom_hebrew: return config::WebEmbedReplacePanel::hayom_yom_hebrew;
    case PaymentReplacePanel::hayom_yom_english: return config::WebEmbedReplacePanel::hayom_yom_english;
    default: return std::nullopt;
  }
}

// Fills the area the card or panel was given, so that an empty body still takes its place.
void fill_area(Ui& ui) { ui.set_min_size(ui.available_size()); }

}  // namespace

// [SECTION] Slot choice

SlotCard slot_card(PaymentReplacePanel slot, const config::PaymentsConfig& payments,
                   const config::ExperimentalConfig& experimental, bool panel_enabled) {
  // The order of the tests is the priority. Donations come first and so take even a slot whose
  // panel is disabled; the disabled test comes before the live stream, so a stream does not take a
  // disabled slot. With payments and the stream both set to Jewish History and the panel off, the
  // result is donations; with payments off as well, it is disabled.
  if (payments.enabled && payments.replace == slot) return SlotCard::donations;
  if (!panel_enabled) return SlotCard::disabled;
  const auto live = live_stream_slot(slot);
  if (live && experimental.web_embed_enabled && experimental.web_embed_replace == *live) return SlotCard::live_stream;
  return SlotCard::own;
}

// Decides how a plain text is laid out. Hebrew is tested first, so a text that mixes Hebrew and
// English counts as Hebrew and is not justified. Comparing single bytes is enough to find Latin
// letters, since in UTF-8 the bytes of characters beyond ASCII lie outside these ranges. A text
// such as "12:30", with no letters, gives `other`.
PlainTextForm plain_text_form(std::string_view text) {
  if (text::has_hebrew(text)) return PlainTextForm::hebrew;
  const bool latin = std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  return latin ? PlainTextForm::justified : PlainTextForm::other;
}

// Tells whether the text is short enough for the large centred label. The limit counts bytes, not
// letters: a Hebrew letter takes two bytes in UTF-8, so 11 of them reach 22. White space at the
// ends, line feeds included, is trimmed before the test, and an empty text is not a label.
bool tehillim_is_single_label(std::string_view tehillim) {
  const std::string_view t = unicode::trim(tehillim);
  return !t.empty() && t.size() <= 22 && t.find('\n') == std::string_view::npos;
}

std::string_view live_stream_title(std::string_view url, DisplayLanguage language) {
  // A URL detected as custom leaves the switch and takes the general title at the end.
  switch (config::detect_from_url(url)) {
    case config::WebEmbedPreset::live_770: return by_language(language, "770 LIVE", "770 חי");
    case config::WebEmbedPreset::kotel: return by_language(language, "KOTEL LIVE", "הכותל חי");
    case config::WebEmbedPreset::custom: break;
  }
  return by_language(language, "LIVE STREAM", "שידור חי");
}

// [SECTION] Hayom Yom

void heritage_header_slot(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                          DisplayLanguage language, const config::ExperimentalConfig& experimental,
                          const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                          float multiplier) {
  // Only the donations are settled here. The choice between the live stream and the slot's own
  // card is left to hayom_yom_he_slot, which gets no payments to look at.
  if (slot_card(PaymentReplacePanel::hayom_yom_hebrew, payments, experimental) == SlotCard::donations) {
    donations_card(ui, palette, language, payments, textures, view.repaint);
    return;
  }
  hayom_yom_he_slot(ui, palette, data, view, language, experimental, dt, multiplier);
}

void hayom_yom_he_slot(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                       DisplayLanguage language, const config::ExperimentalConfig& experimental, float dt,
                       float multiplier) {
  // Without payments settings of its own, this function relies on the caller having ruled out the
  // donations card, as heritage_header_slot does; slot_card gets default ones in their place.
  // live_stream_card runs only when the slot is the stream's, and when it returns false the slot's
  // own card is drawn.
  if (slot_card(PaymentReplacePanel::hayom_yom_hebrew, {}, experimental) == SlotCard::live_stream &&
      live_stream_card(ui, palette, view, live_stream_title(experimental.web_embed_url, language), experimental,
                       language)) {
    return;
  }
  board_card_frame(ui, palette, data.hayom_yom_he_title, [&](Ui& body) {
    hayom_yom_he_panel(body, palette, data, view.hayom_yom_he_scroll, dt, multiplier);
  });
}

// The text keeps its own line breaks and is wrapped by the panel, without the re-flow the English
// text gets. A blank text leaves the card's body empty and the scroll state as it was.
void hayom_yom_he_panel(Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                        AutoScrollState& scroll_state, float dt, float multiplier) {
  const float s = board_scale(ui.ctx());
  auto_scroll_text_panel(ui, "hayom_yom_he", palette, data.hayom_yom_he, Align::max, scroll_state, 19 * s,
                                 dt, multiplier);
}

// Fills the same slot as hayom_yom_he_slot, but with a caption and text drawn straight into the
// area, without a card frame. Both forms use the key "hayom_yom_he" and the same scroll state, so
// just one of them should be drawn in a frame: a second would advance the scroll by the frame time
// again.
void band_header_slot(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      DisplayLanguage language, const config::ExperimentalConfig& experimental,
                      const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                      float multiplier) {
  switch (slot_card(PaymentReplacePanel::hayom_yom_hebrew, payments, experimental)) {
    case SlotCard::donations: donations_card(ui, palette, language, payments, textures, view.repaint); return;
    case SlotCard::live_stream:
      if (live_stream_card(ui, palette, view, live_stream_title(experimental.web_embed_url, language), experimental,
                           language)) {
        return;
      }
      // The stream card was not drawn, so the slot's own content below the switch takes its place.
      break;
    case SlotCard::disabled:
    case SlotCard::own: break;
  }
  const float s = board_scale(ui.ctx());
  caption_label(ui, palette, data.hayom_yom_he_title);
  ui.add_space(17 * s);
  // The band's own text colour in place of the cards' primary and secondary text.
  BoardPalette inset = palette;
  // The text panel takes its colour from the primary-text role, hence the swap. It is made in a
  // copy, so the caller's palette keeps its colours for whatever is drawn after this.
  inset.colours[ROLE_PRIMARY_TEXT] = palette[ROLE_INSET_TEXT];
  inset.colours[ROLE_SECONDARY_TEXT] = palette[ROLE_INSET_TEXT].at_percent(68);
  auto_scroll_text_panel(ui, "hayom_yom_he", inset, data.hayom_yom_he, Align::max, view.hayom_yom_he_scroll,
                                 18 * s, dt, multiplier);
}

void hayom_yom_en_slot(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                       const config::ExperimentalConfig& experimental, const config::PaymentsConfig& payments,
                       const BoardTextures& textures, float dt, float multiplier) {
  // The slot's texts are English whatever the board's language.
  constexpr DisplayLanguage english = DisplayLanguage::english;
  // Donations and the stream replace the whole card, frame and title included. When
  // live_stream_card returns false, control reaches the slot's own card below.
  switch (slot_card(PaymentReplacePanel::hayom_yom_english, payments, experimental)) {
    case SlotCard::donations: donations_card(ui, palette, english, payments, textures, view.repaint); return;
    case SlotCard::live_stream:
      if (live_stream_card(ui, palette, view, live_stream_title(experimental.web_embed_url, english), experimental,
                           english)) {
        return;
      }
      break;
    case SlotCard::disabled:
    case SlotCard::own: break;
  }
  board_card_frame(ui, palette, data.hayom_yom_en_title,
                   [&](Ui& body) { hayom_yom_en_panel(body, palette, data, view, dt, multiplier); });
}

void hayom_yom_en_panel(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                        float dt, float multiplier) {
  const float size = 18 * board_scale(ui.ctx());
  // Has to run before the panel, which draws the cached text. Once the fonts are baked, an
  // unchanged text costs a hash per frame and no new layout. Whether it was rebuilt does not
  // matter here, as the scroll adapts to the new height when the panel is shown.
  cached_paragraph_galley(view.hayom_yom_en_layout, ui, data.hayom_yom_en, size);
  auto_scroll_text_panel(ui, "hayom_yom_en", palette, view.hayom_yom_en_layout.text, Align::min,
                         view.hayom_yom_en_scroll, size, dt, multiplier);
}

// [SECTION] Jewish History

void jewish_history_slot(Ui& ui, const BoardPalette& palette, DisplayLanguage language,
                         const config::PaymentsConfig& payments, const BoardTextures& textures,
                         const data::DisplayData& data, const config::ExperimentalConfig& experimental,
                         BoardViewState& view, float dt, float multiplier) {
  // This is the one slot here that passes a switch of its own to slot_card. With the switch off
  // the slot keeps its place and shows a titled notice, unless donations take it.
  switch (slot_card(PaymentReplacePanel::jewish_history, payments, experimental, data.show_jewish_history_panel)) {
    case SlotCard::donations: donations_card(ui, palette, language, payments, textures, view.repaint); return;
    case SlotCard::disabled: disabled_panel_card(ui, palette, jewish_history_title(language), language); return;
    case SlotCard::live_stream:
      if (live_stream_card(ui, palette, view, live_stream_title(experimental.web_embed_url, language), experimental,
                           language)) {
        return;
      }
      break;
    case SlotCard::own: break;
  }
  jewish_history_card(ui, palette, data, view, language, dt, multiplier);
}

void jewish_history_card(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                         DisplayLanguage language, float dt, float multiplier) {
  // The scroll state and both caches are kept in the view, so they last from frame to frame. The
  // panel uses at most one of the caches in a frame, depending on which form of the text there is.
  board_card_frame(ui, palette, jewish_history_title(language), [&](Ui& body) {
    jewish_history_panel(body, palette, data, view.jewish_history_scroll, view.jewish_history_layout,
                         view.jewish_history_rich, dt, multiplier, language);
  });
}

void jewish_history_panel(Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                          AutoScrollState& scroll_state, ParagraphGalleyCache& paragraph_cache,
                          RichTextCache& rich_cache, float dt, float multiplier, DisplayLanguage language) {
  constexpr std::string_view key = "jewish_history_left";
  const float size = 18 * board_scale(ui.ctx());
  // A page wins over the plain text and is drawn by jewish_history_text with its own cache.
  // Whichever form is shown uses the same key and scroll state.
  const std::string_view page = unicode::trim(data.jewish_history_page);
  if (!page.empty()) {
    jewish_history_text(ui, key, palette, page, rich_cache, scroll_state, size, dt, multiplier);
    return;
  }
  // With neither page nor text, a message stands in and takes the same path as a real text: the
  // English one is laid out as a justified paragraph, the Hebrew one is aligned to the right.
  std::string_view text = unicode::trim(data.jewish_history);
  if (text.empty()) {
    text = by_language(language, "No Jewish History available for this date.", "לא נמצאה היסטוריה לתאריך זה");
  }
  if (plain_text_form(text) == PlainTextForm::justified) {
    cached_paragraph_galley(paragraph_cache, ui, text, size);
    auto_scroll_text_panel(ui, key, palette, paragraph_cache.text, Align::min, scroll_state, size, dt, multiplier);
    return;
  }
  // Hebrew (or no letters at all) reads from the right in either board language.
  auto_scroll_text_panel(ui, key, palette, text, Align::max, scroll_state, size, dt, multiplier);
}

void disabled_panel_card(Ui& ui, const BoardPalette& palette, std::string_view title, DisplayLanguage language) {
  board_card_frame(ui, palette, title, [&](Ui& body) { disabled_notice(body, language, palette); });
}

void disabled_notice(Ui& ui, DisplayLanguage language, const BoardPalette& palette) {
  // The label goes into a child column, and the space it took is then claimed in the card's body.
  // Its size is a fixed 14, not multiplied by the board's scale as the other texts are.
  Ui column = ui.child(ui.available_rect(), kit::Layout::top_down(Align::min));
  column.label(kit::LayoutJob::logical(std::string(by_language(language, "Disabled in settings", "מושבת בהגדרות")),
                                       FontId::proportional(14), palette[ROLE_SECONDARY_TEXT]));
  ui.allocate_rect(column.min_rect());
}

// [SECTION] Daily thought and laws and customs

void board_notes_row(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                     DisplayLanguage language, bool show_daily_thought, bool show_laws_and_customs, float dt,
                     float multiplier) {
  const std::size_t n = (show_daily_thought ? 1 : 0) + (show_laws_and_customs ? 1 : 0);
  // Returning here also keeps the share 1/n from dividing by zero. With both cards each gets 0.5
  // of the width, with one card it gets all of it.
  if (n == 0) return;
  const std::vector<Size> sizes(n, Size::relative(1.0f / static_cast<float>(n)));
  auto cells = kit::strip(ui, kit::Axis::horizontal, sizes);
  // Counts the cells handed out, so that with the daily thought off the laws and customs land in
  // cell 0 and not in a cell that does not exist.
  std::size_t i = 0;
  if (show_daily_thought) {
    // A blank thought is replaced by a message. The laws and customs are passed on as they are,
    // and a blank text there leaves a titled card with an empty body.
    const std::string_view thought =
        unicode::trim(data.daily_thought).empty()
            ? by_language(language, "No Daily Thought available for this date.", "לא נמצאה חשיבה יומית לתאריך זה")
            : std::string_view(data.daily_thought);
    text_card(cells[i++], palette, language, by_language(language, "Daily Thought", "חשיבה יומית"), thought,
              "daily_thought", view.daily_thought_scroll, dt, multiplier);
  }
  if (show_laws_and_customs) {
    text_card(cells[i++], palette, language, by_language(language, "Laws and Customs", "הלכות ומנהגים"),
              data.laws_and_customs, "laws_and_customs", view.laws_and_customs_scroll, dt, multiplier);
  }
}

// `key` and `scroll_state` belong together: each card of the row passes its own pair, so that the
// two scroll independently of each other.
void text_card(Ui& ui, const BoardPalette& palette, DisplayLanguage language, std::string_view title,
               std::string_view text, std::string_view key, AutoScrollState& scroll_state, float dt,
               float multiplier) {
  board_card_frame(ui, palette, title, [&](Ui& body) {
    text_card_panel(body, palette, text, key, scroll_state, dt, multiplier, language);
  });
}

void text_card_panel(Ui& ui, const BoardPalette& palette, std::string_view text, std::string_view key,
                     AutoScrollState& scroll_state, float dt, float multiplier, DisplayLanguage language) {
  // The trimmed view serves only the tests below; the text itself goes on untrimmed.
  const std::string_view t = unicode::trim(text);
  if (t.empty()) return;
  const float size = 18 * board_scale(ui.ctx());
  // The justified string is a temporary that lives until the call ends. That is long enough,
  // because the panel copies the text into its label while it draws and keeps no view of it.
  if (plain_text_form(t) == PlainTextForm::justified) {
    // This row keeps no layout cache: the paragraphs are justified afresh every frame.
    auto_scroll_text_panel(ui, key, palette, layout_justified_paragraphs(ui, text, size), Align::min, scroll_state,
                           size, dt, multiplier);
    return;
  }
  // Here the alignment follows the board's language and not the text's: a Hebrew text on an
  // English board is aligned to the left, where the Jewish History panel would align it to the
  // right.
  const Align align = language == DisplayLanguage::hebrew ? Align::max : Align::min;
  auto_scroll_text_panel(ui, key, palette, text, align, scroll_state, size, dt, multiplier);
}

// [SECTION] Lower row

void board_lower_row(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                     DisplayLanguage language, const config::PaymentsConfig& payments, const BoardTextures& textures,
                     float dt, float multiplier) {
  // The outer cells take 20% and 24% of the width and the middle one what is left, at most 56%.
  auto cells = kit::strip(ui, kit::Axis::horizontal, {Size::relative(0.2f), Size::remainder(), Size::relative(0.24f)});
  // The live stream never takes this row.
  const config::ExperimentalConfig no_live_stream;
  // Payments name a single slot to replace, so at most one of the three cells turns into the
  // donations card. The card it displaces is not drawn, so its scroll state stands still and goes
  // on from the same place when the card returns.
  const auto donations = [&](PaymentReplacePanel slot) {
    return slot_card(slot, payments, no_live_stream) == SlotCard::donations;
  };
  if (donations(PaymentReplacePanel::tehillim)) {
    donations_card(cells[0], palette, language, payments, textures, view.repaint);
  } else {
    tehillim_card(cells[0], palette, data, view, language, dt, multiplier);
  }
  if (donations(PaymentReplacePanel::daily_study)) {
    donations_card(cells[1], palette, language, payments, textures, view.repaint);
  } else {
    daily_study_card(cells[1], palette, data, view, language, dt, multiplier);
  }
  if (donations(PaymentReplacePanel::mispalelim)) {
    donations_card(cells[2], palette, language, payments, textures, view.repaint);
  } else {
    yahrzeits_card(cells[2], palette, data, view, language, dt, multiplier);
  }
}

void tehillim_card(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                   DisplayLanguage language, float dt, float multiplier) {
  board_card_frame(ui, palette, by_language(language, "Tehillim", "תהילים"),
                   [&](Ui& body) { tehillim_panel(body, palette, data, view.tehillim_scroll, dt, multiplier); });
}

void tehillim_panel(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, AutoScrollState& state,
                    float dt, float multiplier) {
  const float s = board_scale(ui.ctx());
  // The label form bypasses the scroll area and leaves `state` alone, so a longer text shown later
  // resumes from whatever was stored. An empty text is not a label and goes on to the panel, which
  // draws nothing for it.
  if (tehillim_is_single_label(data.tehillim)) {
    Ui centred = ui.child(ui.available_rect(), kit::Layout::centered_and_justified(kit::Direction::left_to_right));
    centred.label(std::string(unicode::trim(data.tehillim)), FontId::proportional(46 * s), palette[ROLE_PRIMARY_TEXT]);
    fill_area(ui);
    return;
  }
  auto_scroll_text_panel(ui, "tehillim", palette, data.tehillim, Align::max, state, 20 * s, dt, multiplier);
}

void yahrzeits_card(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                    DisplayLanguage language, float dt, float multiplier) {
  board_card_frame(ui, palette, by_language(language, "Yahrzeits", "ימי המתפללים"),
                   [&](Ui& body) { mispalelim_panel(body, palette, data, view, language, dt, multiplier); });
}

void mispalelim_panel(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      DisplayLanguage language, float dt, float multiplier) {
  // Only the first two entries are shown. A missing entry is read as an empty view, so a list of
  // none or one needs no case of its own.
  const std::string_view a = data.mispalelim.size() > 0 ? std::string_view(data.mispalelim[0]) : std::string_view{};
  const std::string_view b = data.mispalelim.size() > 1 ? std::string_view(data.mispalelim[1]) : std::string_view{};
  // The message appears only when both entries are blank. With one of them blank, both boxes are
  // still drawn and that one stays empty.
  if (unicode::trim(a).empty() && unicode::trim(b).empty()) {
    yahrzeit_list(ui, palette, language);
    return;
  }
  auto cells = kit::strip(ui, kit::Axis::horizontal, {Size::relative(0.5f), Size::remainder()});
  mispalelim_box(cells[0], palette, "mispalelim_left", a, view.mispalelim_scroll_a, dt, multiplier);
  mispalelim_box(cells[1], palette, "mispalelim_right", b, view.mispalelim_scroll_b, dt, multiplier);
}

void mispalelim_box(Ui& ui, const BoardPalette& palette, std::string_view key, std::string_view text,
                    AutoScrollState& scroll_state, float dt, float multiplier) {
  kit::Frame frame;
  frame.stroke = {1.0f, palette[ROLE_CARD_STROKE]};
  frame.inner = kit::Margin::same(10);
  frame.fill = palette[ROLE_CARD_FILL];
  frame.rounding = 6;
  // The box is its cell, on whole pixels: a 1-point line on a fractional edge falls half outside
  // the cell's clip and vanishes. The text scrolls inside the box and never pushes it past the cell.
  const kit::Rect cell = ui.available_rect();
  // The whole cell is claimed before either early return, so the layout around it does not depend
  // on whether the box had room to be drawn.
  ui.allocate_rect(cell);
  // Rounding goes inwards: a cell from 10.3 to 110.7 gives a box from 11 to 110, which cannot
  // reach outside the cell.
  const kit::Rect box{{std::ceil(cell.min.x), std::ceil(cell.min.y)}, {std::floor(cell.max.x), std::floor(cell.max.y)}};
  // A very small cell can turn inside out: 10.3 to 10.7 rounds to 11 and 10, a width of −1. The
  // negated comparison also catches NaN.
  if (!(box.width() > 0 && box.height() > 0)) return;
  ui.painter().rect(box, frame.rounding, frame.fill, frame.stroke);
  const kit::Rect content = frame.content_rect(box);
  // The margins of 10 on each side leave nothing for the text in a box of 20 or less. The box is
  // painted all the same, but the text is skipped and its scroll does not advance.
  if (!(content.width() > 0 && content.height() > 0)) return;
  Ui inside = ui.child(content, std::nullopt, content);
  // The minimum of {0, 0} replaces the panels' default of 64 by 64, which would make the scroll
  // area larger than a small box.
  auto_scroll_text_panel(inside, key, palette, text, Align::center, scroll_state, 18 * board_scale(ui.ctx()),
                                 dt, multiplier, {0, 0});
}

// Shows a message and no entries: mispalelim_panel calls it when both of its texts are blank.
void yahrzeit_list(Ui& ui, const BoardPalette& palette, DisplayLanguage language) {
  const float s = board_scale(ui.ctx());
  Ui centred = ui.child(ui.available_rect(), kit::Layout::centered_and_justified(kit::Direction::top_down));
  centred.label(kit::LayoutJob::logical(std::string(by_language(language, "No yahrzeits listed", "אין יארצייטן רשומים")),
                                        FontId::proportional(20 * s), palette[ROLE_SECONDARY_TEXT]));
  fill_area(ui);
}

void daily_study_card(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      DisplayLanguage language, float dt, float multiplier) {
  board_card_frame(ui, palette, by_language(language, "Daily Study", "שיעורי לימוד"), [&](Ui& body) {
    // The scroll settings travel as one bundle with a pointer to the state in the view, so the
    // position reached in this frame is kept for the next one. The view must stay alive while the
    // card is drawn.
    daily_study_panel(body, palette, data, {"daily_study", &view.daily_study_scroll, dt, multiplier});
  });
}

void daily_study_panel(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, const BoxScroll& scroll) {
  // Below a scale of 1 the starting size drops by more than the scale does: scale 1 gives 18,
  // while 0.9 gives 14 · 0.9 = 12.6 and not 16.2. The smallest size is scaled too, so the range
  // between the two shrinks along with the board.
  const float s = board_scale(ui.ctx());
  // Lines that do not fit at the board's smallest size scroll through the box.
  fit_text_in_box(ui, palette, data.shiurei_limud, s < 1 ? 14 * s : 18 * s, BOARD_TEXT_FLOOR * s, scroll);
}

}  // namespace halvoro::ui
