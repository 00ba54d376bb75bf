#pragma once
// The settings widget kit's general widgets: what both settings windows (the Owner Center and the
// first-run wizard) are built from, on top of Dear ImGui 1.86, with what that version lacks written
// once here. Every widget is drawn immediately into the current ImGui window and keeps no state of
// its own; every one records itself in the test registry when one is installed (registry.h).
//
// Rules every page follows:
// - Text from the draft or from a server is never a format string and never an ImGui label: the kit
//   draws it itself (labels, button faces, combo options), so "%" or "##" in an owner's text shows
//   as written and cannot change an id. Widgets take a fixed `id` for that reason.
// - Draw with these functions rather than raw ImGui where one exists: rows, frames and the
//   registry only see kit widgets.
// - Drawing never changes the draft: numeric fields show a value outside their range at the
//   nearer end and write only what the owner sets; a widget that is not drawn changes nothing.
//
// The blocks made of these (settings header, cards, page headings, task, primary and secondary
// buttons) are in blocks.h.

#include <imgui.h>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "src/app/settings/kit/palette.h"
#include "src/app/settings/kit/registry.h"
#include "src/base/numeric.h"

namespace halvoro::ui::kit {
class FontBook;
}

namespace halvoro::app::settings::kit {

// ------------------------------------------------------------------------------------------------
// [SECTION] Frame of the kit, style, fonts and id scopes

// Text sizes in points that the blocks use; body text uses the theme's size (0 below).
inline constexpr float HEADER_TITLE_SIZE = 22;   // OWNER CENTER
inline constexpr float HEADING_TITLE_SIZE = 21;  // page heading titles
inline constexpr float CARD_TITLE_SIZE = 15;     // card titles and task buttons
inline constexpr float HEADING_TEXT_SIZE = 14;   // page heading sentences
inline constexpr float PRODUCT_LINE_SIZE = 13;   // HALVORO in the header
inline constexpr float BODY_SIZE = 0;

// Installs the board's font book for the kit while a settings window is drawn; without one (or with
// the book's test font) every size draws with Dear ImGui's current font. One per frame, around the
// settings window.
class KitFrame {
 public:
  explicit KitFrame(const ui::kit::FontBook* fonts);
  ~KitFrame();
  KitFrame(const KitFrame&) = delete;
  KitFrame& operator=(const KitFrame&) = delete;

 private:
  const ui::kit::FontBook* previous_;
};

// The settings style over the content of the current window: off-white text; plain buttons and
// widgets light grey at rest, tan under the pointer, gold while pressed, with dark edge borders and
// square corners; gold text selection; frames of text and number fields in dark edge so their
// off-white text reads.
class SettingsStyle {
 public:
  SettingsStyle();
  ~SettingsStyle();
  SettingsStyle(const SettingsStyle&) = delete;
  SettingsStyle& operator=(const SettingsStyle&) = delete;
};

// Text of one size until the scope ends; `strong` takes the bold face. Size 0 is the body size.
class FontScope {
 public:
  explicit FontScope(float size, bool strong = false);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  bool pushed_ = false;
};

// An id scope: ImGui's id stack and the registry's path get `name` (and `index`, for rows of a
// list: "owner_shiur/2"). Widgets inside are told apart from those of other rows.
class IdScope {
 public:
  explicit IdScope(std::string_view name);
  IdScope(std::string_view name, std::size_t index);
  ~IdScope();
  IdScope(const IdScope&) = delete;
  IdScope& operator=(const IdScope&) = delete;
};

// A text colour for everything drawn until the scope ends (labels and button faces without their
// own colour).
class TextColor {
 public:
  explicit TextColor(Rgb color);
  ~TextColor();
  TextColor(const TextColor&) = delete;
  TextColor& operator=(const TextColor&) = delete;
};

// What lies under the widgets drawn until the scope ends, for the registry's record of what an
// owner reads (frames with a fill and open lists set it themselves; a window sets its own fill).
class BackColor {
 public:
  explicit BackColor(Rgb color);
  ~BackColor();
  BackColor(const BackColor&) = delete;
  BackColor& operator=(const BackColor&) = delete;
};

// Fields whose id paths are listed get a red outline until the scope ends: the fields that the
// draft's configuration issues name.
class MarkedFields {
 public:
  explicit MarkedFields(std::vector<std::string> paths);
  ~MarkedFields();
  MarkedFields(const MarkedFields&) = delete;
  MarkedFields& operator=(const MarkedFields&) = delete;

