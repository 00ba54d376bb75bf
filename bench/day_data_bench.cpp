// Cost of the day data the board asks for once a second on its main thread: one whole record from
// the live provider, and the service schedule on its own.

#include <benchmark/benchmark.h>

#include <chrono>

#include "src/config/app_config.h"
#include "src/data/config_provider.h"
#include "src/data/sample_provider.h"
#include "src/schedule/service_times.h"

namespace {

using namespace std::chrono;
using halvoro::config::AppConfig;
using halvoro::data::Moment;

AppConfig board(bool with_rules) {
  AppConfig config;
  config.timezone = "America/New_York";
  if (with_rules) {
    halvoro::config::ServiceRule mincha;  // 15 minutes before sunset, to 5 minutes
    halvoro::config::ServiceRule maariv;
    maariv.service = halvoro::config::ServiceKind::maariv;
    maariv.anchor = halvoro::config::ScheduleAnchor::tzeis;
    maariv.offset_minutes = 0;
    halvoro::config::ServiceRule friday;
    friday.anchor = halvoro::config::ScheduleAnchor::mincha_gedolah;
    friday.days = {halvoro::config::ScheduleDay::friday};
    config.services.rules = {mincha, maariv, friday};
  }
  return config;
}

// One call per simulated second, starting on a weekday and on the eve of a festival search that
// runs long (the weeks after Tisha B'Av look far ahead).
void config_provider_get(benchmark::State& state, year_month_day day) {
  halvoro::data::ConfigProvider provider(board(true), std::nullopt);
  Moment now{sys_days{day} + hours(15)};
  for (auto _ : state) {
    auto record = provider.get(now, "Welcome to our synagogue");
    benchmark::DoNotOptimize(record);
    now += seconds(1);
  }
}
BENCHMARK_CAPTURE(config_provider_get, winter_weekday, 2026y / February / 12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(config_provider_get, after_tisha_bav, 2026y / July / 24)->Unit(benchmark::kMicrosecond);

void sample_provider_get(benchmark::State& state) {
  halvoro::data::SampleProvider provider;
  Moment now{sys_days{2026y / February / 12} + hours(15)};
  for (auto _ : state) {
    auto record = provider.get(now, "Welcome");
    benchmark::DoNotOptimize(record);
    now += seconds(1);
  }
}
BENCHMARK(sample_provider_get)->Unit(benchmark::kMicrosecond);

void build_service_times(benchmark::State& state) {
  const AppConfig config = board(true);
  const year_month_day day = 2026y / February / 13;
  const local_days midnight{sys_days{day}.time_since_epoch()};
  const halvoro::schedule::LocalSunTimes sun{midnight + hours(6) + minutes(51) + seconds(48),
                                             midnight + hours(17) + minutes(29) + seconds(10)};
  for (auto _ : state) {
    auto times = halvoro::schedule::build_service_times(config, day, sun);
    benchmark::DoNotOptimize(times);
  }
}
BENCHMARK(build_service_times);

}  // namespace
