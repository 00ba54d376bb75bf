#include "lib/solar/noaa_calculator.h"

#include <algorithm>
#include <cmath>

namespace solar {
namespace {

constexpr double HALF_DAY_S = SECONDS_PER_DAY / 2;
// The searches stop once the instant is known to a millisecond.
constexpr double TIME_TOLERANCE_S = 1e-3;
constexpr int MAX_STEPS = 100;

double sin_deg(double x) { return std::sin(x * RAD_PER_DEG); }
double cos_deg(double x) { return std::cos(x * RAD_PER_DEG); }

double unix_seconds(Instant at) { return at.time_since_epoch().count(); }

// Into [-180, 180).
double wrap_deg(double x) { return x - 360.0 * std::floor((x + 180.0) / 360.0); }

// The instant near `start` at which the hour angle is `target_deg`. The hour angle runs at very
// nearly one degree per 240 s, so each step lands within a fraction of a second and three steps
// settle it.
Instant hour_angle_crossing(const Observer& observer, Instant start, double target_deg) {
    Instant at = start;
    for (int i = 0; i < MAX_STEPS; ++i) {
        const double off = wrap_deg(NoaaCalculator::hour_angle_deg(observer, at) - target_deg);
        const Seconds step{-off * SECONDS_PER_DEG_OF_HOUR_ANGLE};
        at += step;
        if (std::abs(step.count()) < TIME_TOLERANCE_S) break;
    }
    return at;
}

}  // namespace

SunPosition NoaaCalculator::position(Instant at) {
    const double julian_day = unix_seconds(at) / SECONDS_PER_DAY + UNIX_EPOCH_JULIAN_DAY;
    const double t = (julian_day - J2000_JULIAN_DAY) / DAYS_PER_JULIAN_CENTURY;  // Julian centuries

    const double mean_longitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double mean_anomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double equation_of_centre = sin_deg(mean_anomaly) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                                      sin_deg(2 * mean_anomaly) * (0.019993 - 0.000101 * t) +
                                      sin_deg(3 * mean_anomaly) * 0.000289;
    const double true_longitude = mean_longitude + equation_of_centre;
    // Longitude of the moon's ascending node, for nutation and aberration.
    const double node = 125.04 - 1934.136 * t;
    const double apparent_longitude = true_longitude - 0.00569 - 0.00478 * sin_deg(node);
    const double mean_obliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = mean_obliquity + 0.00256 * cos_deg(node);

    const double declination = std::asin(sin_deg(obliquity) * sin_deg(apparent_longitude)) * DEG_PER_RAD;

    const double y = std::pow(std::tan(obliquity / 2 * RAD_PER_DEG), 2);
    const double l2 = 2 * mean_longitude * RAD_PER_DEG;
    const double m = mean_anomaly * RAD_PER_DEG;
    const double e = eccentricity;
    const double equation_of_time_rad = y * std::sin(l2) - 2 * e * std::sin(m) + 4 * e * y * std::sin(m) * std::cos(l2) -
                                        0.5 * y * y * std::sin(2 * l2) - 1.25 * e * e * std::sin(2 * m);
    // Four minutes of time per degree.
    return {declination, 4.0 * equation_of_time_rad * DEG_PER_RAD};
}

namespace {

double hour_angle_at(const Observer& observer, Instant at, const SunPosition& sun) {
    const double days = unix_seconds(at) / SECONDS_PER_DAY;
    const double utc_day_fraction = days - std::floor(days);
    const double equation_of_time_deg = sun.equation_of_time_min / 4.0;  // four minutes of time per degree
    return wrap_deg(utc_day_fraction * 360.0 + equation_of_time_deg + observer.longitude_deg - 180.0);
}

}  // namespace

double NoaaCalculator::hour_angle_deg(const Observer& observer, Instant at) {
    return hour_angle_at(observer, at, position(at));
}

double NoaaCalculator::altitude_deg(const Observer& observer, Instant at) {
    const SunPosition sun = position(at);
    const double ha = hour_angle_at(observer, at, sun);
    const double s = sin_deg(observer.latitude_deg) * sin_deg(sun.declination_deg) +
                     cos_deg(observer.latitude_deg) * cos_deg(sun.declination_deg) * cos_deg(ha);
    return std::asin(std::clamp(s, -1.0, 1.0)) * DEG_PER_RAD;
}

Instant NoaaCalculator::transit_near(const Observer& observer, Instant near) const {
    return hour_angle_crossing(observer, near, 0.0);
}

std::optional<Instant> NoaaCalculator::time_at_altitude(const Observer& observer, Instant transit,
                                                        double wanted_deg, Direction direction) const {
    if (!std::isfinite(wanted_deg)) return std::nullopt;
    const double side = direction == Direction::rising ? -1.0 : 1.0;
    // The lower culmination half a day away: between it and the transit the altitude only climbs (or
    // only falls), so the crossing, if any, is the one root in between. Within a degree or so of a
    // pole the season's drift can outrun the day's turn near the equinoxes; a rise and set a few
    // moments apart inside one half day are then not seen.
    const Instant lower = hour_angle_crossing(observer, transit + Seconds{side * HALF_DAY_S}, 180.0);
    auto excess = [&](double offset_s) {
        return NoaaCalculator::altitude_deg(observer, transit + Seconds{offset_s}) - wanted_deg;
    };

    double x0 = (lower - transit).count();
    double f0 = excess(x0);
    double x1 = 0.0;
    double f1 = excess(x1);
    if (f1 < 0.0 || f0 >= 0.0) return std::nullopt;
    if (f1 == 0.0) return transit;

    // Regula falsi, Illinois variant: keeps the bracket and converges superlinearly.
    for (int i = 0; i < MAX_STEPS && std::abs(x1 - x0) >= TIME_TOLERANCE_S; ++i) {
        const double x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
        const double f2 = excess(x2);
        if (f2 == 0.0) return transit + Seconds{x2};
        if ((f2 < 0.0) != (f1 < 0.0)) {
            x0 = x1;
            f0 = f1;
        } else {
            f0 /= 2;
        }
        x1 = x2;
        f1 = f2;
    }
    return transit + Seconds{std::abs(f1) <= std::abs(f0) ? x1 : x0};
}

}  // namespace solar
