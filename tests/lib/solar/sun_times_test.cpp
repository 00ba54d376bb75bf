// Sun times against values worked out independently of this code: the NOAA worksheet evaluated
// column by column by tests/lib/solar/reference/noaa_worksheet.py (same model, so the two agree to a
// second), and published almanac times rounded to the minute (a different method, so a looser bound).

#include <gtest/gtest.h>

#include <date/tz.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "lib/solar/noaa_calculator.h"
#include "lib/solar/solar.h"

namespace solar {
namespace {

using std::chrono::year_month_day;
using namespace std::chrono_literals;

constexpr double WORKSHEET_TOLERANCE_S = 1.0;

std::chrono::seconds hours_offset(int hours) { return std::chrono::hours{hours}; }

std::string label(const char* name, year_month_day date) {
    return std::string(name) + " " + std::to_string(int(date.year())) + "-" + std::to_string(unsigned(date.month())) +
           "-" + std::to_string(unsigned(date.day()));
}

void expect_near(const std::optional<Instant>& got, std::optional<double> want, double tolerance_s,
                 const std::string& what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_NEAR(got->time_since_epoch().count(), *want, tolerance_s) << what;
    }
}

struct WorksheetCase {
    const char* name;
    double latitude, longitude, elevation;
    year_month_day date;
    int offset_hours;
    std::optional<double> sunrise;
    double transit;
    std::optional<double> sunset;
};

// Printed by noaa_worksheet.py.
const WorksheetCase WORKSHEET[] = {
    {"New York", 40.7128, -74.006, 10, {2026y / 6 / 21}, -4, 1782033859.884, 1782061073.595, 1782088286.880},
    {"New York", 40.7128, -74.006, 10, {2026y / 12 / 21}, -5, 1797855354.389, 1797872052.137, 1797888749.758},
    {"Jerusalem", 31.7683, 35.2137, 0, {2026y / 6 / 21}, 3, 1782009248.636, 1782034856.909, 1782060465.136},
    {"Jerusalem", 31.7683, 35.2137, 0, {2026y / 12 / 21}, 2, 1797827695.850, 1797845830.385, 1797863964.646},
    {"Jerusalem", 31.7683, 35.2137, 0, {2026y / 3 / 20}, 2, 1773978192.273, 1773999996.336, 1774021830.062},
    {"Sydney", -33.8688, 151.2093, 0, {2026y / 6 / 21}, 10, 1781989197.272, 1782007013.758, 1782024830.093},
    {"Sydney", -33.8688, 151.2093, 0, {2026y / 12 / 21}, 11, 1797792038.750, 1797817981.863, 1797843925.738},
    // The sunset falls at 00:04 on 22 June and still belongs to the 21st.
    {"Reykjavik", 64.1466, -21.9426, 0, {2026y / 6 / 21}, 0, 1782010508.357, 1782048576.493, 1782086642.505},
    {"Reykjavik", 64.1466, -21.9426, 0, {2026y / 12 / 21}, 0, 1797852139.805, 1797859552.619, 1797866964.962},
    {"Tromso", 69.6492, 18.9553, 0, {2026y / 6 / 21}, 2, std::nullopt, 1782038759.514, std::nullopt},
    {"Tromso", 69.6492, 18.9553, 0, {2026y / 12 / 21}, 1, std::nullopt, 1797849733.744, std::nullopt},
    {"Tromso", 69.6492, 18.9553, 0, {2026y / 3 / 20}, 1, 1773981832.394, 1774003897.551, 1774026093.796},
    {"Board at 1000 m", 31.7683, 35.2137, 1000, {2026y / 6 / 21}, 3, 1782008895.855, 1782034856.909, 1782060817.916},
    {"Board at 1000 m", 31.7683, 35.2137, 1000, {2026y / 12 / 21}, 2, 1797827349.260, 1797845830.385, 1797864311.236},
    {"Dead Sea shore", 31.559, 35.4732, -430, {2026y / 9 / 15}, 3, 1789442725.760, 1789464802.554, 1789486850.281},
    // Its local noon is 22:00 UTC on the day before.
    {"Kiritimati", 1.8721, -157.4278, 0, {2026y / 1 / 1}, 14, 1767198747.502, 1767220380.877, 1767242014.541},
};

TEST(SunEvents, MatchTheWorksheetForPlacesAndDates) {
    for (const WorksheetCase& c : WORKSHEET) {
        const std::string what = label(c.name, c.date);
        const auto events = sun_events({c.latitude, c.longitude, c.elevation}, c.date, hours_offset(c.offset_hours));
        ASSERT_TRUE(events.has_value()) << what;
        expect_near(events->sunrise, c.sunrise, WORKSHEET_TOLERANCE_S, what + " sunrise");
        expect_near(events->transit, c.transit, WORKSHEET_TOLERANCE_S, what + " transit");
        expect_near(events->sunset, c.sunset, WORKSHEET_TOLERANCE_S, what + " sunset");
    }
}

struct AlmanacCase {
    const char* name;
    double latitude, longitude;
    year_month_day date;
    int offset_hours;
    int rise_h, rise_m, set_h, set_m;  // local clock; a set before noon is on the next day
};

// Sea-level almanac times rounded to the minute: allow the half minute of rounding and a minute
// between the methods.
constexpr double ALMANAC_TOLERANCE_S = 90.0;
const AlmanacCase ALMANAC[] = {
    {"New York", 40.7128, -74.006, {2026y / 6 / 21}, -4, 5, 25, 20, 31},
    {"New York", 40.7128, -74.006, {2026y / 12 / 21}, -5, 7, 16, 16, 32},
    {"Sydney", -33.8688, 151.2093, {2026y / 6 / 21}, 10, 7, 0, 16, 54},
    {"Sydney", -33.8688, 151.2093, {2026y / 12 / 21}, 11, 5, 41, 20, 5},
    {"Reykjavik", 64.1466, -21.9426, {2026y / 6 / 21}, 0, 2, 55, 0, 3},
    {"Reykjavik", 64.1466, -21.9426, {2026y / 12 / 21}, 0, 11, 22, 15, 29},
};

TEST(SunEvents, AgreeWithPublishedAlmanacTimes) {
    for (const AlmanacCase& c : ALMANAC) {
        const std::string what = label(c.name, c.date);
        const auto offset = hours_offset(c.offset_hours);
        const auto events = sun_events({c.latitude, c.longitude, 0}, c.date, offset);
        ASSERT_TRUE(events.has_value() && events->sunrise && events->sunset) << what;
        const auto midnight = Instant{std::chrono::sys_days{c.date} - offset};
        const auto rise = midnight + std::chrono::hours{c.rise_h} + std::chrono::minutes{c.rise_m};
        const auto set = midnight + std::chrono::days{c.set_h < 12 ? 1 : 0} + std::chrono::hours{c.set_h} +
                         std::chrono::minutes{c.set_m};
        EXPECT_NEAR((*events->sunrise - rise).count(), 0.0, ALMANAC_TOLERANCE_S) << what;
        EXPECT_NEAR((*events->sunset - set).count(), 0.0, ALMANAC_TOLERANCE_S) << what;
    }
}

TEST(SunEvents, ZoneGivesTheSameInstantsAsItsOffset) {
    const date::time_zone* new_york = date::locate_zone("America/New_York");
    const Observer observer{40.7128, -74.006, 10};
    for (const auto& [date, offset] : {std::pair{year_month_day{2026y / 6 / 21}, hours_offset(-4)},
                                       std::pair{year_month_day{2026y / 12 / 21}, hours_offset(-5)}}) {
        const auto by_zone = sun_events(observer, date, *new_york);
        const auto by_offset = sun_events(observer, date, offset);
        ASSERT_TRUE(by_zone && by_offset);
        EXPECT_EQ(by_zone->sunrise, by_offset->sunrise);
        EXPECT_EQ(by_zone->transit, by_offset->transit);
        EXPECT_EQ(by_zone->sunset, by_offset->sunset);
    }
}

TEST(LocalNoon, UsesTheOffsetInForceAtNoon) {
    const date::time_zone* new_york = date::locate_zone("America/New_York");
    // 2026-03-08 and 2026-11-01 are the days the clocks change; noon is after the change on both.
    EXPECT_EQ(local_noon(2026y / 3 / 8, *new_york), Instant{std::chrono::sys_days{2026y / 3 / 8} + 16h});
    EXPECT_EQ(local_noon(2026y / 11 / 1, *new_york), Instant{std::chrono::sys_days{2026y / 11 / 1} + 17h});
    EXPECT_EQ(local_noon(2026y / 6 / 21, hours_offset(14)), Instant{std::chrono::sys_days{2026y / 6 / 20} + 22h});
}

struct CrossingCase {
    const char* name;
    double latitude, longitude;
    year_month_day date;
    int offset_hours;
    double altitude;
    Direction direction;
    std::optional<double> instant;
};

// Printed by noaa_worksheet.py.
const CrossingCase CROSSINGS[] = {
    {"Jerusalem", 31.7683, 35.2137, {2026y / 3 / 20}, 2, -16.1, Direction::rising, 1773973864.096},
    {"Jerusalem", 31.7683, 35.2137, {2026y / 3 / 20}, 2, -8.5, Direction::setting, 1774023998.811},
    {"Jerusalem", 31.7683, 35.2137, {2026y / 6 / 21}, 3, 80.0, Direction::rising, 1782033355.774},
    // Higher than the sun climbs that day; the night never gets that dark; nor that deep a dusk.
    {"Jerusalem", 31.7683, 35.2137, {2026y / 6 / 21}, 3, 85.0, Direction::rising, std::nullopt},
    {"London", 51.5074, -0.1278, {2026y / 6 / 21}, 1, -18.0, Direction::rising, std::nullopt},
    {"Reykjavik", 64.1466, -21.9426, {2026y / 6 / 21}, 0, -6.0, Direction::setting, std::nullopt},
};

TEST(TimeAtAltitude, MatchesTheWorksheet) {
    for (const CrossingCase& c : CROSSINGS) {
        const std::string what = label(c.name, c.date) + " at " + std::to_string(c.altitude);
        const auto got = time_at_altitude({c.latitude, c.longitude, 0}, c.date, hours_offset(c.offset_hours),
                                          c.altitude, c.direction);
        ASSERT_TRUE(got.has_value()) << what;
        expect_near(*got, c.instant, WORKSHEET_TOLERANCE_S, what);
    }
}

TEST(TimeAtAltitude, IgnoresElevationWhileSunriseDipsTheHorizon) {
    const auto date = year_month_day{2026y / 6 / 21};
    const auto high = sun_events({31.7683, 35.2137, 1000}, date, hours_offset(3));
    const auto at_dip = time_at_altitude({31.7683, 35.2137, 1000}, date, hours_offset(3),
                                         sunrise_altitude_deg(1000), Direction::rising);
    const auto plain = time_at_altitude({31.7683, 35.2137, 1000}, date, hours_offset(3), SUNRISE_ALTITUDE_DEG,
                                        Direction::rising);
    const auto sea = sun_events({31.7683, 35.2137, 0}, date, hours_offset(3));
    ASSERT_TRUE(high && at_dip && plain && sea && *at_dip && *plain);
    EXPECT_EQ(**at_dip, *high->sunrise);
    EXPECT_EQ(**plain, *sea->sunrise);
}

TEST(HorizonDip, GrowsWithTheRootOfElevationAndRaisesBelowSeaLevel) {
    struct Case {
        double elevation_m, dip_deg;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2.076 / 60}, Case{1000, 1.0941481}, Case{-430, -0.7174809},
                         Case{9000, 3.2824442}}) {
        EXPECT_NEAR(horizon_dip_deg(c.elevation_m), c.dip_deg, 1e-6) << c.elevation_m;
        EXPECT_NEAR(sunrise_altitude_deg(c.elevation_m), -50.0 / 60 - c.dip_deg, 1e-6) << c.elevation_m;
    }
    EXPECT_NEAR(SUNRISE_ALTITUDE_DEG, -0.8333333, 1e-7);
    EXPECT_NEAR(SUNRISE_ALTITUDE_DEG * RAD_PER_DEG, -0.01454441043328608, 1e-15);
}

