// The live-stream panel is not part of the board yet: every slot keeps its own card.

#include "src/ui/panel_live_stream.h"

namespace halvoro::ui {

bool live_stream_card(kit::Ui&, const BoardPalette&, BoardViewState&, std::string_view,
                      const config::ExperimentalConfig&, config::DisplayLanguage) {
  return false;
}

}  // namespace halvoro::ui
