/*
 * Converts the list of names to the text of two edit boxes and back, and text to rows and back.
 * `store_boxes` compares each box with what `shown_boxes` gives for the current list, so an
 * untouched box writes nothing. Trailing empty entries are dropped only after an edit.
 */
#include "src/app/settings/pages/names_boxes.h"

namespace halvoro::app::settings {

std::array<std::string, 2> shown_boxes(const std::vector<std::string>& mispalelim) {
  std::array<std::string, 2> boxes;
  for (std::size_t i = 0; i < mispalelim.size(); ++i) {
    if (i < 2) {
      boxes[i] = mispalelim[i];
      continue;
    }
    boxes[1].push_back('\n');
    boxes[1] += mispalelim[i];
  }
  return boxes;
}

void store_boxes(std::vector<std::string>& mispalelim, const std::array<std::string, 2>& boxes) {
  const auto shown = shown_boxes(mispalelim);
  if (boxes == shown) return;
  if (boxes[0] != shown[0]) {
    if (mispalelim.empty()) mispalelim.emplace_back();
    mispalelim[0] = boxes[0];
  }
  if (boxes[1] != shown[1]) {
    // The second box already holds entries two onward joined by line feeds, so cutting the list to
    // two loses no text: a, b, c becomes a and "b\nc" plus the edit.
    mispalelim.resize(2);
    mispalelim[1] = boxes[1];
  }
  while (!mispalelim.empty() && mispalelim.back().empty()) mispalelim.pop_back();
}

std::vector<std::string> split_rows(std::string_view text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      rows.emplace_back(text.substr(start));
      return rows;
    }
    rows.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

std::string join_rows(const std::vector<std::string>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += rows[i];
  }
  return out;
}

}  // namespace halvoro::app::settings
