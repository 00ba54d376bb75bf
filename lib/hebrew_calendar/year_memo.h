// The few Hebrew years a thread asked for last, each kept with what was built for it (its
// calendar entries, its readings): a year's lists never change, and the board asks for the same
// year thousands of times before it asks for another.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "lib/hebrew_calendar/observances.h"

namespace hebcal {

template <typename T>
class YearMemo {
 public:
  // The value for (year, reckoning), built by `build(year, reckoning)` when it is not kept. The
  // reference stays valid until this memo is asked for SLOTS other years (least recently used goes).
  template <typename Build>
  const T& get(int year, Reckoning reckoning, Build&& build) {
    ++clock_;
    for (Slot& s : slots_) {
      if (s.used && s.year == year && s.reckoning == reckoning) {
        s.stamp = clock_;
        return s.value;
      }
    }
    Slot& victim = *std::min_element(slots_.begin(), slots_.end(),
                                     [](const Slot& a, const Slot& b) { return a.stamp < b.stamp; });
    victim.value = build(year, reckoning);
    victim.year = year;
    victim.reckoning = reckoning;
    victim.used = true;
    victim.stamp = clock_;
    return victim.value;
  }

  static constexpr std::size_t SLOTS = 4;

 private:
  struct Slot {
    int year = 0;
    Reckoning reckoning = Reckoning::diaspora;
    bool used = false;
    std::uint64_t stamp = 0;
    T value{};
  };
  std::array<Slot, SLOTS> slots_{};
  std::uint64_t clock_ = 0;
};

}  // namespace hebcal
