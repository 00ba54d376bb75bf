/*
 * Turns a place and a civil date into instants of sun events, leaving the astronomy to a
 * Calculator. Each public query first validates its input, then converts local noon to UTC, from a
 * fixed offset or a time zone, and asks the calculator for the transit near that noon. Rise, set
 * or altitude crossings are then searched for on either side of that transit. Bad input comes back
 * as an InputError, while a crossing that does not happen is an empty optional inside a successful
 * result.
 */
#include "lib/solar/solar.h"

#include <cmath>

#include <date/tz.h>

#include "lib/solar/noaa_calculator.h"

namespace solar {
namespace {

constexpr std::chrono::hours NOON{12};

// Reports the first failure only, so a bad latitude hides a bad date. It must run before
// local_noon: converting 30 February to sys_days would roll over into March instead of failing.
std::optional<InputError> check(const Observer& observer, std::chrono::year_month_day local_date) {
    if (!(std::abs(observer.latitude_deg) <= 90.0)) return InputError::invalid_latitude;  // NaN fails too
    if (!(std::abs(observer.longitude_deg) <= 180.0)) return InputError::invalid_longitude;
    if (!std::isfinite(observer.elevation_m)) return InputError::invalid_elevation;
    if (!local_date.ok()) return InputError::invalid_date;
    return std::nullopt;
}

// Noon only selects which day's transit is used; both searches start from that one transit, so the
// rise and the set belong to the same solar day.
SunEvents events_around(const Observer& observer, Instant noon, const Calculator& calculator) {
    const double altitude = sunrise_altitude_deg(observer.elevation_m);
    const Instant transit = calculator.transit_near(observer, noon);
    return {calculator.time_at_altitude(observer, transit, altitude, Direction::rising), transit,
            calculator.time_at_altitude(observer, transit, altitude, Direction::setting)};
}

std::expected<std::optional<Instant>, InputError> crossing_around(const Observer& observer, Instant noon,
                                                                  double altitude_deg, Direction direction,
                                                                  const Calculator& calculator) {
    // The negated comparison also rejects NaN. The callers run check first, so an observer or date
    // error takes precedence over this one.
    if (!(std::abs(altitude_deg) <= 90.0)) return std::unexpected(InputError::invalid_altitude);
    return calculator.time_at_altitude(observer, calculator.transit_near(observer, noon), altitude_deg, direction);
}

}  // namespace

std::string_view describe(InputError error) {
    switch (error) {
    case InputError::invalid_latitude: return "latitude must be a number from -90 to 90";
    case InputError::invalid_longitude: return "longitude must be a number from -180 to 180";
    case InputError::invalid_elevation: return "elevation must be a finite number of metres";
    case InputError::invalid_altitude: return "solar altitude must be a number from -90 to 90";
    case InputError::invalid_date: return "the date does not exist";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new enumerator lacks a case.
    return "invalid input";
}

const Calculator& noaa() {
    // Built on the first call, with thread-safe initialisation, and alive until program exit, so
    // callers may keep the reference.
    static const NoaaCalculator calculator;
    return calculator;
}

double horizon_dip_deg(double elevation_m) {
    // The root is taken of the magnitude and the sign restored afterwards, since a negative
    // elevation would give NaN. At 100 m: 2.076 * 10 / 60 = 0.346 degrees, which puts sunrise at
    // about -1.179.
    const double dip = HORIZON_DIP_ARCMIN_PER_SQRT_M * std::sqrt(std::abs(elevation_m)) / ARCMIN_PER_DEG;
    return elevation_m < 0 ? -dip : dip;
}

double sunrise_altitude_deg(double elevation_m) { return SUNRISE_ALTITUDE_DEG - horizon_dip_deg(elevation_m); }

Instant local_noon(std::chrono::year_month_day local_date, std::chrono::seconds utc_offset) {
    // The offset is subtracted because local = UTC + offset: at +2 h, noon is 10:00 UTC.
    return Instant{std::chrono::sys_days{local_date} + NOON - utc_offset};
}

Instant local_noon(std::chrono::year_month_day local_date, const date::time_zone& zone) {
    // The date library has its own day and local-time types, so the day count since 1970-01-01,
    // the epoch of both, carries the date across.
    const auto days = std::chrono::sys_days{local_date}.time_since_epoch();
    const date::local_seconds noon{date::local_days{date::days{days.count()}} + NOON};
    // Without a choose argument, to_sys throws when the local time is repeated or skipped; with
    // it, a skipped noon yields the instant of the transition.
    return Instant{zone.to_sys(noon, date::choose::earliest).time_since_epoch()};
}

std::expected<SunEvents, InputError> sun_events(const Observer& observer, std::chrono::year_month_day local_date,
                                                std::chrono::seconds utc_offset, const Calculator& calculator) {
    if (auto error = check(observer, local_date)) return std::unexpected(*error);
    return events_around(observer, local_noon(local_date, utc_offset), calculator);
}

std::expected<SunEvents, InputError> sun_events(const Observer& observer, std::chrono::year_month_day local_date,
                                                const date::time_zone& zone, const Calculator& calculator) {
    if (auto error = check(observer, local_date)) return std::unexpected(*error);
    return events_around(observer, local_noon(local_date, zone), calculator);
}

std::expected<std::optional<Instant>, InputError> time_at_altitude(const Observer& observer,
                                                                   std::chrono::year_month_day local_date,
                                                                   std::chrono::seconds utc_offset, double altitude_deg,
                                                                   Direction direction, const Calculator& calculator) {
    if (auto error = check(observer, local_date)) return std::unexpected(*error);
    return crossing_around(observer, local_noon(local_date, utc_offset), altitude_deg, direction, calculator);
}

std::expected<std::optional<Instant>, InputError> time_at_altitude(const Observer& observer,
                                                                   std::chrono::year_month_day local_date,
                                                                   const date::time_zone& zone, double altitude_deg,
                                                                   Direction direction, const Calculator& calculator) {
    if (auto error = check(observer, local_date)) return std::unexpected(*error);
    return crossing_around(observer, local_noon(local_date, zone), altitude_deg, direction, calculator);
}

}  // namespace solar