// Around the polar circles, where a rise or set comes and goes from one day to the next, and at the
// poles, where the sun's height follows the season more than the hour, every event reported is a true
// crossing of the horizon in its own half day, and every absent one is a half day in which the sun
// does not cross it that way (up before the transit, down after it).
TEST(SunEvents, NearThePolesEachEventIsARealCrossingOrTrulyAbsent) {
    const double horizon = sunrise_altitude_deg(0);
    for (const double latitude : {-90.0, -85.0, -72.0, -67.5, -66.0, 60.0, 65.5, 66.5, 67.0, 68.0, 70.0, 78.0, 89.0, 90.0}) {
        const Observer observer{latitude, 15.0, 0};
        auto above = [&](Instant at) { return NoaaCalculator::altitude_deg(observer, at) >= horizon; };
        for (auto day = std::chrono::sys_days{2026y / 1 / 1}; day < std::chrono::sys_days{2027y / 1 / 1};
             day += std::chrono::days{1}) {
            const year_month_day date{day};
            const std::string what = label("latitude", date) + " " + std::to_string(latitude);
            const auto events = sun_events(observer, date, hours_offset(1));
            ASSERT_TRUE(events.has_value());
            EXPECT_NEAR(NoaaCalculator::hour_angle_deg(observer, events->transit), 0.0, 1e-5) << what;
            EXPECT_LT(std::abs((events->transit - local_noon(date, hours_offset(1))).count()), 3600.0) << what;
            for (const auto& [event, side] : {std::pair{events->sunrise, -1.0}, std::pair{events->sunset, 1.0}}) {
                if (event) {
                    EXPECT_NEAR(NoaaCalculator::altitude_deg(observer, *event), horizon, 1e-5) << what;
                    const double from_transit = side * (*event - events->transit).count();
                    EXPECT_GE(from_transit, 0.0) << what;
                    EXPECT_LE(from_transit, 12.1 * 3600) << what;
                    continue;
                }
                // Sampled every ten minutes of the half day in the order of time.
                for (int minutes = 0; minutes < 720; minutes += 10) {
                    const double start = side < 0 ? -720 + minutes : minutes;
                    const bool before = above(events->transit + Seconds{start * 60});
                    const bool after = above(events->transit + Seconds{(start + 10) * 60});
                    ASSERT_FALSE(side < 0 ? (!before && after) : (before && !after)) << what << " at " << start;
                }
            }
        }
    }
}

