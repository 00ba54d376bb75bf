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

// The worksheet's terms at an instant. The hour-angle searches need only the equation of time, so
// the declination's terms are skipped for them; each term is worked out the same way either way.
struct SunTerms {
    double sin_declination = 0;
    double equation_of_time_min = 0;  // apparent minus mean solar time
};

template <bool WITH_DECLINATION>
SunTerms sun_terms(Instant at) {
    const double julian_day = unix_seconds(at) / SECONDS_PER_DAY + UNIX_EPOCH_JULIAN_DAY;
    const double t = (julian_day - J2000_JULIAN_DAY) / DAYS_PER_JULIAN_CENTURY;  // Julian centuries

    const double mean_longitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double mean_anomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    // sin M and sin 2M serve both the equation of centre and the equation of time; the arguments are
    // the same doubles either way (doubling is exact), so sharing them changes no bit.
    const double m = mean_anomaly * RAD_PER_DEG;
    const double sin_m = std::sin(m);
    const double sin_2m = std::sin(2 * m);
    // Longitude of the moon's ascending node, for nutation and aberration.
    const double node = 125.04 - 1934.136 * t;
    const double mean_obliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = mean_obliquity + 0.00256 * cos_deg(node);

    SunTerms out;
    if constexpr (WITH_DECLINATION) {
        const double equation_of_centre = sin_m * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                                          sin_2m * (0.019993 - 0.000101 * t) + sin_deg(3 * mean_anomaly) * 0.000289;
        const double true_longitude = mean_longitude + equation_of_centre;
        const double apparent_longitude = true_longitude - 0.00569 - 0.00478 * sin_deg(node);
        out.sin_declination = sin_deg(obliquity) * sin_deg(apparent_longitude);
    }

    const double y = std::pow(std::tan(obliquity / 2 * RAD_PER_DEG), 2);
    const double l2 = 2 * mean_longitude * RAD_PER_DEG;
    const double e = eccentricity;
    const double equation_of_time_rad = y * std::sin(l2) - 2 * e * sin_m + 4 * e * y * sin_m * std::cos(l2) -
                                        0.5 * y * y * std::sin(2 * l2) - 1.25 * e * e * sin_2m;
    // Four minutes of time per degree.
    out.equation_of_time_min = 4.0 * equation_of_time_rad * DEG_PER_RAD;
    return out;
}

double hour_angle_at(const Observer& observer, Instant at, double equation_of_time_min) {
    const double days = unix_seconds(at) / SECONDS_PER_DAY;
    const double utc_day_fraction = days - std::floor(days);
    const double equation_of_time_deg = equation_of_time_min / 4.0;  // four minutes of time per degree
    return wrap_deg(utc_day_fraction * 360.0 + equation_of_time_deg + observer.longitude_deg - 180.0);
}

// The instant near `start` at which the hour angle is `target_deg`. The hour angle runs at very
// nearly one degree per 240 s, so each step lands within a fraction of a second and three steps
// settle it.
Instant hour_angle_crossing(const Observer& observer, Instant start, double target_deg) {
    Instant at = start;
    for (int i = 0; i < MAX_STEPS; ++i) {
        const double ha = hour_angle_at(observer, at, sun_terms<false>(at).equation_of_time_min);
        const double off = wrap_deg(ha - target_deg);
        const Seconds step{-off * SECONDS_PER_DEG_OF_HOUR_ANGLE};
        at += step;
        if (std::abs(step.count()) < TIME_TOLERANCE_S) break;
    }
    return at;
}

}  // namespace

SunPosition NoaaCalculator::position(Instant at) {
    const SunTerms terms = sun_terms<true>(at);
    return {std::asin(terms.sin_declination) * DEG_PER_RAD, terms.equation_of_time_min};
}

