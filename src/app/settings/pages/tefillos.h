#pragma once
// The fixed service times (`services.shacharis`, `mincha`, `maariv`): the Tefillos page (also the
// wizard's Tefillos step), with a twelve-hour picker per entry, and the Advanced "Tefillos (Times)"
// section, with the raw text per entry. Both edit the same draft lists and end with the rules
// editor. Neither sorts, deduplicates nor validates the times; the validation reports bad ones.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/app_config.h"

namespace halvoro::app::settings {

struct ServiceTimesView {
  std::string_view name;      // card title and the add button's service name
  std::string_view subtitle;  // the card's first line
  std::string_view new_time;  // what "+ Add … time" appends on the Tefillos page
  const char* page_scope;     // widget scope of the service's rows on the Tefillos page
  const char* advanced_scope; // the same in the Advanced section
  std::vector<std::string> config::ServicesConfig::*list;
};

inline constexpr std::array<ServiceTimesView, 3> SERVICE_TIMES_VIEWS = {{
    {"Shacharis", "Morning services", "08:00", "owner_shacharis", "svc_shacharis", &config::ServicesConfig::shacharis},
    {"Mincha", "Afternoon services", "17:00", "owner_mincha", "svc_mincha", &config::ServicesConfig::mincha},
    {"Maariv", "Evening services", "18:00", "owner_maariv", "svc_maariv", &config::ServicesConfig::maariv},
}};

// What "Add time" appends in the Advanced section.
inline constexpr std::string_view ADVANCED_NEW_TIME = "00:00";

// "+ Add Shacharis time".
inline std::string add_service_time_label(std::string_view service_name) {
  return "+ Add " + std::string(service_name) + " time";
}

// "Service 1" for the entry at position 0.
inline std::string service_entry_label(std::size_t position) { return "Service " + std::to_string(position + 1); }

}  // namespace halvoro::app::settings
