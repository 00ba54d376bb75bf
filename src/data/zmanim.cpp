/*
 * Turns one date's sunrise and sunset into the times and texts the board shows.
 * compute_sun_times() checks the place, asks the solar library for the two events and returns them
 * as instants that each carry a zone offset, or gives an error text. The rows, the Shabbat texts
 * and the Shema functions start from that pair: rows and texts shift an event's local clock
 * reading, while latest_shema() and its countdown stay on instants. Proportional times are shares
 * of day_length_seconds(), rounded by nearest_second().
 */
#include "src/data/zmanim.h"

#include <array>
#include <charconv>
#include <cmath>

#include <date/tz.h>
#include <fmt/format.h>

#include "lib/solar/solar.h"
#include "src/data/device_zone.h"

namespace halvoro::data {
namespace {

using namespace std::chrono;
using config::DisplayLanguage;

// Shortest round-trip digits, positional (95 rather than 95.0 or 9.5e1).
std::string shortest_decimal(double value) {
  // The longest positional form of a double is under 330 characters (a sign, "0." and some 324
  // decimals), so the conversion always fits and its error code is not tested.
  std::array<char, 400> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

Moment to_moment(solar::Instant instant) {
  return Moment{round<nanoseconds>(instant.time_since_epoch())};
}

// The offset is looked up at the event's own instant, so on a day the clocks change sunrise and
// sunset can carry different offsets.
ZonedInstant zoned(Moment instant, const date::time_zone& zone) { return {instant, utc_offset(zone, instant)}; }

std::string iso_date(year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

struct ZmanRow {
  const char* hebrew;
  const char* english;
};

// zmanim_rows() picks these by literal index, so the order here and the order of its push_back
// calls must change together.
constexpr std::array<ZmanRow, 10> ZMAN_LABELS = {{
    {"עלות השחר", "Alos Hashachar"},
    {"הנחת תפילין", "Tefillin"},
    {"זריחת החמה", "Sunrise"},
    {"סזק\"ש אדמו\"ר הזקן", "Latest Shema (A.Z.)"},
    {"חצות היום", "Chatzos"},
    {"מנחה גדולה", "Mincha Gedola"},
    {"מנחה קטנה", "Mincha Ketana"},
    {"פלג המנחה", "Plag HaMincha"},
    {"שקיעת החמה", "Sunset"},
    {"צאת הכוכבים", "Tzeis"},
}};

// Factors of the day length for the proportional rows, as the board has always used them.
constexpr double CHATZOS_FACTOR = 0.5;
// These three are 6.5, 9.5 and 10.75 twelfths. With a 12-hour day of 43,200 s they give 23,400,
// 34,200 and 38,700 s after sunrise once rounded.
constexpr double MINCHA_GEDOLA_FACTOR = 0.5416666666666666;
constexpr double MINCHA_KETANA_FACTOR = 0.7916666666666666;
constexpr double PLAG_FACTOR = 0.8958333333333334;

TimeRow row(const ZonedInstant& base, nanoseconds shift, const ZmanRow& label, DisplayLanguage language) {
  // The shift is added to the local clock reading, not to the instant: a row keeps the offset of
  // its base event even if the clocks change between the two.
  const LocalTime time = LocalTime::wrap(base.local().time_since_epoch() + shift);
  return {zman_time_text(time), language == DisplayLanguage::english ? label.english : label.hebrew, time, false};
}

std::string event_text(const ZonedInstant& base, minutes shift) {
  return zman_time_text(LocalTime::wrap(base.local().time_since_epoch() + shift));
}

}  // namespace

std::string invalid_coordinates_text(double latitude, double longitude) {
  return "invalid coordinates (" + shortest_decimal(latitude) + ", " + shortest_decimal(longitude) + ")";
}

SunResult compute_sun_times(const config::LocationConfig& location, year_month_day local_date,
                            const date::time_zone& zone) {
  const double lat = location.latitude;
  const double lon = location.longitude;
  // NaN needs its own tests because every comparison with it is false and would let it through.
  // Exactly 90 and 180 degrees are accepted, and infinities fail the range tests.
  if (std::isnan(lat) || std::isnan(lon) || std::abs(lat) > 90.0 || std::abs(lon) > 180.0) {
    return std::unexpected(invalid_coordinates_text(lat, lon));
  }
  const solar::Observer observer{lat, lon, location.elevation_meters};
  auto events = solar::sun_events(observer, local_date, zone);
  if (!events) return std::unexpected(std::string(solar::describe(events.error())));
  // A missing event is an error here, so a SunTimes always holds both. Sunrise is tested first and
  // is the one named when both are missing.
  if (!events->sunrise) return std::unexpected("sunrise is unavailable for " + iso_date(local_date) + " at this location");
  if (!events->sunset) return std::unexpected("sunset is unavailable for " + iso_date(local_date) + " at this location");
  return SunTimes{zoned(to_moment(*events->sunrise), zone), zoned(to_moment(*events->sunset), zone)};
}

std::int64_t day_length_seconds(const SunTimes& sun) {
  const auto length = duration_cast<seconds>(sun.sunset.instant - sun.sunrise.instant).count();
  // With 0 for a reversed pair, the proportional rows and the latest Shema fall on sunrise instead
  // of before it.
  return length < 0 ? 0 : length;
}

std::int64_t nearest_second(double value) { return static_cast<std::int64_t>(std::round(value)); }

std::vector<TimeRow> zmanim_rows(const SunTimes& sun, const config::ZmanimConfig& zmanim, DisplayLanguage language) {
  const double d = static_cast<double>(day_length_seconds(sun));
  auto part = [&](double factor) { return seconds(nearest_second(d * factor)); };
  const auto& rise = sun.sunrise;
  const auto& set = sun.sunset;
  std::vector<TimeRow> rows;
  rows.reserve(ZMAN_LABELS.size());
  rows.push_back(row(rise, -bounded_minutes(zmanim.alos_minutes_before_sunrise), ZMAN_LABELS[0], language));
  rows.push_back(row(rise, -bounded_minutes(zmanim.tefillin_minutes_before_sunrise), ZMAN_LABELS[1], language));
  rows.push_back(row(rise, nanoseconds{0}, ZMAN_LABELS[2], language));
  // The same d / 4.0 and rounding as latest_shema(), so the row and the countdown mean the same
  // second. A day of 45,002 s gives 11,250.5, rounded to 11,251 s.
  rows.push_back(row(rise, seconds(nearest_second(d / 4.0)), ZMAN_LABELS[3], language));
  rows.push_back(row(rise, part(CHATZOS_FACTOR), ZMAN_LABELS[4], language));
  rows.push_back(row(rise, part(MINCHA_GEDOLA_FACTOR), ZMAN_LABELS[5], language));
  rows.push_back(row(rise, part(MINCHA_KETANA_FACTOR), ZMAN_LABELS[6], language));
  rows.push_back(row(rise, part(PLAG_FACTOR), ZMAN_LABELS[7], language));
  rows.push_back(row(set, nanoseconds{0}, ZMAN_LABELS[8], language));
  rows.push_back(row(set, bounded_minutes(zmanim.tzeis_minutes_after_sunset), ZMAN_LABELS[9], language));
  return rows;
}

Moment latest_shema(const SunTimes& sun) {
  return sun.sunrise.instant + seconds(nearest_second(static_cast<double>(day_length_seconds(sun)) / 4.0));
}

std::optional<std::int64_t> latest_shema_countdown(const SunTimes& sun, const config::AlertsConfig& alerts, Moment now) {
  if (!alerts.sof_zman_ksh_enabled) return std::nullopt;
  // The cast drops the fraction toward zero, so the countdown still reads 0 until a full second
  // after the time has passed.
  const std::int64_t remaining = duration_cast<seconds>(latest_shema(sun) - now).count();
  // The sign is tested before the unsigned cast, which would turn a negative value into a huge
  // one. The lead itself is included: with a lead of 600, 600 is returned and 601 is not.
  if (remaining < 0 || static_cast<std::uint64_t>(remaining) > alerts.sof_zman_ksh_lead_seconds) return std::nullopt;
  return remaining;
}

std::string shabbat_ends_text(const SunTimes& sun, const config::ZmanimConfig& zmanim, DisplayLanguage language) {
  const auto time = event_text(sun.sunset, bounded_minutes(zmanim.motzaei_shabbat_minutes_after_sunset));
  return (language == DisplayLanguage::english ? "Shabbat ends: " : "מוצאי שבת: ") + time;
}

std::string candle_lighting_text(const SunTimes& sun, const config::ZmanimConfig& zmanim, DisplayLanguage language) {
  // The setting is bounded first and negated after, so the bound applies to the configured number
  // of minutes before sunset.
  const auto time = event_text(sun.sunset, -bounded_minutes(zmanim.candle_lighting_minutes_before_sunset));
  return (language == DisplayLanguage::english ? "Candle lighting: " : "הדלקת נרות: ") + time;
}

}  // namespace halvoro::data
