#pragma once
// The real board program started as a child process, with its own environment and its stderr in a
// file. The child is always killed and reaped when the object goes, whatever the test did.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "src/config/app_config.h"

namespace halvoro::e2e {

// The board program of this build, where its screenshots for a person go, and the configuration
// it ships with.
inline const std::filesystem::path PROGRAM = HALVORO_BINARY_DIR "/halvoro";
// How long a board may take to end after SIGTERM. Under the leak checker, a board that has
// anything to check against the suppressions reads the debug information of every library it
// loaded on its way out: seconds on a quiet machine, more than twenty at a load of a dozen, and
// past three minutes on two cores shared with as many busy programs again.
inline constexpr std::chrono::seconds EXIT_LIMIT{300};
// How long a test waits for a board to get somewhere (its start-up lines, a frame, a sync, a file,
// a picture on the screen) before it calls the board stuck. Only a stuck board waits it out; on two
// cores shared with as many busy programs again, a sanitizer build's board has taken more than
// three minutes to show its first frame or to make its next sync.
inline constexpr std::chrono::seconds BUSY_WAIT{300};
inline const std::filesystem::path ARTIFACTS = HALVORO_BINARY_DIR "/artifacts";
inline const std::filesystem::path BUNDLED_CONFIG = HALVORO_BINARY_DIR "/share/halvoro/config.toml";

// The environment of a board whose documents directory lies under `data_home`: no colour, the
// leak checker's suppressions, and nothing of the caller's own board setup (configuration paths,
// video driver) leaking in.
inline std::map<std::string, std::optional<std::string>> board_environment(const std::filesystem::path& data_home) {
  return {
      {"XDG_DATA_HOME", data_home.string()},
      {"NO_COLOR", "1"},
      {"LSAN_OPTIONS", "suppressions=" HALVORO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"},
      {"HALVORO_CONFIG", std::nullopt},
      {"HALVORO_CONFIG_DIR", std::nullopt},
      {"HALVORO_RESOURCE_DIR", std::nullopt},
      {"SDL_VIDEODRIVER", std::nullopt},
  };
}

class BoardProcess {
 public:
  // Starts `program` with no arguments. `env` changes the test's own environment: a value replaces
  // or adds a variable, std::nullopt removes it. stdout and stderr both go to `log_path`.
  BoardProcess(const std::filesystem::path& program, const std::map<std::string, std::optional<std::string>>& env,
               const std::filesystem::path& log_path);
  ~BoardProcess();
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;

  // Empty when the program started; else why not.
  const std::string& spawn_error() const { return spawn_error_; }
  bool running();
  pid_t pid() const { return pid_; }

  // Sends `signal` and waits up to `timeout` for the exit; the raw wait status, or nothing when the
  // child did not end in time (it is then still running).
  std::optional<int> stop(int signal, std::chrono::milliseconds timeout);

  std::string log() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path log_path_;
  std::string spawn_error_;
};

// Polls `done` every 50 ms until it holds or `timeout` passes; the last answer.
template <typename F>
bool wait_until(F done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Waits until the board logs that its first frame is on the screen. Its window is mapped at full
// size before that, while the fonts are checked and baked, which a busy machine can take long over.
inline bool wait_for_first_frame(const BoardProcess& board, std::chrono::milliseconds timeout) {
  return wait_until([&] { return board.log().find("first frame on screen") != std::string::npos; }, timeout);
}

// What a wait status means, for assertion messages: "exit 0", "signal 6", ...
std::string describe_status(int status);

// Stops the board with SIGTERM and expects it to end within EXIT_LIMIT with status 0, its leak
// check at exit passed. A run whose leak checker itself crashed (its tracer, with no leak
// reported) says nothing of the program: it passes with a note.
void expect_clean_exit(BoardProcess& board);

// Replaces config.toml the way an editor that saves atomically would: a new owner-only file renamed
// over the old one, dated two seconds after it so the change of time cannot be missed.
void replace_config(const std::filesystem::path& path, const config::AppConfig& cfg);

// The configuration in the file (the defaults, and a failed expectation, when it does not load).
config::AppConfig read_config(const std::filesystem::path& path);

}  // namespace halvoro::e2e
