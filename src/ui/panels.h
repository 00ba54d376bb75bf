#pragma once
// The board's text panels: the header's right-hand slot, the main row's two side slots, the
// daily-thought row and the lower row. Each draws into the strip cell it is given.

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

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

}  // namespace halvoro::ui
