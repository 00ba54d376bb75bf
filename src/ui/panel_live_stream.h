#pragma once
// Where the live-stream panel plugs into the slots that it may take (the Jewish History slot and
// the two Hayom Yom slots). A slot asks for it after the donations card and before its own card.

#include <string_view>

#include "src/config/app_config.h"
#include "src/config/enums.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// The card's title: the preset the URL is recognised as (not the configured preset), in `language`.
std::string_view live_stream_title(std::string_view url, config::DisplayLanguage language);

// Draws the live-stream card with `title` into the slot's area and returns true; returns false
// without drawing anything when the panel is not available, and the slot then shows its own card.
bool live_stream_card(kit::Ui& ui, const BoardPalette& palette, BoardViewState& view, std::string_view title,
                      const config::ExperimentalConfig& experimental, config::DisplayLanguage language);

}  // namespace halvoro::ui