namespace {

// The observer's latitude as the altitude formula uses it, worked out once per search.
struct Site {
    const Observer& observer;
    double sin_lat = sin_deg(observer.latitude_deg);
    double cos_lat = cos_deg(observer.latitude_deg);
};

struct SunSeen {
    double altitude_deg;
    double declination_deg;
    double hour_angle_deg;
};

SunSeen seen_from(const Site& site, Instant at) {
    const SunPosition sun = NoaaCalculator::position(at);
    const double ha = hour_angle_at(site.observer, at, sun.equation_of_time_min);
    const double s = site.sin_lat * sin_deg(sun.declination_deg) + site.cos_lat * cos_deg(sun.declination_deg) * cos_deg(ha);
    return {std::asin(std::clamp(s, -1.0, 1.0)) * DEG_PER_RAD, sun.declination_deg, ha};
}

// Sunrise and sunset ask about the same transit one after the other, so the sun at the last transit
// asked about is kept (per thread: the calculator is shared).
SunSeen seen_at_transit(const Site& site, Instant transit) {
    struct Last {
        double latitude_deg = 0;
        double longitude_deg = 0;
        Instant transit{};
        SunSeen seen{};
        bool valid = false;
    };
    thread_local Last last;
    const Observer& o = site.observer;
    if (last.valid && last.latitude_deg == o.latitude_deg && last.longitude_deg == o.longitude_deg &&
        last.transit == transit) {
        return last.seen;
    }
    last = {o.latitude_deg, o.longitude_deg, transit, seen_from(site, transit), true};
    return last.seen;
}

// The quick search below works only where the crossing is well inside its half day: the altitude at
// the transit and at the lower culmination (estimated with the transit's declination, which moves
// less than a quarter degree in half a day) at least this far from the wanted one.
constexpr double CLEAR_OF_CULMINATION_DEG = 1.0;
// The quick search stops once a step is below the bracketed search's tolerance: each step is at most
// a five-hundredth of the one before it (at any latitude the search is used for, from 1900 to 2200),
// so the instant it then returns is off by a few microseconds at most.
constexpr double QUICK_TOLERANCE_S = TIME_TOLERANCE_S;
constexpr int MAX_NEWTON_STEPS = 12;

enum class Outcome { found, absent, unsure };
struct Quick {
    Outcome outcome;
    Instant at{};
};

// Newton's method on the sine of the altitude, from the crossing with the transit's declination.
// The slope takes the drift of the declination and of the hour angle's rate from the transit to the
// current guess, so each step gains three digits or more and two or three evaluations, none of which
// needs an arc sine, settle what the bracketed search needs a dozen or more for. It gives up (unsure)
// wherever the bracketed search alone is sure to find the same crossing.
Quick quick_crossing(const Site& site, Instant transit, double wanted_deg, double side) {
    const SunSeen at_transit = seen_at_transit(site, transit);
    const double above = at_transit.altitude_deg - wanted_deg;
    if (above < 0.0) return {Outcome::absent};  // the sun never climbs to it this day
    if (above < CLEAR_OF_CULMINATION_DEG) return {Outcome::unsure};

    const double sin_dec0 = sin_deg(at_transit.declination_deg);
    const double cos_dec0 = cos_deg(at_transit.declination_deg);
    const double lowest_deg =
        std::asin(std::clamp(site.sin_lat * sin_dec0 - site.cos_lat * cos_dec0, -1.0, 1.0)) * DEG_PER_RAD;
    if (lowest_deg >= wanted_deg + CLEAR_OF_CULMINATION_DEG) return {Outcome::absent};  // never sinks to it
    if (lowest_deg > wanted_deg - CLEAR_OF_CULMINATION_DEG) return {Outcome::unsure};

    const double sin_wanted = sin_deg(wanted_deg);
    const double cos_ha0 = (sin_wanted - site.sin_lat * sin_dec0) / (site.cos_lat * cos_dec0);
    double x = side * std::acos(std::clamp(cos_ha0, -1.0, 1.0)) * DEG_PER_RAD * SECONDS_PER_DEG_OF_HOUR_ANGLE;
    for (int i = 0; i < MAX_NEWTON_STEPS; ++i) {
        const Instant at = transit + Seconds{x};
        const SunTerms terms = sun_terms<true>(at);
        const double ha = hour_angle_at(site.observer, at, terms.equation_of_time_min);
        const double sin_dec = terms.sin_declination;
        const double cos_dec = std::sqrt(1.0 - sin_dec * sin_dec);
        const double cos_ha = cos_deg(ha);
        const double excess = site.sin_lat * sin_dec + site.cos_lat * cos_dec * cos_ha - sin_wanted;
        // d(sin alt)/dt = (sin lat - cos lat cos ha tan dec) d(sin dec)/dt - cos lat cos dec sin ha dha/dt,
        // the two rates taken from the transit to here.
        const double sin_dec_rate = (sin_dec - sin_dec0) / x;
        const double ha_rate_rad = (ha - at_transit.hour_angle_deg) / x * RAD_PER_DEG;
        const double slope = (site.sin_lat - site.cos_lat * cos_ha * sin_dec / cos_dec) * sin_dec_rate -
                             site.cos_lat * cos_dec * sin_deg(ha) * ha_rate_rad;
        if (!(std::abs(slope) > 0.0)) return {Outcome::unsure};
        const double step = -excess / slope;
        x += step;
        if (!(side * x > 0.0 && std::abs(x) < HALF_DAY_S)) return {Outcome::unsure};
        if (std::abs(step) < QUICK_TOLERANCE_S) return {Outcome::found, transit + Seconds{x}};
    }
    return {Outcome::unsure};
}

}  // namespace

double NoaaCalculator::hour_angle_deg(const Observer& observer, Instant at) {
    return hour_angle_at(observer, at, sun_terms<false>(at).equation_of_time_min);
}

double NoaaCalculator::altitude_deg(const Observer& observer, Instant at) {
    return seen_from(Site{observer}, at).altitude_deg;
}

Instant NoaaCalculator::transit_near(const Observer& observer, Instant near) const {
    return hour_angle_crossing(observer, near, 0.0);
}

std::optional<Instant> NoaaCalculator::time_at_altitude(const Observer& observer, Instant transit,
                                                        double wanted_deg, Direction direction) const {
    if (!std::isfinite(wanted_deg)) return std::nullopt;
    const Quick quick = quick_crossing(Site{observer}, transit, wanted_deg, direction == Direction::rising ? -1.0 : 1.0);
    if (quick.outcome == Outcome::found) return quick.at;
    if (quick.outcome == Outcome::absent) return std::nullopt;
    return bracketed_time_at_altitude(observer, transit, wanted_deg, direction);
}

std::optional<Instant> NoaaCalculator::bracketed_time_at_altitude(const Observer& observer, Instant transit,
                                                                  double wanted_deg, Direction direction) {
    if (!std::isfinite(wanted_deg)) return std::nullopt;
    const Site site{observer};
    const double side = direction == Direction::rising ? -1.0 : 1.0;
    // The lower culmination half a day away: between it and the transit the altitude only climbs (or
    // only falls), so the crossing, if any, is the one root in between. Within a degree or so of a
    // pole the season's drift can outrun the day's turn near the equinoxes; a rise and set a few
    // moments apart inside one half day are then not seen.
    const Instant lower = hour_angle_crossing(observer, transit + Seconds{side * HALF_DAY_S}, 180.0);
    auto excess = [&](double offset_s) { return seen_from(site, transit + Seconds{offset_s}).altitude_deg - wanted_deg; };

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
