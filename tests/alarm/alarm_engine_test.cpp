#include "src/alarm/alarm_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "src/base/log.h"

using namespace halvoro;
using alarm::AlarmEngine;

namespace {

// Records every beep; can refuse them as an output whose device is gone does.
struct RecordingOutput final : alarm::AudioOutput {
  int* beeps;
  bool refuse = false;
  explicit RecordingOutput(int* b, bool r = false) : beeps(b), refuse(r) {}
  bool play(std::span<const float> samples) override {
    EXPECT_EQ(samples.size(), alarm::TONE_SAMPLES);
    if (refuse) return false;
    ++*beeps;
    return true;
  }
};

struct Step {
  bool enabled;
  std::uint64_t limit;
  std::optional<std::int64_t> countdown;
  bool beep;                 // heard at this step
  std::uint64_t count_after;  // beeps_played after it
};

void run(const std::vector<Step>& steps, const char* what) {
  int beeps = 0;
  AlarmEngine engine(std::make_unique<RecordingOutput>(&beeps));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    const int before = beeps;
    engine.tick(s.enabled, s.limit, s.countdown);
    EXPECT_EQ(beeps - before, s.beep ? 1 : 0) << what << ", step " << i;
    EXPECT_EQ(engine.beeps_played(), s.count_after) << what << ", step " << i;
  }
}

}  // namespace

TEST(AlarmEngine, ToneTable) {
  // One beep per new countdown value, at most `limit` of them.
  run({{true, 5, 30, true, 1}, {true, 5, 29, true, 2}, {true, 5, 28, true, 3}, {true, 5, 27, true, 4},
       {true, 5, 26, true, 5}, {true, 5, 25, false, 5}, {true, 5, 24, false, 5}, {true, 5, std::nullopt, false, 0}},
      "a countdown with a limit of five");
  run({{true, 5, 30, true, 1}, {true, 5, 30, false, 1}, {true, 5, 30, false, 1}, {true, 5, 29, true, 2}},
      "a value seen on many frames");
  // Moved back by more than a second: counting starts again at once.
  run({{true, 2, 14, true, 1}, {true, 2, 13, true, 2}, {true, 2, 12, false, 2}, {true, 2, 40, true, 1}},
      "an upward jump");
  // Up by exactly one, or down by any amount: no reset, a beep while under the limit.
  run({{true, 3, 20, true, 1}, {true, 3, 21, true, 2}, {true, 3, 5, true, 3}, {true, 3, 6, false, 3}},
      "small moves");
  run({{true, 0, 30, false, 0}, {true, 0, 29, false, 0}}, "a limit of zero");
  run({{true, 5, 30, true, 1}, {false, 5, 29, false, 0}, {true, 5, 28, true, 1}}, "disabled in between");
  // Values at the ends of the range neither overflow nor reset wrongly.
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  run({{true, 1, MIN, true, 1}, {true, 1, MAX, true, 1}, {true, 1, MAX, false, 1}}, "extreme values");
}

TEST(AlarmEngine, CountsWithoutAnOutputAndWhenTheOutputRefuses) {
  AlarmEngine silent(nullptr);
  silent.tick(true, 5, 30);
  silent.tick(true, 5, 29);
  EXPECT_EQ(silent.beeps_played(), 2u);
  EXPECT_EQ(silent.last_countdown(), 29);

  int beeps = 0;
  AlarmEngine refused(std::make_unique<RecordingOutput>(&beeps, true));
  refused.tick(true, 5, 30);
  EXPECT_EQ(refused.beeps_played(), 1u);
  EXPECT_EQ(beeps, 0);
}

TEST(AlarmTone, LengthPeakAndZeroCrossings) {
  const auto tone = alarm::tone_samples();
  ASSERT_EQ(tone.size(), 7'680u);
  float peak = 0;
  int crossings = 0;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    peak = std::max(peak, std::abs(tone[i]));
    if (i > 0 && (tone[i - 1] < 0) != (tone[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(peak, 0.18f, 1e-3f);
  EXPECT_LE(peak, 0.18f);
  // 880 Hz for 0.16 s: 140.8 periods, two sign changes each.
  EXPECT_NEAR(crossings, 281, 1);
  EXPECT_EQ(tone[0], 0.0f);
}

TEST(SdlAudioOutput, PlaysOnTheDummyDriverAndIsAbsentWithoutADevice) {
  {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto output = alarm::open_default_audio_output();
    ASSERT_NE(output, nullptr);
    const auto tone = alarm::tone_samples();
    EXPECT_TRUE(output->play(tone));
    // The dummy driver has room for one device at a time: the next beep's queue opens once the
    // first has played out and been let go, as at one beep a second.
    bool second = false;
    for (int i = 0; i < 1000 && !second; ++i) {  // the dummy device plays late on a busy machine
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      output->release_finished();
      second = output->play(tone);
    }
    EXPECT_TRUE(second);
  }
  {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    log::CaptureSink sink;
    auto output = alarm::open_default_audio_output();
    EXPECT_EQ(output, nullptr);
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_TRUE(sink.events()[0].message.starts_with("no audio output; the alert tone stays silent: "));
  }
  ::unsetenv("SDL_AUDIODRIVER");
}
