/*
 * Keeps a per-thread pointer to the registry in use, searches recorded widgets in drawing order,
 * and computes contrast from two colours. The pointer is not owned: install null before the
 * registry is destroyed.
 */
#include "src/app/settings/kit/registry.h"

#include <algorithm>
#include <cmath>

namespace halvoro::app::settings::kit {

namespace {
thread_local WidgetRegistry* current_registry = nullptr;
}

namespace {
double channel(std::uint8_t v) {
  const double c = v / 255.0;
  // Undoes the sRGB curve, since luminance is a weighted sum of linear light.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(Rgb c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); }
}  // namespace

double contrast_ratio(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  // Lighter over darker, so argument order does not matter; black and white give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void install_registry(WidgetRegistry* registry) { current_registry = registry; }
WidgetRegistry* installed_registry() { return current_registry; }

// The result points into the vector, so use it before the next record or begin_frame.
const WidgetRecord* WidgetRegistry::by_path(std::string_view path) const {
  for (const auto& w : widgets_) {
    if (w.path == path) return &w;
    // The character before the suffix must be a slash: "zip" finds "page/zip" but not
    // "page/myzip". The size test keeps that index from wrapping.
    if (w.path.size() > path.size() && w.path.ends_with(path) && w.path[w.path.size() - path.size() - 1] == '/')
      return &w;
  }
  return nullptr;
}

const WidgetRecord* WidgetRegistry::by_label(std::string_view label, std::optional<WidgetKind> kind) const {
  for (const auto& w : widgets_)
    if (w.label == label && (!kind || w.kind == *kind)) return &w;
  return nullptr;
}

const WidgetRecord* WidgetRegistry::find(std::string_view path_or_label) const {
  if (const auto* w = by_path(path_or_label)) return w;
  return by_label(path_or_label);
}

std::vector<std::string> WidgetRegistry::labels() const {
  std::vector<std::string> out;
  out.reserve(widgets_.size());
  for (const auto& w : widgets_) out.push_back(w.label);
  return out;
}

}  // namespace halvoro::app::settings::kit
