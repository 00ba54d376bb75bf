#pragma once
// Text measured and laid out through the toolkit's fonts of the current frame.

#include <memory>
#include <string>
#include <string_view>

#include "src/ui/kit/color.h"
#include "src/ui/kit/fonts.h"
#include "src/ui/kit/galley.h"
#include "src/ui/kit/ui.h"

namespace halvoro::ui::kit {

// One unwrapped line in the proportional family at size × scale.
std::shared_ptr<const Galley> layout_title_galley(const FontBook& fonts, std::string text, float size, float scale,
                                                  Color32 colour);
// The width of one space in the font.
float space_width(const FontBook& fonts, const FontId& font);
// The width of the text as one unwrapped line (0 for an empty text), in either order.
float text_width(const FontBook& fonts, std::string_view text, const FontId& font);
inline float text_width(const FontBook& fonts, const text::VisualText& text, const FontId& font) {
  return text_width(fonts, text.str(), font);
}
// The same in the proportional family at `size`.
float text_width_at_size(const FontBook& fonts, std::string_view text, float size);

inline std::shared_ptr<const Galley> layout_title_galley(const Ui& ui, std::string text, float size, float scale,
                                                         Color32 colour) {
  return layout_title_galley(ui.ctx().fonts(), std::move(text), size, scale, colour);
}
inline float space_width(const Ui& ui, const FontId& font) { return space_width(ui.ctx().fonts(), font); }
inline float text_width(const Ui& ui, std::string_view text, const FontId& font) {
  return text_width(ui.ctx().fonts(), text, font);
}
inline float text_width(const Ui& ui, const text::VisualText& text, const FontId& font) {
  return text_width(ui.ctx().fonts(), text, font);
}
inline float text_width_at_size(const Ui& ui, std::string_view text, float size) {
  return text_width_at_size(ui.ctx().fonts(), text, size);
}

}  // namespace halvoro::ui::kit
