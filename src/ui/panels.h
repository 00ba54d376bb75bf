#pragma once
// The board's text panels: the header's right-hand slot, the main row's two side slots, the
// daily-thought row and the lower row. Each draws into the strip cell it is given. A slot that the
// donations card or the live stream may take asks, in this order: the donations card, the live
// stream, then its own card.

#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/ui/fit_text.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// [SECTION] Slot choice

// What a slot shows this frame.
enum class SlotCard { donations, live_stream, disabled, own };

// The card for the slot that `slot` names (the values of `payments.replace` name every slot that
// may be replaced). `panel_enabled` is false only for a Jewish History panel switched off in the
// settings: the donations card still takes it, the live stream does not.
SlotCard slot_card(config::PaymentReplacePanel slot, const config::PaymentsConfig& payments,
                   const config::ExperimentalConfig& experimental, bool panel_enabled = true);

// How a plain text is shown: any Hebrew letter makes it Hebrew (visual order); else any ASCII
// letter makes it a justified English text; else (digits, punctuation, other scripts) it is shown
// like Hebrew.
enum class PlainTextForm { hebrew, justified, other };
PlainTextForm plain_text_form(std::string_view text);

// The Tehillim text fits one large centred label: not blank, at most 22 bytes and one line once
// trimmed.
bool tehillim_is_single_label(std::string_view tehillim);

// [SECTION] Slots and rows

// The header's right-hand column in the heritage theme (a card of its own) ...
void heritage_header_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                          config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                          const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                          float multiplier);
// ... and inside the header band of the other themes (within the band column's margin).
void band_header_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                      const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                      float multiplier);

// The main row's left slot.
void jewish_history_slot(kit::Ui& ui, const BoardPalette& palette, config::DisplayLanguage language,
                         const config::PaymentsConfig& payments, const BoardTextures& textures,
                         const data::DisplayData& data, const config::ExperimentalConfig& experimental,
                         BoardViewState& view, float dt, float multiplier);
// The main row's right slot.
void hayom_yom_en_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                       const config::ExperimentalConfig& experimental, const config::PaymentsConfig& payments,
                       const BoardTextures& textures, float dt, float multiplier);

// The daily-thought row, with which of its two cards to show.
void board_notes_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                     config::DisplayLanguage language, bool show_daily_thought, bool show_laws_and_customs, float dt,
                     float multiplier);

// The lower row: Tehillim, daily study and the yahrzeits.
void board_lower_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                     config::DisplayLanguage language, const config::PaymentsConfig& payments,
                     const BoardTextures& textures, float dt, float multiplier);

// [SECTION] Cards and bodies

// The heritage header slot when the donations card does not take it: the live stream or the card.
void hayom_yom_he_slot(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                       config::DisplayLanguage language, const config::ExperimentalConfig& experimental, float dt,
                       float multiplier);
void hayom_yom_he_panel(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                        AutoScrollState& scroll_state, float dt, float multiplier);
void hayom_yom_en_panel(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                        float dt, float multiplier);

void jewish_history_card(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                         config::DisplayLanguage language, float dt, float multiplier);
void jewish_history_panel(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                          AutoScrollState& scroll_state, ParagraphGalleyCache& paragraph_cache,
                          RichTextCache& rich_cache, float dt, float multiplier, config::DisplayLanguage language);
// A card whose body says that the panel is switched off in the settings.
void disabled_panel_card(kit::Ui& ui, const BoardPalette& palette, std::string_view title,
                         config::DisplayLanguage language);
void disabled_notice(kit::Ui& ui, config::DisplayLanguage language, const BoardPalette& palette);

// A titled card whose body is `text`, scrolling by itself.
void text_card(kit::Ui& ui, const BoardPalette& palette, config::DisplayLanguage language, std::string_view title,
               std::string_view text, std::string_view key, AutoScrollState& scroll_state, float dt, float multiplier);
void text_card_panel(kit::Ui& ui, const BoardPalette& palette, std::string_view text, std::string_view key,
                     AutoScrollState& scroll_state, float dt, float multiplier, config::DisplayLanguage language);

void tehillim_card(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                   config::DisplayLanguage language, float dt, float multiplier);
void yahrzeits_card(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                    config::DisplayLanguage language, float dt, float multiplier);
void daily_study_card(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      config::DisplayLanguage language, float dt, float multiplier = 1.0f);
void tehillim_panel(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, AutoScrollState& state,
                    float dt, float multiplier);
void mispalelim_panel(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      config::DisplayLanguage language, float dt, float multiplier);
void mispalelim_box(kit::Ui& ui, const BoardPalette& palette, std::string_view key, std::string_view text,
                    AutoScrollState& scroll_state, float dt, float multiplier);
void yahrzeit_list(kit::Ui& ui, const BoardPalette& palette, config::DisplayLanguage language);
// Lines that do not fit at the smallest size scroll with `scroll`.
void daily_study_panel(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                       const BoxScroll& scroll = {});

}  // namespace halvoro::ui
