/*
 * Drives the weather refresh without a network: a scripted fetch stands in for the service, and
 * fixed moments stand in for the clock. WeatherRefresh::step() is the centre of it: it starts a
 * worker when a fetch is due, collects an answer that has arrived and returns the text to show.
 * Because the fetch runs on another thread, tests call settle() to step until the answer is in.
 * The remaining tests cover the cache file beside the configuration, the logging of failures, and
 * the worker body on its own.
 */
#include "src/data/weather_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/data/device_zone.h"
#include "support/temp_dir.h"

using namespace std::chrono;
using namespace halvoro::data;
using halvoro::Result;
using halvoro::config::AppConfig;
using halvoro::testing::read_file;
using halvoro::testing::TempDir;

namespace {

// A fetch that answers at once with the next scripted result and remembers its arguments.
struct FakeFetch {
  // Written on the worker thread and read by the tests, hence the mutex. Tests that read a field
  // without locking do so after settle() has collected the answer, when that fetch is over.
  struct Shared {
    std::mutex mutex;
    std::vector<Result<std::string>> answers;
    std::size_t calls = 0;
    std::string user_agent;
    double latitude = 0, longitude = 0;
    std::size_t max_periods = 0;
    const date::time_zone* zone = nullptr;
  };
  // Shared with the function handed out below, so the state lives as long as a worker can still
  // call it, even when the FakeFetch was a temporary or the WeatherRefresh is gone.
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  void answer(Result<std::string> r) {
    std::lock_guard lock(shared->mutex);
    shared->answers.push_back(std::move(r));
  }
  std::size_t calls() const {
    std::lock_guard lock(shared->mutex);
    return shared->calls;
  }
  WeatherFetch function() const {
    return [s = shared](double lat, double lon, const std::string& ua, std::size_t periods,
                        const date::time_zone* zone) -> Result<std::string> {
      std::lock_guard lock(s->mutex);
      s->latitude = lat;
      s->longitude = lon;
      s->user_agent = ua;
      s->max_periods = periods;
      s->zone = zone;
      // The call number picks the answer: the first call gets answers[0], the second answers[1].
      // The count carries on across WeatherRefresh objects that share one fake, and a call beyond
      // the script fails instead of repeating an answer.
      const std::size_t i = s->calls++;
      if (i < s->answers.size()) return s->answers[i];
      return halvoro::fail("no scripted answer");
    };
  }
};

// The coordinates keep their configured defaults, which the first-fetch test then expects to reach
// the fetch.
AppConfig weather_on(std::uint64_t refresh_minutes = 30) {
  AppConfig config;
  config.weather.enabled = true;
  config.weather.refresh_minutes = refresh_minutes;
  config.weather.user_agent = "test-board (owner@example.org)";
  config.weather.max_periods = 6;
  return config;
}

const Moment TEN_AM{sys_days{2026y / December / 16} + hours(10)};

// Calls the step until the worker's answer has been collected.
std::string settle(WeatherRefresh& weather, Moment now, const AppConfig& config) {
  std::string source;
  for (int i = 0; i < 20000; ++i) {  // tens of seconds: the worker answers at once, a busy machine runs it late
    // The moment stays the same in each round, so waiting in real time cannot make another refresh
    // due. Once in_flight() is false, the text from this very step already includes the outcome.
    source = weather.step(now, config, nullptr, "configured");
    if (!weather.in_flight()) return source;
    std::this_thread::sleep_for(milliseconds(2));
  }
  ADD_FAILURE() << "the weather worker never answered";
  return source;
}

// Only the path matters here: no config.toml is written, and the cache location is derived from
// where it would be.
std::optional<WeatherCacheLocation> cache_in(const TempDir& dir) {
  return weather_cache_location(dir / "config.toml");
}

}  // namespace

// A default configuration has the weather off. The ticker text then passes through with its outer
// spaces, and no worker is started.
TEST(Weather, OffUsesTheTickerTextAndNeverFetches) {
  FakeFetch fake;
  WeatherRefresh weather(std::nullopt, fake.function());
  AppConfig config;
  EXPECT_EQ(weather.step(TEN_AM, config, nullptr, "  Welcome  "), "  Welcome  ");
  EXPECT_FALSE(weather.in_flight());
  EXPECT_EQ(weather.state(config).status, WeatherStatus::disabled);
  EXPECT_EQ(fake.calls(), 0u);
}