// The quick search must call the same events absent as the bracketed regula falsi and land within
// the latter's millisecond of the same crossing (closer to the true one: the bracketed search may
// stop up to half a millisecond short), and on the same whole second for the sunrise and sunset the
// zmanim are made of: over three centuries, both hemispheres up to the poles (where it hands over to
// the bracketed search), at sea level, high up and below sea level, and for deeper twilight angles.
TEST(TimeAtAltitude, QuickSearchFindsWhatTheBracketedSearchFinds) {
    const auto whole_second = [](Instant at) {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::round<std::chrono::nanoseconds>(at.time_since_epoch()));
    };
    int found = 0;
    int absent = 0;
    for (const double latitude : {-89.5, -78.0, -66.4, -45.0, -12.3, 0.0, 23.4, 31.7683, 40.7128, 55.75, 59.9, 64.0,
                                  66.0, 66.56, 67.3, 69.65, 78.22, 89.9}) {
        for (const auto& [longitude, elevation] :
             {std::pair{-74.006, 0.0}, std::pair{35.2137, 800.0}, std::pair{179.9, 3500.0}, std::pair{-0.1, -420.0}}) {
            const Observer observer{latitude, longitude, elevation};
            for (int year : {1900, 1987, 2026, 2099, 2200}) {
                for (auto day = std::chrono::sys_days{std::chrono::year{year} / 1 / 3};
                     day < std::chrono::sys_days{std::chrono::year{year} / 12 / 31}; day += std::chrono::days{11}) {
                    const Instant transit = noaa().transit_near(observer, local_noon(year_month_day{day}, 0s));
                    for (const double altitude : {sunrise_altitude_deg(elevation), -16.1, -8.5, 5.0}) {
                        for (const Direction direction : {Direction::rising, Direction::setting}) {
                            const std::string what = label("day", year_month_day{day}) + " latitude " +
                                                     std::to_string(latitude) + " elevation " +
                                                     std::to_string(elevation) + " altitude " + std::to_string(altitude);
                            const auto quick = noaa().time_at_altitude(observer, transit, altitude, direction);
                            const auto bracketed =
                                NoaaCalculator::bracketed_time_at_altitude(observer, transit, altitude, direction);
                            ASSERT_EQ(quick.has_value(), bracketed.has_value()) << what;
                            if (!quick) {
                                ++absent;
                                continue;
                            }
                            ++found;
                            EXPECT_LE(std::abs((*quick - *bracketed).count()), 1e-3) << what;
                            if (altitude == sunrise_altitude_deg(elevation)) {
                                EXPECT_EQ(whole_second(*quick), whole_second(*bracketed)) << what;
                            }
                        }
                    }
                }
            }
        }
    }
    // The spread reaches both kinds of day.
    EXPECT_GT(found, 0);
    EXPECT_GT(absent, 0);
}

