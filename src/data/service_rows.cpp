/*
 * Turns service times and configured classes into display rows that hold both the formatted text
 * and the time itself. Services keep the order they arrive in, while classes are filtered and
 * sorted here.
 */
#include "src/data/service_rows.h"

#include <algorithm>

namespace halvoro::data {
namespace {

using config::ServiceKind;

const char* service_label(ServiceKind kind, config::DisplayLanguage language) {
  const bool english = language == config::DisplayLanguage::english;
  switch (kind) {
    case ServiceKind::shacharis: return english ? "Shacharis" : "שחרית";
    case ServiceKind::mincha: return english ? "Mincha" : "מנחה חול";
    case ServiceKind::maariv: return english ? "Maariv" : "מעריב חול";
  }
  // Reached only for a value outside the listed kinds, which gets an empty label.
  return "";
}

}  // namespace

std::vector<TimeRow> service_rows(const std::vector<schedule::ServiceTime>& times, config::DisplayLanguage language) {
  std::vector<TimeRow> rows;
  rows.reserve(times.size());
  for (const auto& t : times) rows.push_back({service_time_text(t.time), service_label(t.service, language), t.time, false});
  return rows;
}

std::vector<TimeRow> class_rows(const config::ClassesConfig& classes) {
  std::vector<TimeRow> rows;
  rows.reserve(classes.items.size());
  for (const auto& item : classes.items) {
    // A class whose time cannot be read is left out; the rest of the list is unaffected.
    if (auto time = schedule::read_time(item.time)) rows.push_back({service_time_text(*time), item.label_he, *time, false});
  }
  // Stability keeps classes at the same time in their configured order.
  std::stable_sort(rows.begin(), rows.end(), [](const TimeRow& a, const TimeRow& b) { return a.time < b.time; });
  return rows;
}

}  // namespace halvoro::data
