#pragma once
// The services and classes rows of the board, from the day's service times and the class list.

#include <vector>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/schedule/service_times.h"

namespace halvoro::data {

// One row per service time, labelled by `language`; none marked next.
std::vector<TimeRow> service_rows(const std::vector<schedule::ServiceTime>& times, config::DisplayLanguage language);

// The readable class times, stably sorted; none marked next.
std::vector<TimeRow> class_rows(const config::ClassesConfig& classes);

}  // namespace halvoro::data
