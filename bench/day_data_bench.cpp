// Cost of the day data the board asks for once a second on its main thread: one whole record from
// the live provider (a later second of a date, the first call of a date, a date with a 3.8 MB
// override file), and the service schedule on its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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
// runs long (the weeks after Tisha B'Av look far ahead). Every fifth second looks at the content
// files again, so the mean carries that look; `median_us` is the typical call.
void config_provider_get(benchmark::State& state, year_month_day day) {
  halvoro::data::ConfigProvider provider(board(true), std::nullopt);
  Moment now{sys_days{day} + hours(15)};
  std::vector<double> calls;
  for (auto _ : state) {
    const auto start = steady_clock::now();
    auto record = provider.get(now, "Welcome to our synagogue");
    benchmark::DoNotOptimize(record);
    calls.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
    now += seconds(1);
  }
  std::nth_element(calls.begin(), calls.begin() + calls.size() / 2, calls.end());
  if (!calls.empty()) state.counters["median_us"] = calls[calls.size() / 2];
}
BENCHMARK_CAPTURE(config_provider_get, winter_weekday, 2026y / February / 12)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(config_provider_get, after_tisha_bav, 2026y / July / 24)->Unit(benchmark::kMicrosecond);

// Every call five seconds after the last, within one date: each call looks at the content files
// again (goal: at most 5 us, the typical second's cost included).
// As on a board: the configuration in a directory of its own, the shipped content in the resources.
struct BoardDirs {
  std::filesystem::path config_dir =
      std::filesystem::temp_directory_path() / ("halvoro-board-" + std::to_string(::getpid()));
  BoardDirs() {
    std::filesystem::create_directories(config_dir);
    ::setenv("HALVORO_RESOURCE_DIR", HALVORO_SOURCE_DIR, 1);
  }
  ~BoardDirs() {
    ::unsetenv("HALVORO_RESOURCE_DIR");
    std::filesystem::remove_all(config_dir);
  }
  std::filesystem::path config_path() const { return config_dir / "config.toml"; }
};

void config_provider_get_content_look(benchmark::State& state) {
  const BoardDirs dirs;
  halvoro::data::ConfigProvider provider(board(true), dirs.config_path());
  const Moment start{sys_days{2026y / February / 12} + hours(6)};
  Moment now = start;
  provider.get(now, "Welcome to our synagogue");
  for (auto _ : state) {
    now += seconds(5);
    if (now - start > hours(12)) now = start;  // a last look later than now is due at once
    auto record = provider.get(now, "Welcome to our synagogue");
    benchmark::DoNotOptimize(record);
  }
  state.counters["goal_us"] = 5;
}
BENCHMARK(config_provider_get_content_look)->Unit(benchmark::kMicrosecond);

// The first call of each date: every call moves on by a day, so the date's facts are computed
// (goal: at most 20 us).
void config_provider_first_call_of_day(benchmark::State& state) {
  const BoardDirs dirs;
  halvoro::data::ConfigProvider provider(board(true), dirs.config_path());
  Moment now{sys_days{2026y / February / 12} + hours(15)};
  for (auto _ : state) {
    auto record = provider.get(now, "Welcome to our synagogue");
    benchmark::DoNotOptimize(record);
    now += hours(24);
  }
  state.counters["goal_us"] = 20;
}
BENCHMARK(config_provider_first_call_of_day)->Unit(benchmark::kMicrosecond);

// A day-override file of 3.8 MB (under the 4 MiB cap) for the date, beside the configuration.
struct LargeOverride {
  std::filesystem::path dir;
  LargeOverride() {
    dir = std::filesystem::temp_directory_path() / ("halvoro-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "content" / "days");
    std::string paragraph;
    for (int i = 0; i < 40; ++i) paragraph += "\u05e9\u05dc\u05d5\u05dd \u05e2\u05dc\u05d9\u05db\u05dd (Avot 2:15) 1,500 ";
    std::string text = "hayom_yom_he = \"\"\"\n";
    while (text.size() < 1900000) text += paragraph + "\n";
    text += "\"\"\"\njewish_history_he = \"\"\"\n";
    while (text.size() < 3800000) text += paragraph + "<br>\n";
    text += "\"\"\"\n";
    std::ofstream(dir / "content" / "days" / "2026-02-12.toml", std::ios::binary) << text;
  }
  ~LargeOverride() { std::filesystem::remove_all(dir); }
};

// Calls a second apart from the first of the date on, until the file's text is shown: `max_ms` is
// the longest call (goal: at most 16 ms, one frame), `shown_after_ms` when the text arrived.
void config_provider_get_large_override(benchmark::State& state) {
  const LargeOverride files;
  double max_ms = 0;
  double shown_after_ms = 0;
  for (auto _ : state) {
    halvoro::data::ConfigProvider provider(board(true), files.dir / "config.toml");
    Moment now{sys_days{2026y / February / 12} + hours(15)};
    const auto start = steady_clock::now();
    for (int i = 0; i < 100000; ++i) {
      const auto before = steady_clock::now();
      auto record = provider.get(now, "Welcome to our synagogue");
      max_ms = std::max(max_ms, duration<double, std::milli>(steady_clock::now() - before).count());
      if (record.hayom_yom_he.size() > 1000000) {
        shown_after_ms = duration<double, std::milli>(steady_clock::now() - start).count();
        break;
      }
      now += seconds(1);
      std::this_thread::sleep_for(microseconds(200));
    }
  }
  state.counters["max_ms"] = max_ms;
  state.counters["shown_after_ms"] = shown_after_ms;
  state.counters["goal_ms"] = 16;
}
BENCHMARK(config_provider_get_large_override)->Unit(benchmark::kMillisecond)->Iterations(3);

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
