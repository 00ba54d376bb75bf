// The SDL side of the alert tone: the audio subsystem, and one device queue per beep.

#include <SDL.h>

#include <string>
#include <vector>

#include "src/alarm/alarm_engine.h"
#include "src/base/log.h"

namespace halvoro::alarm {
namespace {

constexpr std::string_view LOG_TARGET = "halvoro::alarm";

class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override {
    for (const Playing& p : playing_) SDL_CloseAudioDevice(p.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool play(std::span<const float> samples) override {
    SDL_AudioSpec want{};
    want.freq = TONE_SAMPLE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;  // queued audio
    // SDL converts to whatever the device plays; the queue is the beep's alone.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id == 0) return false;
    if (SDL_QueueAudio(id, samples.data(), static_cast<Uint32>(samples.size_bytes())) != 0) {
      SDL_CloseAudioDevice(id);
      return false;
    }
    SDL_PauseAudioDevice(id, 0);
    playing_.push_back({id, SDL_GetTicks64()});
    return true;
  }

  void release_finished() override {
    const Uint64 now = SDL_GetTicks64();
    std::erase_if(playing_, [now](const Playing& p) {
      // An empty queue may still sound from the device's own buffer: give it time to finish.
      if (SDL_GetQueuedAudioSize(p.id) > 0 || now - p.started_ms < RELEASE_AFTER_MS) return false;
      SDL_CloseAudioDevice(p.id);
      return true;
    });
  }

 private:
  static constexpr Uint64 RELEASE_AFTER_MS = 300;
  struct Playing {
    SDL_AudioDeviceID id;
    Uint64 started_ms;
  };
  std::vector<Playing> playing_;
};

}  // namespace

std::unique_ptr<AudioOutput> open_default_audio_output() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::info(LOG_TARGET, std::string("no audio output; the alert tone stays silent: ") + SDL_GetError());
    return nullptr;
  }
  // Opening the default device once tells whether there is one to play on.
  SDL_AudioSpec want{};
  want.freq = TONE_SAMPLE_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (probe == 0) {
    log::info(LOG_TARGET, std::string("no audio output; the alert tone stays silent: ") + SDL_GetError());
    // The audio subsystem stays up, idle: quitting it waits for SDL's device watcher, which sleeps
    // in steps of a tenth of a second, and the board's first frame would wait with it.
    return nullptr;
  }
  SDL_CloseAudioDevice(probe);
  return std::make_unique<SdlAudioOutput>();
}

}  // namespace halvoro::alarm
