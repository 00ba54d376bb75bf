/*
 * Each helper builds a job with no wrap width and hands it to `layout`, so repeated measuring can
 * reuse the layouts the font book keeps.
 */
#include "src/ui/kit/measure.h"

namespace halvoro::ui::kit {

std::shared_ptr<const Galley> layout_title_galley(const FontBook& fonts, std::string text, float size, float scale,
                                                  Color32 colour) {
  return layout(fonts, LayoutJob::simple(std::move(text), FontId::proportional(size * scale), colour));
}

float text_width(const FontBook& fonts, std::string_view text, const FontId& font) {
  // White: the colour does not change the width.
  const auto g = layout(fonts, LayoutJob::simple(std::string(text), font, WHITE));
  // With line breaks in the text this is the widest row.
  return g->rect.width();
}

float space_width(const FontBook& fonts, const FontId& font) {
  // Not zero, since only wrapped rows drop their trailing spaces.
  return text_width(fonts, " ", font);
}

float text_width_at_size(const FontBook& fonts, std::string_view text, float size) {
  return text_width(fonts, text, FontId::proportional(size));
}

}  // namespace halvoro::ui::kit
