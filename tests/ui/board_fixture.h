#pragma once
// A headless board: a toolkit context without Dear ImGui, the board's style, and the fake font
// (every character half its size wide, rows as high as the size), with helpers that pick the
// recorded shapes apart.

#include <string>
#include <vector>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace halvoro::ui::testing {

inline constexpr float FAKE_EM = 0.5f;

struct HeadlessBoard {
  kit::Context ctx;
  explicit HeadlessBoard(kit::Vec2 screen = {1280, 720}, config::ThemePreset theme = config::ThemePreset::heritage) {
    ctx.set_screen_size(screen);
    ctx.fonts().use_fixed_advance(FAKE_EM);
    install_style(ctx, theme);
  }
  // Runs `draw` in a fresh frame inside a central panel without margins (the area is the screen).
  template <class F>
  const kit::ShapeList& in_panel(F&& draw) {
    ctx.begin_frame();
    kit::central_panel(ctx, kit::Frame{}, [&](kit::Ui& ui) { draw(ui); });
    return ctx.layers()[0].shapes;
  }
  const kit::ShapeList& shapes(std::size_t layer = 0) const { return ctx.layers()[layer].shapes; }
};

template <class T>
std::vector<T> shapes_of(const kit::ShapeList& list) {
  std::vector<T> out;
  for (const auto& s : list)
    if (const T* t = std::get_if<T>(&s.shape)) out.push_back(*t);
  return out;
}

// Text shapes with what they draw.
struct DrawnText {
  std::string text;
  kit::Rect rect;  // on the screen
  float size = 0;
  kit::FontFamily family;
  kit::Color32 colour;
  kit::Rect clip;
};
inline std::vector<DrawnText> texts_of(const kit::ShapeList& list) {
  std::vector<DrawnText> out;
  for (const auto& s : list) {
    const auto* t = std::get_if<kit::TextShape>(&s.shape);
    if (t == nullptr) continue;
    const auto& fmt = t->galley->job.sections.at(0).format;
    out.push_back({t->galley->text(), t->galley->rect.translate(t->pos), fmt.font.size, fmt.font.family,
                   t->color.value_or(fmt.color), s.clip});
  }
  return out;
}
inline const DrawnText* find_text(const std::vector<DrawnText>& texts, const std::string& text) {
  for (const auto& t : texts)
    if (t.text == text) return &t;
  return nullptr;
}

// A small day: two zmanim (the second next), one service, a class, the header texts and a ticker.
inline data::DisplayData small_day() {
  data::DisplayData d;
  d.clock_text = "10:15:30 am";
  d.weekday_en = "Monday";
  d.weekday_he = "יום שני";
  d.hebrew_date_text = "ט״ו שבט תשפ״ו";
  d.civil_date_text = "February 2, 2026";
  d.parsha_text = "פרשת בשלח";
  d.special_day_text = "ראש השנה לאילנות";
  d.upcoming_text = "שבת שירה";
  d.zmanim = {{"6:51", "Sunrise", {}, false}, {"9:38", "Latest Shema", {}, true}};
  d.services = {{"7:00 am", "Shacharis", {}, false}};
  d.classes = {{"8:00 pm", "Gemara", {}, false}};
  d.hayom_yom_he_title = "היום יום";
  d.hayom_yom_en_title = "Hayom Yom";
  d.bottom_status = "Welcome";
  d.ticker_line = "Announcements";
  return d;
}

}  // namespace halvoro::ui::testing
