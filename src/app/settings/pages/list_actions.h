#pragma once
// The deferred Remove and Move of the settings list editors. A row's button only records what it
// asks for; the list changes once, after every row of the frame has been drawn, so no row is drawn
// over a list that moved under it and at most one entry changes per frame.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace halvoro::app::settings {

struct ListActions {
  std::optional<std::pair<std::size_t, std::size_t>> exchange;
  std::optional<std::size_t> removal;

  void remove(std::size_t position) { removal = position; }
  void swap(std::size_t a, std::size_t b) { exchange = {a, b}; }

  // Carries out the recorded exchange or, when there is none, the recorded removal. Positions
  // outside the list are ignored. Returns true when the list changed.
  template <typename T>
  bool apply(std::vector<T>& list) const {
    if (exchange) {
      const auto [a, b] = *exchange;
      if (a < list.size() && b < list.size() && a != b) {
        std::swap(list[a], list[b]);
        return true;
      }
      return false;
    }
    if (removal && *removal < list.size()) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*removal));
      return true;
    }
    return false;
  }
};

}  // namespace halvoro::app::settings