 private:
  std::vector<std::string> previous_;
};

// ------------------------------------------------------------------------------------------------
// [SECTION] Layout: space, rows, frames, grids, scroll areas, separators

// Vertical space in points, on top of the usual spacing between items.
void vertical_space(float points);

// The width still available at the cursor, inside the current frame's inner margins.
float available_width();

// Makes the current frame or group at least `width` wide, measured from the cursor (call it first
// in a frame's body, as the blocks do).
void min_width(float width);

// A row: the body's kit widgets are placed left to right. `wrap_row` starts a new line whenever the
// next widget would pass the right edge; `row` never wraps.
void row(const std::function<void()>& body);
void wrap_row(const std::function<void()>& body);

// A separator: in a row a vertical rule with 6 points on either side, else a horizontal rule.
void separator();

struct Margin {
  float left = 0, right = 0, top = 0, bottom = 0;
  static Margin all(float v) { return {v, v, v, v}; }
  static Margin symmetric(float x, float y) { return {x, x, y, y}; }
};

// A box around its body: fill and border (drawn inside the box), inner margin between border and
// body, outer margin around the box. The box is as wide as its body (use `min_width`); the body
// sees the width left of the line less the margins as its available width, and its text wraps there.
struct FrameStyle {
  std::optional<Rgb> fill;
  std::optional<Rgb> border;
  float border_width = 1;
  Margin inner;
  Margin outer;
};
void frame(const FrameStyle& style, const std::function<void()>& body);

// A grid of `columns` columns: call `next_cell()` before each cell's widgets; cells fill rows left
// to right. `spacing` is between columns (x) and rows (y).
void grid(std::string_view id, int columns, ImVec2 spacing, const std::function<void()>& body);
void next_cell();

// A vertical scroll area as wide as the available width (or `width`). A fixed area is always
// `max_height` tall; a content-sized one is as tall as its content up to `max_height` (it follows
// the content from the next frame on). The wheel, the scroll bar and a vertical drag that starts
// anywhere in it (touch.h) scroll it.
struct ScrollOptions {
  float max_height = 200;
  bool shrink_to_content = false;
  std::optional<float> width;
  bool to_top = false;  // shows the content from its top this frame
};
void scroll_area(std::string_view id, const ScrollOptions& options, const std::function<void()>& body);

// ------------------------------------------------------------------------------------------------
// [SECTION] Labels and tooltips

struct TextOptions {
  std::optional<Rgb> color;  // none: the text colour in force (off-white under the settings style)
  float size = BODY_SIZE;
  bool strong = false;  // bold face; without a colour of its own, the emphasis colour
  bool wrap = true;     // wraps at the available width (never in a row or a grid cell)
};

// A label of any text (drawn as written: never a format string).
void label(std::string_view text, const TextOptions& options = {});
// A strong label in the emphasis colour (or `color`).
void strong_label(std::string_view text, std::optional<Rgb> color = std::nullopt);
// A label in one colour.
void colored_label(Rgb color, std::string_view text);

// A tooltip with one label, at most the toolkit's tooltip width, while the pointer rests on the
// widget drawn just before.
void tooltip(std::string_view text);

// ------------------------------------------------------------------------------------------------
// [SECTION] Buttons

// How a button looks. Unset fields follow the settings style: light grey, tan under the pointer,
// gold while pressed, a dark edge border, and a dark brown face text (which reads on those fills).
struct ButtonStyle {
  std::optional<Rgb> fill;    // set: the fill stays the same when hovered or pressed
  std::optional<Rgb> text;
  std::optional<Rgb> border;  // set: the border stays the same when hovered or pressed
  float border_width = 1;
  ImVec2 min_size{0, 0};
  float font_size = BODY_SIZE;
  bool strong = false;
  bool align_left = false;  // the face text starts at the left padding (multi-line task buttons)
};

struct ButtonOptions {
  std::string id;  // empty: the text itself (fixed texts only; owner text needs an id)
  bool enabled = true;
  WidgetKind kind = WidgetKind::button;
};

// A button with `text` on its face (several lines when the text holds line breaks). True on the
// frame it was clicked; a disabled button is drawn dimmed and ignores clicks.
bool button(std::string_view text, const ButtonStyle& style = {}, const ButtonOptions& options = {});

// ------------------------------------------------------------------------------------------------
// [SECTION] Fields bound to the draft

// A check box with a fixed label beside it. True when clicked.
bool check_box(std::string_view label, bool& value, std::string_view id = {});

// A single-line text field; `hint` shows in the empty field. True when the text changed. The text
// is edited in the order it is stored; Hebrew in it reads in order while the field is not edited,
// and while it is, a line under the field shows it as the board will read it (multi-line fields
// alike).
struct TextFieldOptions {
  std::string_view hint;
  std::optional<float> width;  // none: the available width
  bool password = false;
};
bool text_field(std::string_view id, std::string& text, const TextFieldOptions& options = {});
// The same for an optional text: an empty field stores none.
bool optional_text_field(std::string_view id, std::optional<std::string>& text, const TextFieldOptions& options = {});

// A multi-line text field with a hint shown while it is empty and not being edited.
struct MultilineOptions {
  std::string_view hint;
  std::optional<float> width;  // none: the available width
  float height = 80;
};
bool multiline_text(std::string_view id, std::string& text, const MultilineOptions& options = {});

// A drop-down list of `options` (any text, drawn as written); the list is at least as wide as the
// closed face and its options do not wrap. `selected` outside the list shows an empty face. The
// closed face takes the text colour of its scope; the open list is always off-white on dark brown
// with the current option marked (muted brown with a gold bar).
struct ComboOptions {
  std::optional<float> width;
  std::optional<std::string_view> face;  // the closed face's text, when it is not the option's
  bool mark_current = true;              // false: a list to pick from with no current entry
};
bool combo(std::string_view id, std::size_t& selected, std::span<const std::string_view> options,
           std::optional<float> width = std::nullopt);
bool combo(std::string_view id, std::size_t& selected, std::span<const std::string_view> options,
           const ComboOptions& options_of_list);
// A drop-down over an enum whose values are the positions of `options`.
template <typename E, std::size_t N>
void enum_combo(std::string_view id, E& value, const std::array<std::string_view, N>& options) {
  std::size_t selected = static_cast<std::size_t>(value);
  if (combo(id, selected, std::span<const std::string_view>(options)) && selected < N) value = static_cast<E>(selected);
}

// A collapsing section whose identity is its title; ImGui remembers per identity whether it is open
// for the life of the process. A press opens or closes it only once it ends as a tap (touch.h). `default_open` is its state the first time it is shown. True while
// open: draw the body only then.
// `open_now` opens it this frame whatever the owner chose (a field inside is marked).
bool collapsing_section(std::string_view title, bool default_open, bool open_now = false);

// True when a field marked by `MarkedFields` has an id path starting with one of `starts`
// ("timezone", "svc_"): the section holding it is opened for the owner.
// Empty starts match nothing.
bool any_marked(std::span<const std::string_view> starts);
inline bool any_marked(std::initializer_list<std::string_view> starts) {
  return any_marked(std::span<const std::string_view>(starts.begin(), starts.size()));
}

// Numeric drag fields and sliders over a range. A bound value outside [lo, hi] shows at the nearer
// end (a NaN at lo) but stays as it is in the draft until the owner changes the field: drawing a
// page never changes the draft (validation names a stored value that is out of bounds). Integer
// fields move `speed` (0.25 by default) per point dragged and show no decimals. They change on a
// horizontal drag or a tap on the track; a vertical swipe over them scrolls instead (touch.h).
struct NumberOptions {
  std::optional<float> speed;      // drag fields: per point dragged (integers 0.25, floats 0.1)
  int decimals = 2;                // floating-point fields
  std::optional<float> width;      // none: 110 points
  std::string_view suffix;         // shown after the number, for example " min"
  std::string_view format;         // the number's printf format instead of the default ("%02u")
};

namespace detail {
template <typename T>
constexpr ImGuiDataType data_type() {
  if constexpr (std::is_same_v<T, float>) return ImGuiDataType_Float;
  else if constexpr (std::is_same_v<T, double>) return ImGuiDataType_Double;
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 1) return ImGuiDataType_S8;
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 2) return ImGuiDataType_S16;
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 4) return ImGuiDataType_S32;
  else if constexpr (std::is_signed_v<T>) return ImGuiDataType_S64;
  else if constexpr (sizeof(T) == 1) return ImGuiDataType_U8;
  else if constexpr (sizeof(T) == 2) return ImGuiDataType_U16;
  else if constexpr (sizeof(T) == 4) return ImGuiDataType_U32;
  else return ImGuiDataType_U64;
}
bool number_field(std::string_view id, ImGuiDataType type, void* value, const void* lo, const void* hi,
                  bool integer, bool slider, const NumberOptions& options, WidgetKind kind);
}  // namespace detail

