#include "src/alarm/alarm_engine.h"

#include <cmath>
#include <numbers>

namespace halvoro::alarm {

std::vector<float> tone_samples() {
  std::vector<float> samples(TONE_SAMPLES);
  const double step = 2.0 * std::numbers::pi * TONE_FREQUENCY_HZ / TONE_SAMPLE_RATE;
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(TONE_AMPLITUDE * std::sin(step * static_cast<double>(i)));
  return samples;
}

void AlarmEngine::tick(bool sound_enabled, std::uint64_t sound_seconds, std::optional<std::int64_t> countdown) {
  if (audio_output_) audio_output_->release_finished();
  if (!sound_enabled || !countdown) {
    last_countdown_.reset();
    beeps_played_ = 0;
    return;
  }
  const std::int64_t c = *countdown;
  if (last_countdown_) {
    const std::int64_t p = *last_countdown_;
    // Moved back (the test day or time went back): a new countdown. Compared so nothing overflows.
    if (c > p && static_cast<std::uint64_t>(c) - static_cast<std::uint64_t>(p) > 1) beeps_played_ = 0;
    if (c == p) return;
  }
  last_countdown_ = c;
  if (beeps_played_ >= sound_seconds) return;
  ++beeps_played_;  // counted even when nothing can be heard
  if (!audio_output_) return;
  if (tone_.empty()) tone_ = tone_samples();
  (void)audio_output_->play(tone_);  // a refused queue skips this beep silently
}

}  // namespace halvoro::alarm