TEST(SunEvents, RefuseInputOutsideTheirRange) {
    struct Case {
        Observer observer;
        year_month_day date;
        InputError error;
    };
    const double nan = std::nan("");
    const year_month_day ok{2026y / 6 / 21};
    for (const Case& c : {Case{{95, -74.006, 0}, ok, InputError::invalid_latitude},
                          Case{{-90.0001, 0, 0}, ok, InputError::invalid_latitude},
                          Case{{nan, 0, 0}, ok, InputError::invalid_latitude},
                          Case{{40, 180.5, 0}, ok, InputError::invalid_longitude},
                          Case{{40, nan, 0}, ok, InputError::invalid_longitude},
                          Case{{40, 0, INFINITY}, ok, InputError::invalid_elevation},
                          Case{{40, 0, nan}, ok, InputError::invalid_elevation},
                          Case{{40, 0, 0}, {2026y / 2 / 29}, InputError::invalid_date}}) {
        const auto events = sun_events(c.observer, c.date, 0s);
        ASSERT_FALSE(events.has_value());
        EXPECT_EQ(events.error(), c.error) << describe(c.error);
        const auto crossing = time_at_altitude(c.observer, c.date, 0s, -6.0, Direction::rising);
        ASSERT_FALSE(crossing.has_value());
        EXPECT_EQ(crossing.error(), c.error);
    }
    for (const double altitude : {90.5, -91.0, nan}) {
        const auto crossing = time_at_altitude({40, 0, 0}, ok, 0s, altitude, Direction::setting);
        ASSERT_FALSE(crossing.has_value());
        EXPECT_EQ(crossing.error(), InputError::invalid_altitude);
    }
    // The edges of the ranges are places like any other.
    for (const Observer observer : {Observer{90, 180, 0}, Observer{-90, -180, 0}, Observer{0, 0, -500}}) {
        EXPECT_TRUE(sun_events(observer, ok, 0s).has_value());
    }
    EXPECT_EQ(describe(InputError::invalid_latitude), "latitude must be a number from -90 to 90");
}

