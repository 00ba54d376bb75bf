/*
 * Assembles everything the board shows for one moment into a DisplayData. get() advances the
 * weather, converts the moment to local time, takes the facts that hold for the whole day from
 * day_facts(), and adds what changes within the day: clock, countdown, next-row marks, content and
 * ticker. day_facts() keeps one computed day, so repeated calls on the same date and zone do no
 * calendar or sun work. A failed sun calculation does not stop the rest: the texts that need it
 * stay empty and the error goes to the ticker.
 */
#include "src/data/config_provider.h"

#include <date/tz.h>

#include "src/base/log.h"
#include "src/data/calendar_notices.h"
#include "src/data/device_zone.h"
#include "src/data/hebrew_date.h"
#include "src/data/pirkei_avot.h"
#include "src/data/prayer_notes.h"
#include "src/data/service_rows.h"
#include "src/data/status_line.h"
#include "src/data/zmanim.h"
#include "src/schedule/service_times.h"

namespace halvoro::data {
namespace {

// Compared with the result of weekday_index(), so it has to follow that function's numbering.
constexpr int FRIDAY_INDEX = 4;

std::optional<std::filesystem::path> parent_dir(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  auto parent = path->parent_path();
  // A bare file name has an empty parent path, which is reported as no directory at all.
  if (parent.empty()) return std::nullopt;
  return parent;
}

// Null when no zone is configured; get() then uses the device's zone.
const date::time_zone* configured_zone(const std::optional<std::string>& name) {
  return name ? find_zone(*name) : nullptr;
}

date::sys_days calendar_day(std::chrono::year_month_day date) {
  // Carries the date from std::chrono to the date library as a count of days since 1970-01-01, the
  // epoch of both: 1970-01-02 becomes day 1.
  return date::sys_days{date::days{static_cast<int>(std::chrono::sys_days{date}.time_since_epoch().count())}};
}

// Takes the configuration and hands it back, so that the messages can be logged inside the
// constructor's initialiser list, once per provider.
config::AppConfig logged(config::AppConfig config) {
  for (const auto& message : config.validation_messages()) {
    // The messages quote the values they refuse: a log line shows none of them.
    log::warn(log::target::DATA, "configuration validation: " + message.masked());
  }
  return config;
}

}  // namespace

// timezone_ and classes_ are computed from config_, not from the moved-from parameter, so config_
// must be declared before them in the class: members are initialised in declaration order.
ConfigProvider::ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path,
                               WeatherFetch fetch)
    : config_(logged(std::move(config))),
      timezone_(configured_zone(config_.timezone)),
      weather_(weather_cache_location(config_path), std::move(fetch)),
      content_(parent_dir(config_path)),
      classes_(class_rows(config_.classes)) {}

WeatherState ConfigProvider::weather_state() const { return weather_.state(config_); }

const DayFacts& ConfigProvider::day_facts(std::chrono::year_month_day date, const date::time_zone& zone) {
  // The key is the date and the address of the zone. Language, location and the other settings are
  // not part of it, so a change to config_ would not reach a day already computed. The returned
  // reference holds until a call for another date or zone replaces the day.
  if (day_ && day_->date == date && day_->zone == &zone) return *day_;
  const auto language = config_.ui.language;
  const bool israel = config_.location.israel;
  DayFacts f;
  f.date = date;
  f.zone = &zone;

  // 3. Sun.
  f.sun = compute_sun_times(config_.location, date, zone);
  const SunResult& sun = f.sun;

  // 5-6. Weekday and civil date; the Shabbat times.
  const date::sys_days day = calendar_day(date);
  f.weekday = weekday_index(day);
  f.weekday_en = weekday_en(day);
  f.weekday_he = weekday_he(day);
  f.civil_date_text = civil_date_text(day);
  if (sun && f.weekday == SATURDAY_INDEX) f.shabbat_ends_text = shabbat_ends_text(*sun, config_.zmanim, language);
  if (sun && f.weekday == FRIDAY_INDEX) f.candle_lighting_text = candle_lighting_text(*sun, config_.zmanim, language);

  // 7-9. The three time tables, not yet marked.
  if (sun) f.zmanim = zmanim_rows(*sun, config_.zmanim, language);
  std::optional<schedule::LocalSunTimes> local_sun;
  // Without sun times the argument stays empty, and the service rows are still built; the zmanim
  // table above is left empty instead.
  if (sun) local_sun = schedule::LocalSunTimes{sun->sunrise.local(), sun->sunset.local()};
  f.services = service_rows(schedule::build_service_times(config_, date, local_sun), language);
  f.classes = classes_;

  // 10-11, 13-17. Hebrew date, notices, Pirkei Avot and the prayer notes.
  f.hebrew_today = hebrew_date_of(day);
  f.hebrew_date_text = hebrew_date_text(f.hebrew_today);
  f.notices = calendar_notices(day, israel, zone);
  f.pirkei_avot_text = pirkei_avot_text(day, israel, language);
  f.prayer_notes = prayer_notes_text(day, israel);
  f.coverage_notice = content_.coverage_notice(std::chrono::sys_days{date});

  // Stored only once complete: if a step above throws, the previous day stays in place with its
  // own date and zone.
  day_ = std::move(f);
  ++day_computations_;
  return *day_;
}

