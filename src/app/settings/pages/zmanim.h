#pragma once
// The Advanced "Zmanim" section: four of the minute offsets of `zmanim` as plain whole-number drag
// fields. Candle lighting is not offered anywhere in the settings windows and keeps its value. The
// fields take any whole number; the validation reports offsets outside its limits.

#include <array>
#include <cstdint>
#include <string_view>

#include "src/config/app_config.h"

namespace halvoro::app::settings {

struct ZmanimOffsetRow {
  std::string_view id;
  std::string_view label;
  std::int64_t config::ZmanimConfig::*field;
};

inline constexpr std::array<ZmanimOffsetRow, 4> ZMANIM_OFFSET_ROWS = {{
    {"alos", "Alos (minutes before sunrise):", &config::ZmanimConfig::alos_minutes_before_sunrise},
    {"tefillin", "Tefillin (minutes before sunrise):", &config::ZmanimConfig::tefillin_minutes_before_sunrise},
    {"tzeis", "Tzeis (minutes after sunset):", &config::ZmanimConfig::tzeis_minutes_after_sunset},
    {"motzaei_shabbat", "Motzaei Shabbos (minutes after sunset):", &config::ZmanimConfig::motzaei_shabbat_minutes_after_sunset},
}};

}  // namespace halvoro::app::settings
