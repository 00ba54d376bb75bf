#pragma once
// What the Advanced page's Testing section works out: a typed time override, the time written back
// into its field, the jump to two minutes before the latest Shema, and that Shema time among the
// day's zmanim rows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/data/display_data.h"

namespace date {
class time_zone;
}

namespace halvoro::app::settings {

// A 24-hour time "H:M:S" or "H:M" (one or two digits each; seconds 0 when left out), trimmed of
// white space first; none for anything else.
std::optional<data::LocalTime> parse_time_override(std::string_view text);

// "HH:MM:SS", two digits each; the fraction is left out.
std::string hms_text(data::LocalTime time);

// Two minutes before `shema`, whole seconds, never before midnight.
data::LocalTime two_minutes_before(data::LocalTime shema);

// The wall-clock time of day at `now` in `zone`, fraction included.
data::LocalTime wall_clock_time(data::Moment now, const date::time_zone& zone);

// The time of the first zmanim row for the latest Shema: its Hebrew marks or the English label
// "Latest Shema (A.Z.)", so boards in either language find it.
std::optional<data::LocalTime> latest_shema_time(const std::vector<data::TimeRow>& zmanim);

}  // namespace halvoro::app::settings
