#pragma once
// The NOAA solar equations (the model of NOAA's solar calculator worksheet): the sun's position from
// its mean orbit with the equation of centre, nutation in longitude and obliquity, good to about a
// minute of time for sunrise and sunset between 1800 and 2100 and degrading slowly outside.

#include "lib/solar/solar.h"

namespace solar {

inline constexpr double UNIX_EPOCH_JULIAN_DAY = 2440587.5;
inline constexpr double J2000_JULIAN_DAY = 2451545.0;
inline constexpr double DAYS_PER_JULIAN_CENTURY = 36525.0;

struct SunPosition {
    double declination_deg;
    double equation_of_time_min;  // apparent minus mean solar time
};

class NoaaCalculator final : public Calculator {
public:
    std::string_view name() const override { return "NOAA"; }
    Instant transit_near(const Observer& observer, Instant near) const override;
    std::optional<Instant> time_at_altitude(const Observer& observer, Instant transit, double altitude_deg,
                                            Direction direction) const override;

    // The same crossing found by regula falsi between the transit and the lower culmination, with no
    // shortcut: time_at_altitude falls back on it near the culminations and agrees with it elsewhere.
    static std::optional<Instant> bracketed_time_at_altitude(const Observer& observer, Instant transit,
                                                             double altitude_deg, Direction direction);

    static SunPosition position(Instant at);
    // Local hour angle in [-180, 180): negative before the transit.
    static double hour_angle_deg(const Observer& observer, Instant at);
    // Geometric altitude of the sun's centre above the astronomical horizon.
    static double altitude_deg(const Observer& observer, Instant at);
};

}  // namespace solar
