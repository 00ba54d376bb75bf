#pragma once
// What the settings widget kit drew in one frame, for tests: every kit widget records its window,
// its id path, its visible label, its rectangle on screen, whether it took input, its kind, its
// value as text, and the colour of the text it drew with the colour drawn under that text (so a
// test can measure what an owner reads). Recording happens only while a registry is installed (`install_registry`); the
// board itself never installs one, so drawing costs nothing extra there.

#include <optional>

#include "src/app/settings/kit/palette.h"
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::app::settings::kit {

enum class WidgetKind {
  label,
  button,
  task_button,
  check_box,
  combo,
  drag,
  slider,
  text_field,
  multiline,
  collapsing,
  option,  // one entry of an open drop-down list
};

struct WidgetRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float center_x() const { return (x0 + x1) / 2; }
  float center_y() const { return (y0 + y1) / 2; }
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

struct WidgetRecord {
  std::string window;  // the top-level window's title
  std::string path;    // the id scopes and the widget's id, joined by "/"
  std::string label;   // the text shown on or beside the widget
  std::string drawn;   // that text's glyphs as drawn, left to right (visual order; rows joined by line breaks)
  WidgetRect rect;
  bool enabled = true;
  bool visible = true;  // not clipped away (for example scrolled out of its area)
  WidgetKind kind = WidgetKind::label;
  std::string value;  // a check box "true"/"false", a number, a text, an open section "open"/"closed"
  // The text's colour and the opaque colour under it; unset when the widget draws no text.
  std::optional<Rgb> text_color;
  std::optional<Rgb> back_color;
  bool selected = false;  // an option: the list's current one, marked
  bool marked = false;    // a field named by a configuration issue
  // A text field: the opaque colour around it, and its focus outline's colour while it has the
  // keyboard focus.
  std::optional<Rgb> around;
  std::optional<Rgb> focus_outline;
};

// The contrast ratio of two opaque colours (1 to 21), by relative luminance.
double contrast_ratio(Rgb a, Rgb b);

class WidgetRegistry {
 public:
  // Forgets the previous frame's widgets.
  void begin_frame() { widgets_.clear(); }
  void record(WidgetRecord r) { widgets_.push_back(std::move(r)); }

  const std::vector<WidgetRecord>& widgets() const { return widgets_; }
  // The first widget of this frame whose path equals `path`, or whose path ends in "/" + `path`.
  const WidgetRecord* by_path(std::string_view path) const;
  // The first widget of this frame whose label equals `label` (optionally of one kind).
  const WidgetRecord* by_label(std::string_view label, std::optional<WidgetKind> kind = std::nullopt) const;
  // The path when one matches, else the label.
  const WidgetRecord* find(std::string_view path_or_label) const;
  // Every label drawn this frame (any kind), in drawing order.
  std::vector<std::string> labels() const;

 private:
  std::vector<WidgetRecord> widgets_;
};

// The registry kit widgets record into on this thread, or none.
void install_registry(WidgetRegistry* registry);
WidgetRegistry* installed_registry();

}  // namespace halvoro::app::settings::kit