TEST(Weather, FirstFetchAnswerShownAndCachedCleaned) {
  TempDir dir;
  FakeFetch fake;
  // Whatever fetch is installed, its text is outside text: shown and kept on one line, without
  // controls or bidirectional overrides; otherwise byte for byte.
  fake.answer(std::string(" Sunny,\u202e 70\u00b0F\x1b[2J \n"));
  const AppConfig config = weather_on();
  WeatherRefresh weather(cache_in(dir), fake.function());
  // The first step starts the fetch and returns at once. With no cached text it shows the
  // unavailable notice, not the configured ticker text, since the weather is switched on.
  EXPECT_EQ(weather.step(TEN_AM, config, nullptr, "configured"), WEATHER_UNAVAILABLE);
  EXPECT_TRUE(weather.in_flight());
  EXPECT_EQ(weather.state(config).status, WeatherStatus::loading);
  // The override character and the whole escape sequence disappear, while the line feed becomes a
  // space. That is why two spaces follow the F: the original one and the replaced line feed.
  EXPECT_EQ(settle(weather, TEN_AM, config), " Sunny, 70\u00b0F  ");
  EXPECT_EQ(weather.state(config), (WeatherState{WeatherStatus::ok, "", false}));
  EXPECT_EQ(read_file(dir / ".weather-cache.txt"), " Sunny, 70\u00b0F  ");
  // The text goes through a temporary file first; after a good save only the final name may be
  // left.
  EXPECT_FALSE(std::filesystem::exists(dir / ".weather-cache.txt.tmp"));
  EXPECT_EQ(fake.calls(), 1u);
  EXPECT_EQ(fake.shared->user_agent, "test-board (owner@example.org)");
  EXPECT_EQ(fake.shared->latitude, 40.7128);
  EXPECT_EQ(fake.shared->longitude, -74.006);
  EXPECT_EQ(fake.shared->max_periods, 6u);
  // A new provider starts with the cached text, trimmed.
  WeatherRefresh restarted(cache_in(dir), fake.function());
  EXPECT_EQ(restarted.text(), std::optional<std::string>("Sunny, 70\u00b0F"));
}