template <typename T>
  requires(std::integral<T> || std::floating_point<T>) && (!std::same_as<T, bool>)
T clamp_to_range(T value, T lo, T hi) {
  if constexpr (std::floating_point<T>) {
    if (std::isnan(value)) return lo;
  }
  return num::clamp(value, lo, hi);
}

template <typename T>
  requires(std::integral<T> || std::floating_point<T>) && (!std::same_as<T, bool>)
bool drag_number(std::string_view id, T& value, T lo, T hi, const NumberOptions& options = {}) {
  T shown = clamp_to_range(value, lo, hi);
  const bool changed = detail::number_field(id, detail::data_type<T>(), &shown, &lo, &hi, std::integral<T>, false,
                                            options, WidgetKind::drag);
  if (changed) value = shown;
  return changed;
}

template <typename T>
  requires(std::integral<T> || std::floating_point<T>) && (!std::same_as<T, bool>)
bool slider_number(std::string_view id, T& value, T lo, T hi, const NumberOptions& options = {}) {
  T shown = clamp_to_range(value, lo, hi);
  const bool changed = detail::number_field(id, detail::data_type<T>(), &shown, &lo, &hi, std::integral<T>, true,
                                            options, WidgetKind::slider);
  if (changed) value = shown;
  return changed;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] For widgets written outside the kit

// Places the next item of `size` in the current row (wrapping when it must); call it before a raw
// ImGui widget drawn inside a row.
void place_next(ImVec2 size);
// Records the item just drawn in the registry.
void record_last_item(std::string_view id, std::string_view label, WidgetKind kind, std::string value);

}  // namespace halvoro::app::settings::kit
