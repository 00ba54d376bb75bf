#pragma once
// The settings windows' palette: a warm dark brown and off-white with gold accents. Every colour is
// fully opaque; `u32` and `vec4` give the forms Dear ImGui takes.

#include <imgui.h>

#include <cstdint>

namespace halvoro::app::settings::kit {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr ImU32 u32(Rgb c, float alpha = 1.0f) {
  return IM_COL32(c.r, c.g, c.b, static_cast<int>(alpha * 255.0f + 0.5f));
}
inline ImVec4 vec4(Rgb c, float alpha = 1.0f) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha); }

namespace palette {
inline constexpr Rgb DARK_BROWN{31, 21, 15};       // card bodies, bars, task buttons; text on light fills
inline constexpr Rgb OFF_WHITE{236, 235, 224};     // default text; title and heading bands
inline constexpr Rgb GOLD{210, 163, 58};           // primary buttons, pressed widgets, selection, bar borders
inline constexpr Rgb RULE_GREY{157, 156, 146};     // 1 px borders; 2 px window borders
inline constexpr Rgb DARK_EDGE{61, 50, 41};        // idle button border, secondary button fill
inline constexpr Rgb LIGHT_GREY{214, 213, 201};    // idle fill of plain buttons; the SAVED mark
inline constexpr Rgb TAN{218, 196, 150};           // hovered fill of plain buttons
inline constexpr Rgb MUTED_BROWN{76, 70, 62};      // the page heading's sentence
inline constexpr Rgb ALERT_RED{255, 128, 128};     // status lines, issue counts
inline constexpr Rgb WARNING_SALMON{255, 174, 154};// the save bar's request to fix issues
// READY TO START, on the dark brown card body: (48, 120, 76) made lighter, same hue, so that its
// antialiased bold strokes as drawn still read there at 4.5:1 or more.
inline constexpr Rgb READY_GREEN{72, 170, 108};
inline constexpr Rgb WINDOW_TAUPE{143, 140, 126};  // fill of both settings windows

// Strong labels that set no colour of their own stand mostly on the dark brown card body: gold reads
// there and sets them apart from the off-white body text.
inline constexpr Rgb EMPHASIS = GOLD;
}  // namespace palette

}  // namespace halvoro::app::settings::kit