DisplayData ConfigProvider::get(Moment requested, std::string ticker_text) {
  // Every later step uses the clamped moment, so clock, date, countdown and content agree with
  // each other.
  const Moment now = clamp_to_supported_range(requested);
  const date::time_zone& zone = timezone_ ? *timezone_ : device_zone();
  DisplayData out;

  // 1. Weather and the ticker source.
  std::string ticker_source = weather_.step(now, config_, timezone_, std::move(ticker_text));

  // 2-4. Local moment, clock, the day's facts (sun onwards) and the countdown.
  const LocalMoment local = local_moment(now, zone);
  out.clock_text = clock_time_text(local.time);
  // Refers to the cached day, so day_facts() must not be called again before the last use of day
  // below. The first call after local midnight computes the new date.
  const DayFacts& day = day_facts(local.date, zone);
  const SunResult& sun = day.sun;
  // Depends on the moment and not just on the date, so it is worked out on each call and kept out
  // of the cached facts.
  if (sun) out.sof_zman_ksh_countdown = latest_shema_countdown(*sun, config_.alerts, now);

  // 5-6. Weekday and civil date; the Shabbat times.
  out.weekday_en = day.weekday_en;
  out.weekday_he = day.weekday_he;
  out.civil_date_text = day.civil_date_text;
  out.shabbat_ends_text = day.shabbat_ends_text;
  out.candle_lighting_text = day.candle_lighting_text;

  // 7-9. The three time tables.
  out.zmanim = day.zmanim;
  // The mark goes on the copy in out. The cached table stays unmarked, so a mark from an earlier
  // call cannot linger on a row whose time has passed.
  mark_next(out.zmanim, local.time);
  out.services = day.services;
  mark_next(out.services, local.time);
  out.classes = day.classes;
  mark_next(out.classes, local.time);

  // 10-17. Hebrew date, notices, day content, Pirkei Avot and the prayer notes.
  out.hebrew_date_text = day.hebrew_date_text;
  out.mevarchim_text = day.notices.mevarchim_text;
  // Loads for the local date before merge() is called below, which is given the Hebrew day but no
  // civil date or clock time.
  content_.load(config_, std::chrono::sys_days{local.date}, now);
  out.parsha_text = day.notices.parsha_text;
  out.special_day_text = day.notices.special_day_text;
  out.rosh_chodesh_text = day.notices.rosh_chodesh_text;
  out.upcoming_text = day.notices.upcoming_text;
  out.pirkei_avot_text = day.pirkei_avot_text;

  // 18-19. Content, then the status line that takes the owner's text from it.
  DayContent content = content_.merge(config_, day.hebrew_today, std::move(ticker_source));
  out.bottom_status = bottom_status_line(day.prayer_notes, content.owner_status, day.notices.molad_line);
  // content belongs to this call, so its fields can be moved out; the fields of day are copied
  // above because the cache must keep them for the next call.
  out.yom_chabad = std::move(content.yom_chabad);
  out.hayom_yom_he_title = std::move(content.hayom_yom_he_title);
  out.hayom_yom_he = std::move(content.hayom_yom_he);
  out.hayom_yom_en_title = std::move(content.hayom_yom_en_title);
  out.hayom_yom_en = std::move(content.hayom_yom_en);
  out.tehillim = std::move(content.tehillim);
  out.shiurei_limud = std::move(content.shiurei_limud);
  out.jewish_history = std::move(content.jewish_history);
  out.jewish_history_page = std::move(content.jewish_history_page);
  out.daily_thought = std::move(content.daily_thought);
  out.laws_and_customs = std::move(content.laws_and_customs);
  out.mispalelim = std::move(content.mispalelim);

  // 20. The ticker.
  std::vector<std::string> status_parts;
  // The configuration error comes before the coverage notice. With neither, the list is empty and
  // ticker_line() gets just the content's text.
  if (!sun) status_parts.push_back(std::string(CONFIGURATION_ERROR_PREFIX) + sun.error());
  if (day.coverage_notice) status_parts.push_back(*day.coverage_notice);
  out.ticker_line = ticker_line(status_parts, std::move(content.ticker_text));

  // 21. The panel switches.
  out.show_jewish_history_panel = config_.content.show_jewish_history_panel;
  out.show_daily_thought_panel = config_.content.show_daily_thought_panel;
  out.show_laws_and_customs_panel = config_.content.show_laws_and_customs_panel;
  return out;
}

}  // namespace halvoro::data