TEST(Weather, CacheFileContents) {
  struct Case {
    std::string bytes;
    std::optional<std::string> text;
  };
  // Bytes that are not valid UTF-8 discard the whole text, and so does a text with nothing left
  // after cleaning. In the last case the cap is 32768 bytes: 32765 letters plus an ellipsis, which
  // takes three bytes in UTF-8.
  const Case cases[] = {
      {"  Rain later \n", "Rain later"},
      {" \t\n ", std::nullopt},
      {"", std::nullopt},
      {"Cloudy \xff", std::nullopt},
      // A file an older board wrote holds the service's raw text: it is cleaned as it is read.
      {"\u202eTonight:\u202c Rain\x1b[2J\u2028later" + std::string(1, '\0') + " | \u200b38\u00b0F\n",
       "Tonight: Rain later | 38\u00b0F"},
      {"\x1b[31m\u2029\u00ad", std::nullopt},
      {std::string(40'000, 'x'), std::string(32 * 1024 - 3, 'x') + "\u2026"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write(".weather-cache.txt", c.bytes);
    // The cache is read during construction, so the text is there before the first step. The
    // temporary fake has no answers, and its failure must not displace the cached text.
    WeatherRefresh weather(cache_in(dir), FakeFetch{}.function());
    EXPECT_EQ(weather.text(), c.text) << c.bytes;
    const AppConfig config = weather_on();
    EXPECT_EQ(weather.step(TEN_AM, config, nullptr, "configured"), c.text.value_or(std::string(WEATHER_UNAVAILABLE)));
  }
}

TEST(Weather, RefreshInterval) {
  FakeFetch fake;
  for (int i = 0; i < 2; ++i) fake.answer(std::string("forecast ") + char('1' + i));
  const AppConfig config = weather_on(30);
  WeatherRefresh weather(std::nullopt, fake.function());
  settle(weather, TEN_AM, config);
  // The interval runs from the moment a fetch started and includes its end: 29:59 after the start
  // is too early, exactly 30:00 is due.
  EXPECT_EQ(weather.step(TEN_AM + minutes(29) + seconds(59), config, nullptr, "x"), "forecast 1");
  EXPECT_FALSE(weather.in_flight());
  weather.step(TEN_AM + minutes(30), config, nullptr, "x");
  EXPECT_TRUE(weather.in_flight());
  EXPECT_EQ(weather.started_at(), TEN_AM + minutes(30));
  EXPECT_EQ(settle(weather, TEN_AM + minutes(30), config), "forecast 2");
  // Counted to the nanosecond: half a second short of the interval is not due.
  const Moment odd_start = TEN_AM + minutes(30) + milliseconds(700);
  // Starts 0.7 seconds past 10:30 and is probed at 11:00:00.2. Cut to whole seconds, those two
  // would look a full 30 minutes apart and a fetch would start half a second early.
  WeatherRefresh precise(std::nullopt, fake.function());
  fake.answer(std::string("forecast 3"));
  fake.answer(std::string("forecast 4"));
  settle(precise, odd_start, config);
  precise.step(odd_start + minutes(30) - milliseconds(500), config, nullptr, "x");
  EXPECT_FALSE(precise.in_flight());
  precise.step(odd_start + minutes(30), config, nullptr, "x");
  EXPECT_TRUE(precise.in_flight());
  settle(precise, odd_start + minutes(30), config);
  // A moment before the last start (a test time moved back) is not due.
  weather.step(TEN_AM, config, nullptr, "x");
  EXPECT_FALSE(weather.in_flight());
  // Two fetches by each object. The step with the earlier moment added none.
  EXPECT_EQ(fake.calls(), 4u);
}

TEST(Weather, RefreshBelowOneMinuteCountsAsOne) {
  FakeFetch fake;
  fake.answer(std::string("a"));
  fake.answer(std::string("b"));
  // Taken literally, an interval of zero would make a fetch due at each step. It is held to one
  // minute: not due after 59 seconds, due after 60.
  const AppConfig config = weather_on(0);
  WeatherRefresh weather(std::nullopt, fake.function());
  settle(weather, TEN_AM, config);
  weather.step(TEN_AM + seconds(59), config, nullptr, "x");
  EXPECT_FALSE(weather.in_flight());
  weather.step(TEN_AM + seconds(60), config, nullptr, "x");
  EXPECT_TRUE(weather.in_flight());
  settle(weather, TEN_AM + seconds(60), config);
  EXPECT_EQ(fake.calls(), 2u);
}

TEST(Weather, FailureLogsOnceAndKeepsTheLastText) {
  TempDir dir;
  FakeFetch fake;
  fake.answer(std::string("Clear"));
  fake.answer(halvoro::Result<std::string>(std::unexpected(halvoro::Error("forecast request failed").caused_by("timed out"))));
  const AppConfig config = weather_on(30);
  WeatherRefresh weather(cache_in(dir), fake.function());
  settle(weather, TEN_AM, config);
  // Created after the first, successful fetch, so the single event expected below belongs to the
  // failure.
  halvoro::log::CaptureSink logs;
  weather.step(TEN_AM + minutes(30), config, nullptr, "x");
  EXPECT_EQ(settle(weather, TEN_AM + minutes(30), config), "Clear");
  // A failed fetch also waits out the interval. One minute later nothing is due, so the old text
  // stays and no second warning is logged.
  EXPECT_EQ(weather.step(TEN_AM + minutes(31), config, nullptr, "x"), "Clear");
  const auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, halvoro::log::Level::Warn);
  EXPECT_EQ(events[0].target, "halvoro::data");
  // The message holds the whole error chain, outer error first and its cause after a colon. The
  // state reports the same chain without the log prefix.
  EXPECT_EQ(events[0].message, "weather fetch failed: forecast request failed: timed out");
  EXPECT_EQ(weather.state(config), (WeatherState{WeatherStatus::error, "forecast request failed: timed out", false}));
  EXPECT_EQ(read_file(dir / ".weather-cache.txt"), "Clear");
}

TEST(Weather, AServiceThatKeepsFailingIsReportedWhenThatStartsChangesAndEnds) {
  FakeFetch fake;
  // Only the cause varies while the outer message stays the same, so telling failures apart has to
  // take the whole chain into account.
  const auto failure = [](const char* why) {
    return halvoro::Result<std::string>(std::unexpected(halvoro::Error("forecast request failed").caused_by(why)));
  };
  for (int i = 0; i < 5; ++i) fake.answer(failure("timed out"));
  fake.answer(failure("status 503"));
  fake.answer(std::string("Clear"));
  const AppConfig config = weather_on(1);
  WeatherRefresh weather(std::nullopt, fake.function());
  halvoro::log::CaptureSink logs;
  // Minutes 0 to 4 time out, minute 5 gives status 503 and minute 6 succeeds. With an interval of
  // one minute each round is due, which makes seven fetches.
  for (int refresh = 0; refresh < 7; ++refresh) settle(weather, TEN_AM + minutes(refresh), config);
  EXPECT_EQ(fake.calls(), 7u);
  std::vector<std::string> lines;
  for (const auto& e : logs.events()) {
    std::string line = std::string(halvoro::log::level_name(e.level)) + " " + e.message;
    for (const auto& f : e.fields) line += " " + f.name + "=" + f.value;
    lines.push_back(line);
  }
  // The first timeout is logged and the four that follow are only counted; the count comes out as
  // repeats=4 on the line for the changed error. The recovery is logged once, at info level.
  EXPECT_EQ(lines, (std::vector<std::string>{"WARN weather fetch failed: forecast request failed: timed out",
                                             "WARN weather fetch failed: forecast request failed: status 503 repeats=4",
                                             "INFO weather fetch works again"}));
}

TEST(Weather, FailedSaveStillShowsTheNewText) {
  TempDir dir;
  // A regular file stands where a parent directory is needed, so the cache directory cannot be
  // created whatever rights the test runs with.
  dir.write("blocker", "a file where the directory should be");
  FakeFetch fake;
  fake.answer(std::string("Windy"));
  const AppConfig config = weather_on();
  WeatherRefresh weather(weather_cache_location(dir / "blocker" / "sub" / "config.toml"), fake.function());
  halvoro::log::CaptureSink logs;
  EXPECT_EQ(settle(weather, TEN_AM, config), "Windy");
  const auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].message.starts_with("unable to save weather cache: ")) << events[0].message;
  // Saving is separate from fetching: the failed save is logged, but the fetch still counts as
  // successful.
  EXPECT_EQ(weather.state(config).status, WeatherStatus::ok);
}

