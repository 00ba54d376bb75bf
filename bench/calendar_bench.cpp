// Cost of the calendar facts the board computes for one date every second.
#include "lib/hebrew_calendar/calendar.h"
#include "lib/hebrew_calendar/readings.h"
#include "src/data/calendar_notices.h"
#include "src/data/hebrew_date.h"
#include "src/data/pirkei_avot.h"
#include "src/data/prayer_notes.h"

#include <benchmark/benchmark.h>
#include <date/tz.h>

namespace {

using namespace date::literals;
namespace data = halvoro::data;

// A spread of dates: a quiet week (long festival search), Rosh Chodesh week, Pesach, summer.
const date::sys_days DATES[] = {2026_y / 7 / 24, 2025_y / 12 / 13, 2026_y / 4 / 2, 2026_y / 8 / 5};

void BM_HebrewDateOf(benchmark::State& state) {
  date::sys_days day = 2026_y / 2 / 12;
  for (auto _ : state) benchmark::DoNotOptimize(hebcal::from_civil(day));
}
BENCHMARK(BM_HebrewDateOf);

void BM_YearReadings(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hebcal::year_readings(5786, hebcal::Reckoning::diaspora));
}
BENCHMARK(BM_YearReadings);

// Everything of one date: date texts, the five notices with the molad line, Pirkei Avot, prayer notes.
void BM_OneDateCalendarFacts(benchmark::State& state) {
  const auto& zone = *date::locate_zone("America/New_York");
  const date::sys_days day = DATES[state.range(0)];
  for (auto _ : state) {
    auto hebrew = data::hebrew_date_of(day);
    benchmark::DoNotOptimize(data::hebrew_date_text(hebrew));
    benchmark::DoNotOptimize(data::civil_date_text(day));
    benchmark::DoNotOptimize(data::calendar_notices(day, false, zone));
    benchmark::DoNotOptimize(data::pirkei_avot_text(day, false, halvoro::config::DisplayLanguage::english));
    benchmark::DoNotOptimize(data::prayer_notes_text(day, false));
  }
}
BENCHMARK(BM_OneDateCalendarFacts)->DenseRange(0, 3);

}  // namespace