// A calculator of our own shows what the events are asked of the astronomy: the transit nearest
// local noon and the crossings of the dipped horizon on either side of it.
TEST(SunEvents, AskTheirCalculatorAroundLocalNoon) {
    struct Recorder final : Calculator {
        mutable std::optional<Instant> asked_near;
        mutable double asked_altitude = 0;
        std::string_view name() const override { return "recorder"; }
        Instant transit_near(const Observer&, Instant near) const override {
            asked_near = near;
            return near + 300s;
        }
        std::optional<Instant> time_at_altitude(const Observer&, Instant transit, double altitude,
                                                Direction direction) const override {
            asked_altitude = altitude;
            if (direction == Direction::setting) return std::nullopt;
            return transit - 6h;
        }
    } recorder;
    const year_month_day date{2026y / 6 / 21};
    const auto events = sun_events({31.7683, 35.2137, 1000}, date, hours_offset(3), recorder);
    ASSERT_TRUE(events.has_value());
    EXPECT_EQ(recorder.asked_near, Instant{std::chrono::sys_days{date} + 9h});
    EXPECT_DOUBLE_EQ(recorder.asked_altitude, sunrise_altitude_deg(1000));
    EXPECT_EQ(events->transit, Instant{std::chrono::sys_days{date} + 9h + 300s});
    EXPECT_EQ(events->sunrise, Instant{std::chrono::sys_days{date} + 3h + 300s});
    EXPECT_FALSE(events->sunset.has_value());
}

}  // namespace
}  // namespace solar
