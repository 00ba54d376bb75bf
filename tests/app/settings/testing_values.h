#pragma once
// The Testing section's values (day offset, time override and its text), owned by a test where the
// app owns them, and the references the settings window edits them through.

#include <cstdint>
#include <optional>
#include <string>

#include "src/app/settings/driver.h"
#include "src/data/display_data.h"

namespace halvoro::testing {

struct TestingValues {
  std::int32_t day_offset = 0;
  std::string time_override_text;
  std::optional<data::LocalTime> time_override;

  app::TestingState testing_state(const date::time_zone* zone = nullptr) {
    return {day_offset, time_override_text, time_override, zone};
  }
};

}  // namespace halvoro::testing
