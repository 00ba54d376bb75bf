#include "src/app/settings/pages/names_boxes.h"

namespace halvoro::app::settings {

void keep_two_boxes(std::vector<std::string>& mispalelim) {
  for (std::size_t i = 2; i < mispalelim.size(); ++i) {
    mispalelim[1].push_back('\n');
    mispalelim[1] += mispalelim[i];
  }
  mispalelim.resize(2);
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
