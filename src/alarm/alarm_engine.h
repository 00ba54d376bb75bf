#pragma once
// The alert tone before the latest time for the morning Shema: one short beep for each new value
// of the board's countdown, at most a configured number of beeps per countdown.
//
// `AlarmEngine` keeps the countdown last seen and the beeps counted; the sound goes through an
// `AudioOutput` (SDL audio on the board, a recorder in tests). Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace halvoro::alarm {

inline constexpr int TONE_SAMPLE_RATE = 48'000;  // samples per second, one channel
inline constexpr double TONE_FREQUENCY_HZ = 880.0;
inline constexpr double TONE_SECONDS = 0.160;
inline constexpr std::size_t TONE_SAMPLES = 7'680;  // 160 ms at 48 kHz
inline constexpr float TONE_AMPLITUDE = 0.18f;      // of full scale (1.0)

// One beep: an 880 Hz sine from phase 0, 160 ms long, scaled to the tone's amplitude.
std::vector<float> tone_samples();

// Where beeps are played. Each beep gets a queue of its own that plays to its end on the audio
// system's thread while the caller goes on.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts playing `samples` (mono, 48 kHz, 32-bit float) on a fresh queue; false when the output
  // refuses one (its device is gone). Never waits for the sound.
  virtual bool play(std::span<const float> samples) = 0;
  // Lets go of queues that have played to their end. Cheap; called every frame.
  virtual void release_finished() {}
};

// The default output device through SDL audio (the audio subsystem is started here, as the shell
// starts only video, events and timers). None, after one log line, when the machine has no usable
// audio device.
std::unique_ptr<AudioOutput> open_default_audio_output();

class AlarmEngine {
 public:
  explicit AlarmEngine(std::unique_ptr<AudioOutput> output) : audio_output_(std::move(output)) {}

  // Once per frame: `sound_enabled` and `sound_seconds` from the applied alerts settings,
  // `countdown` the seconds left in the current day data's countdown (none without one).
  void tick(bool sound_enabled, std::uint64_t sound_seconds, std::optional<std::int64_t> countdown);

  std::optional<std::int64_t> last_countdown() const { return last_countdown_; }
  std::uint64_t beeps_played() const { return beeps_played_; }
  bool has_output() const { return audio_output_ != nullptr; }

 private:
  std::optional<std::int64_t> last_countdown_;
  std::uint64_t beeps_played_ = 0;
  std::unique_ptr<AudioOutput> audio_output_;
  std::vector<float> tone_;  // made at the first beep and kept
};

}  // namespace halvoro::alarm
