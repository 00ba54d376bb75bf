/*
 * Turns the weather service's JSON reply bodies into the three records that the ticker is composed
 * from. Tables tie each JSON key to a struct member, and one shared template parses a body and
 * fills the record from the table of its type. Failures come back as text, which `fetch_record`
 * attaches as the cause of its decode error.
 */
#include "src/weather/nws_records.h"

#include <type_traits>

#include "src/config/readers/record_fields.h"
#include "src/net/json_body.h"

namespace halvoro::weather {

using config::field;
using config::RecordSpec;

// Found by the record readers through argument-dependent lookup. No defaults: every key required.
const RecordSpec<NwsPointsProperties>& record_spec(std::type_identity<NwsPointsProperties>) {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Keep the fields in this order: a record sent as an array is matched by position.
  static const RecordSpec<NwsPointsProperties> record{
      "NwsPointsProperties",
      {field("forecast", &NwsPointsProperties::forecast),
       field("forecastHourly", &NwsPointsProperties::forecastHourly)},
      {}};
  return record;
}
const RecordSpec<NwsPoints>& record_spec(std::type_identity<NwsPoints>) {
  static const RecordSpec<NwsPoints> record{"NwsPoints", {field("properties", &NwsPoints::properties)}, {}};
  return record;
}
// One bad period fails the whole answer: a temperature of 72.0 in any of them yields an error, not
// a shorter list.
const RecordSpec<NwsForecastPeriod>& record_spec(std::type_identity<NwsForecastPeriod>) {
  static const RecordSpec<NwsForecastPeriod> record{
      "NwsForecastPeriod",
      {field("name", &NwsForecastPeriod::name), field("temperature", &NwsForecastPeriod::temperature),
       field("temperatureUnit", &NwsForecastPeriod::temperatureUnit),
       field("shortForecast", &NwsForecastPeriod::shortForecast),
       field("detailedForecast", &NwsForecastPeriod::detailedForecast)},
      {}};
  return record;
}
// `updateTime` must be present but is taken as plain text; `compose_ticker` shows "Unknown" when
// it does not read as a time.
const RecordSpec<NwsForecastProperties>& record_spec(std::type_identity<NwsForecastProperties>) {
  static const RecordSpec<NwsForecastProperties> record{
      "NwsForecastProperties",
      {field("periods", &NwsForecastProperties::periods), field("updateTime", &NwsForecastProperties::updateTime)},
      {}};
  return record;
}
const RecordSpec<NwsForecast>& record_spec(std::type_identity<NwsForecast>) {
  static const RecordSpec<NwsForecast> record{"NwsForecast", {field("properties", &NwsForecast::properties)}, {}};
  return record;
}
const RecordSpec<NwsHourlyPeriod>& record_spec(std::type_identity<NwsHourlyPeriod>) {
  static const RecordSpec<NwsHourlyPeriod> record{
      "NwsHourlyPeriod",
      {field("temperature", &NwsHourlyPeriod::temperature),
       field("temperatureUnit", &NwsHourlyPeriod::temperatureUnit),
       field("shortForecast", &NwsHourlyPeriod::shortForecast)},
      {}};
  return record;
}
const RecordSpec<NwsHourlyProperties>& record_spec(std::type_identity<NwsHourlyProperties>) {
  static const RecordSpec<NwsHourlyProperties> record{
      "NwsHourlyProperties", {field("periods", &NwsHourlyProperties::periods)}, {}};
  return record;
}
const RecordSpec<NwsHourlyForecast>& record_spec(std::type_identity<NwsHourlyForecast>) {
  static const RecordSpec<NwsHourlyForecast> record{
      "NwsHourlyForecast", {field("properties", &NwsHourlyForecast::properties)}, {}};
  return record;
}

namespace {

template <typename R>
std::expected<R, std::string> read_body(std::string_view body) {
  // A repeated key is an error, so no choice between two values is made silently.
  auto value = net::parse_json_body(body, net::DuplicateKeys::Refuse);
  if (!value) return std::unexpected(std::move(value.error()));
  auto record = config::read_record_json(*value, record_spec(std::type_identity<R>{}));
  // Only this step's message is wrapped here; the parse error above is passed on as it came.
  if (!record) return std::unexpected(net::json_read_failure(record.error().message));
  // Moved out, since returning `*record` would copy every period.
  return std::move(*record);
}

}  // namespace

// The plain functions fit the reader pointer of `fetch_record`, which deduces its record type from
// them.
std::expected<NwsPoints, std::string> read_nws_points(std::string_view body) { return read_body<NwsPoints>(body); }
std::expected<NwsForecast, std::string> read_nws_forecast(std::string_view body) {
  return read_body<NwsForecast>(body);
}
std::expected<NwsHourlyForecast, std::string> read_nws_hourly_forecast(std::string_view body) {
  return read_body<NwsHourlyForecast>(body);
}

}  // namespace halvoro::weather