// The cache is written like the configuration: a full disk leaves the old cache and no
// temporary file.
TEST(Weather, AFailedCacheWriteLeavesTheOldCacheAndNoTemporaryFile) {
  TempDir dir;
  const auto where = cache_in(dir);
  // Puts a good cache in place first, so that each failed write below has something it could
  // damage.
  ASSERT_TRUE(save_weather_cache(*where, "Clear"));
  // The failure is injected once while the temporary file is being written and once when it would
  // replace the cache. Each guard lasts for one round of the loop, so the two do not overlap.
  for (const auto step : {halvoro::file_io::WriteStep::write, halvoro::file_io::WriteStep::rename}) {
    halvoro::file_io::ScopedWriteFailure full(step, ENOSPC);
    const Result<void> saved = save_weather_cache(*where, "Rain");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "No space left on device");
    EXPECT_EQ(read_file(dir / ".weather-cache.txt"), "Clear");
    EXPECT_FALSE(std::filesystem::exists(dir / ".weather-cache.txt.tmp"));
  }
}

// Without a configuration path there is no cache at all. create_dir is false for a bare file name,
// because such a path has no parent directory to create.
TEST(Weather, CacheLocation) {
  EXPECT_FALSE(weather_cache_location(std::nullopt).has_value());
  const auto beside = weather_cache_location(std::filesystem::path("/etc/board/config.toml"));
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->file(), "/etc/board/.weather-cache.txt");
  EXPECT_EQ(beside->temp_file(), "/etc/board/.weather-cache.txt.tmp");
  EXPECT_TRUE(beside->create_dir);
  const auto bare = weather_cache_location(std::filesystem::path("config.toml"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->file(), ".weather-cache.txt");
  EXPECT_FALSE(bare->create_dir);
}

