#pragma once
// A source of day data: the application asks it for a whole record once a second.

#include <string>

#include "src/data/display_data.h"
#include "src/data/weather_state.h"

namespace halvoro::data {

class DataProvider {
 public:
  virtual ~DataProvider() = default;

  // The complete record for `now` (UTC, test offsets already applied). Never fails: every problem
  // becomes text in the record. Main thread only; may update the provider's caches.
  virtual DisplayData get(Moment now, std::string ticker_text) = 0;

  // The forecast's state for the status window; providers without weather report it disabled.
  virtual WeatherState weather_state() const { return {}; }
};

}  // namespace halvoro::data
