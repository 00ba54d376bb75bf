#include "src/data/config_provider.h"

#include <date/tz.h>

#include "src/base/log.h"
#include "src/data/calendar_notices.h"
#include "src/data/device_zone.h"
#include "src/data/hebrew_date.h"
#include "src/data/pirkei_avot.h"
#include "src/data/prayer_notes.h"
#include "src/data/status_line.h"
#include "src/data/zmanim.h"
#include "src/schedule/service_times.h"

namespace halvoro::data {
namespace {

constexpr int FRIDAY_INDEX = 4;

std::optional<std::filesystem::path> parent_dir(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  auto parent = path->parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

const date::time_zone* configured_zone(const std::optional<std::string>& name) {
  return name ? find_zone(*name) : nullptr;
}

date::sys_days calendar_day(std::chrono::year_month_day date) {
  return date::sys_days{date::days{static_cast<int>(std::chrono::sys_days{date}.time_since_epoch().count())}};
}

config::AppConfig logged(config::AppConfig config) {
  for (const auto& message : config.validation_errors()) {
    log::warn(log::target::DATA, "configuration validation: " + message);
  }
  return config;
}

}  // namespace

ConfigProvider::ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path,
                               WeatherFetch fetch)
    : config_(logged(std::move(config))),
      timezone_(configured_zone(config_.timezone)),
      weather_(weather_cache_location(config_path), std::move(fetch)),
      content_(parent_dir(config_path)) {}

WeatherState ConfigProvider::weather_state() const { return weather_.state(config_); }

DisplayData ConfigProvider::get(Moment requested, std::string ticker_text) {
  const Moment now = clamp_to_supported_range(requested);
  const date::time_zone& zone = timezone_ ? *timezone_ : device_zone();
  const auto language = config_.ui.language;
  const bool israel = config_.location.israel;
  DisplayData out;

  // 1. Weather and the ticker source.
  std::string ticker_source = weather_.step(now, config_, timezone_, std::move(ticker_text));

  // 2-4. Local moment, clock, sun and the countdown.
  const LocalMoment local = local_moment(now, zone);
  out.clock_text = clock_time_text(local.time);
  const SunResult sun = compute_sun_times(config_.location, local.date, zone);
  if (sun) out.sof_zman_ksh_countdown = latest_shema_countdown(*sun, config_.alerts, now);

  // 5-6. Weekday and civil date; the Shabbat times.
  const date::sys_days day = calendar_day(local.date);
  const int weekday = weekday_index(day);
  out.weekday_en = weekday_en(day);
  out.weekday_he = weekday_he(day);
  out.civil_date_text = civil_date_text(day);
  if (sun && weekday == SATURDAY_INDEX) out.shabbat_ends_text = shabbat_ends_text(*sun, config_.zmanim, language);
  if (sun && weekday == FRIDAY_INDEX) out.candle_lighting_text = candle_lighting_text(*sun, config_.zmanim, language);

  // 7-9. The three time tables.
  if (sun) out.zmanim = zmanim_rows(*sun, config_.zmanim, language);
  mark_next(out.zmanim, local.time);
  std::optional<schedule::LocalSunTimes> local_sun;
  if (sun) local_sun = schedule::LocalSunTimes{sun->sunrise.local(), sun->sunset.local()};
  out.services = schedule::service_rows(schedule::build_service_times(config_, local.date, local_sun), language);
  mark_next(out.services, local.time);
  out.classes = schedule::class_rows(config_.classes);
  mark_next(out.classes, local.time);

  // 10-17. Hebrew date, notices, day content, Pirkei Avot and the prayer notes.
  const HebrewDate today = hebrew_date_of(day);
  out.hebrew_date_text = hebrew_date_text(today);
  CalendarNotices notices = calendar_notices(day, israel, zone);
  out.mevarchim_text = std::move(notices.mevarchim_text);
  content_.load(config_, std::chrono::sys_days{local.date}, now);
  out.parsha_text = std::move(notices.parsha_text);
  out.special_day_text = std::move(notices.special_day_text);
  out.rosh_chodesh_text = std::move(notices.rosh_chodesh_text);
  out.upcoming_text = std::move(notices.upcoming_text);
  out.pirkei_avot_text = pirkei_avot_text(day, israel, language);
  const std::string notes = prayer_notes_text(day, israel);

  // 18-19. Content, then the status line that takes the owner's text from it.
  DayContent content = content_.merge(config_, today, std::move(ticker_source));
  out.bottom_status = bottom_status_line(notes, content.owner_status, std::move(notices.molad_line));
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
  if (!sun) status_parts.push_back(std::string(CONFIGURATION_ERROR_PREFIX) + sun.error());
  if (auto notice = content_.coverage_notice(std::chrono::sys_days{local.date})) status_parts.push_back(std::move(*notice));
  out.ticker_line = ticker_line(status_parts, std::move(content.ticker_text));

  // 21. The panel switches.
  out.show_jewish_history_panel = config_.content.show_jewish_history_panel;
  out.show_daily_thought_panel = config_.content.show_daily_thought_panel;
  out.show_laws_and_customs_panel = config_.content.show_laws_and_customs_panel;
  return out;
}

}  // namespace halvoro::data
