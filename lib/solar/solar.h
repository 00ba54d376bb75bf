#pragma once
// Sunrise, solar noon and sunset for a place and a local civil date.
//
// The astronomy sits behind `Calculator` so that another model can be dropped in and compared; the
// NOAA equations are the one we ship (lib/solar/noaa_calculator.h). The free functions here turn a
// local date into the instants of that date's events and check their input.

#include <chrono>
#include <expected>
#include <numbers>
#include <optional>
#include <string_view>

namespace date {
class time_zone;
}

namespace solar {

inline constexpr double DEG_PER_RAD = 180.0 / std::numbers::pi;
inline constexpr double RAD_PER_DEG = std::numbers::pi / 180.0;
inline constexpr double ARCMIN_PER_DEG = 60.0;
inline constexpr double SECONDS_PER_DAY = 86400.0;
inline constexpr double SECONDS_PER_HOUR = 3600.0;
// The hour angle turns 360 degrees in a solar day.
inline constexpr double SECONDS_PER_DEG_OF_HOUR_ANGLE = SECONDS_PER_DAY / 360.0;

// Apparent semi-diameter of the sun and refraction at the horizon, in degrees.
inline constexpr double SOLAR_RADIUS_DEG = 16.0 / ARCMIN_PER_DEG;
inline constexpr double HORIZON_REFRACTION_DEG = 34.0 / ARCMIN_PER_DEG;
// Altitude of the sun's centre at standard sunrise and sunset seen from sea level: -0.8333 degrees.
inline constexpr double SUNRISE_ALTITUDE_DEG = -(SOLAR_RADIUS_DEG + HORIZON_REFRACTION_DEG);
// Dip of the horizon for an observer above the ground: this many arc minutes times sqrt(metres).
inline constexpr double HORIZON_DIP_ARCMIN_PER_SQRT_M = 2.076;

// An instant in UTC, to a fraction of a second.
using Seconds = std::chrono::duration<double>;
using Instant = std::chrono::sys_time<Seconds>;

// Where the sun is seen from. Longitude east positive; elevation above sea level in metres.
struct Observer {
    double latitude_deg = 0;
    double longitude_deg = 0;
    double elevation_m = 0;
};

enum class Direction { rising, setting };

// The events of one local date: the sun's transit nearest local noon, the rise before it and the set
// after it. A rise or set is absent when the sun stays above (polar day) or below (polar night) the
// horizon for that half of the day; the transit always exists.
struct SunEvents {
    std::optional<Instant> sunrise;
    Instant transit;
    std::optional<Instant> sunset;
};

enum class InputError { invalid_latitude, invalid_longitude, invalid_elevation, invalid_altitude, invalid_date };

// A short English sentence for the error, e.g. "latitude must be a number from -90 to 90".
std::string_view describe(InputError error);

// The astronomy: where the sun is at an instant, as the two questions the events need.
class Calculator {
public:
    virtual ~Calculator() = default;
    virtual std::string_view name() const = 0;
    // The upper transit (hour angle 0) nearest `near`.
    virtual Instant transit_near(const Observer& observer, Instant near) const = 0;
    // The instant within half a day before (rising) or after (setting) `transit` at which the
    // geometric altitude of the sun's centre passes `altitude_deg`; absent when it does not pass it in
    // that half day. Nothing is added for refraction or dip (sunrise folds both into its altitude).
    virtual std::optional<Instant> time_at_altitude(const Observer& observer, Instant transit,
                                                    double altitude_deg, Direction direction) const = 0;
};

// The NOAA calculator, shared and stateless.
const Calculator& noaa();

// Degrees by which the horizon is lowered for an observer `elevation_m` metres high (negative below
// sea level, where the horizon is raised).
double horizon_dip_deg(double elevation_m);
// Altitude of the sun's centre at sunrise and sunset for that observer: -0.8333 degrees less the dip.
double sunrise_altitude_deg(double elevation_m);

// 12:00 on the local date as an instant, for a fixed offset (local = UTC + offset) or a zone (the
// zone's offset at that local time; the earlier one if noon were ever repeated).
Instant local_noon(std::chrono::year_month_day local_date, std::chrono::seconds utc_offset);
Instant local_noon(std::chrono::year_month_day local_date, const date::time_zone& zone);

// Standard sunrise and sunset (sun's centre at sunrise_altitude_deg(elevation)) of the local date.
std::expected<SunEvents, InputError> sun_events(const Observer& observer, std::chrono::year_month_day local_date,
                                                std::chrono::seconds utc_offset, const Calculator& calculator = noaa());
std::expected<SunEvents, InputError> sun_events(const Observer& observer, std::chrono::year_month_day local_date,
                                                const date::time_zone& zone, const Calculator& calculator = noaa());

// When the sun's centre passes the geometric altitude `altitude_deg` (nothing added for refraction or
// dip; e.g. -16.1 for dawn) before (rising) or after (setting) the transit of the local date; empty
// when it does not pass it that day.
std::expected<std::optional<Instant>, InputError> time_at_altitude(
    const Observer& observer, std::chrono::year_month_day local_date, std::chrono::seconds utc_offset,
    double altitude_deg, Direction direction, const Calculator& calculator = noaa());
std::expected<std::optional<Instant>, InputError> time_at_altitude(
    const Observer& observer, std::chrono::year_month_day local_date, const date::time_zone& zone,
    double altitude_deg, Direction direction, const Calculator& calculator = noaa());

}  // namespace solar
