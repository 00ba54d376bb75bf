// Cost of one day's sun events, as the board computes them once a second.

#include <benchmark/benchmark.h>

#include <chrono>

#include "lib/solar/noaa_calculator.h"
#include "lib/solar/solar.h"

namespace {

using namespace std::chrono_literals;

// The offset is the place's difference from UTC on that date with summer time counted, so New York
// in June passes -4h.
void one_day(benchmark::State& state, solar::Observer observer, std::chrono::year_month_day date,
             std::chrono::seconds offset) {
    for (auto _ : state) {
        auto events = solar::sun_events(observer, date, offset);
        benchmark::DoNotOptimize(events);
    }
}

BENCHMARK_CAPTURE(one_day, new_york_june, solar::Observer{40.7128, -74.006, 10}, 2026y / 6 / 21, -4h);
BENCHMARK_CAPTURE(one_day, reykjavik_june, solar::Observer{64.1466, -21.9426, 0}, 2026y / 6 / 21, 0h);
// At 69.6° north, beyond the Arctic Circle near 66.6°, the sun stays up all day on 21 June, so
// there is no sunrise or sunset to find.
BENCHMARK_CAPTURE(one_day, tromso_polar_day, solar::Observer{69.6492, 18.9553, 0}, 2026y / 6 / 21, 2h);

void sun_position(benchmark::State& state) {
    // Noon UTC; the call takes no observer, only this instant.
    const solar::Instant at{std::chrono::sys_days{2026y / 6 / 21} + 12h};
    for (auto _ : state) benchmark::DoNotOptimize(solar::NoaaCalculator::position(at));
}
BENCHMARK(sun_position);

}  // namespace