TEST(Weather, BareConfigNameKeepsTheCacheInTheWorkingDirectory) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  // The relative cache path is resolved when the file is written, so the working directory must
  // stay changed until settle() returns. It belongs to the whole process and is put back before
  // the temporary directory goes away.
  std::filesystem::current_path(dir.path());
  FakeFetch fake;
  fake.answer(std::string("Snow"));
  WeatherRefresh weather(weather_cache_location(std::filesystem::path("config.toml")), fake.function());
  settle(weather, TEN_AM, weather_on());
  std::filesystem::current_path(previous);
  EXPECT_EQ(read_file(dir / ".weather-cache.txt"), "Snow");
}

TEST(Weather, WithoutAClientEveryFetchFails) {
  // Clears the process-wide client, which a WeatherRefresh built with an empty function falls back
  // on. The call at the end clears it again, so that the fake does not leak into other tests.
  set_weather_fetch({});
  const AppConfig config = weather_on();
  WeatherRefresh weather(std::nullopt, {});
  halvoro::log::CaptureSink logs;
  EXPECT_EQ(settle(weather, TEN_AM, config), WEATHER_UNAVAILABLE);
  EXPECT_EQ(weather.state(config).error, NO_WEATHER_CLIENT);
  // The process-wide client is taken when the next fetch starts.
  FakeFetch fake;
  fake.answer(std::string("Fog"));
  set_weather_fetch(fake.function());
  // The same object now picks up the client installed after its first failure, so it need not be
  // rebuilt. The step is 30 minutes on because the failed fetch started the interval.
  weather.step(TEN_AM + minutes(30), config, nullptr, "x");
  EXPECT_EQ(settle(weather, TEN_AM + minutes(30), config), "Fog");
  set_weather_fetch({});
}

TEST(Weather, WorkerPassesTheBoardZoneAndSurvivesItsProvider) {
  FakeFetch fake;
  fake.answer(std::string("Hot"));
  const auto* zone = find_zone("Asia/Jerusalem");
  {
    WeatherRefresh weather(std::nullopt, fake.function());
    weather.step(TEN_AM, weather_on(), zone, "x");
  }  // dropped while the worker may still run: its answer goes nowhere
  // Waits for the worker itself, as no WeatherRefresh is left to step. The fake stores the zone
  // before it counts the call, both under the mutex, so a count above zero means the zone is set.
  // The loop is bounded, so a worker that never runs fails the test instead of hanging it.
  for (int i = 0; i < 20000 && fake.calls() == 0; ++i) std::this_thread::sleep_for(milliseconds(2));
  std::lock_guard lock(fake.shared->mutex);
  EXPECT_EQ(fake.shared->zone, zone);
}

TEST(Weather, WorkerBodySendsTextOrErrorChain) {
  {
    // The body runs directly on the test's own thread, so the answer is already in the channel
    // when try_recv() looks and no waiting is needed.
    auto [tx, rx] = halvoro::one_shot<WeatherMessage>();
    run_weather_fetch(std::move(tx), [](auto...) -> Result<std::string> { return std::string("ok"); }, "ua", 1, 2, 3, nullptr);
    auto got = rx.try_recv();
    ASSERT_TRUE(std::holds_alternative<WeatherMessage>(got));
    EXPECT_EQ(std::get<WeatherMessage>(got), WeatherMessage("ok"));
  }
  {
    auto [tx, rx] = halvoro::one_shot<WeatherMessage>();
    // An exception from the fetch must be turned into an error message inside the body; one that
    // escaped a thread function would end the whole program.
    run_weather_fetch(std::move(tx), [](auto...) -> Result<std::string> { throw std::runtime_error("boom"); }, "ua", 1, 2, 3, nullptr);
    auto got = rx.try_recv();
    ASSERT_TRUE(std::holds_alternative<WeatherMessage>(got));
    EXPECT_EQ(std::get<WeatherMessage>(got), WeatherMessage(std::unexpected(std::string("boom"))));
  }
}
