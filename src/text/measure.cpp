/*
 * Lays text out through the kit and hands back either the galley itself or just its width. The
 * width helpers all end in `text_width`, so they measure with the same layout call that
 * `layout_title_galley` uses.
 */
#include "src/text/measure.h"

namespace halvoro::text {

using ui::kit::FontId;
using ui::kit::LayoutJob;

std::shared_ptr<const ui::kit::Galley> layout_title_galley(const ui::kit::FontBook& fonts, std::string text, float size,
                                                           float scale, ui::kit::Color32 colour) {
  return ui::kit::layout(fonts, LayoutJob::simple(std::move(text), FontId::proportional(size * scale), colour));
}

float text_width(const ui::kit::FontBook& fonts, std::string_view text, const FontId& font) {
  // White: the colour does not change the width.
  const auto g = ui::kit::layout(fonts, LayoutJob::simple(std::string(text), font, ui::kit::WHITE));
  return g->rect.width();
}

float space_width(const ui::kit::FontBook& fonts, const FontId& font) {
  return text_width(fonts, " ", font);
}

// Takes the final size: unlike `layout_title_galley` it applies no scale, so the caller multiplies
// first.
float text_width_at_size(const ui::kit::FontBook& fonts, std::string_view text, float size) {
  return text_width(fonts, text, FontId::proportional(size));
}

}  // namespace halvoro::text
