// A process killed at any moment of a save leaves a configuration that loads: the old file or the
// new one at the path, never a torn one, and a last-good copy that is whole whenever it exists.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "src/base/log.h"
#include "src/config/app_config.h"
#include "src/config/storage.h"
#include "support/temp_dir.h"

namespace halvoro::config {
namespace {

namespace fs = std::filesystem;

TEST(ConfigStorageKill, SavesKilledAtRandomMomentsNeverLeaveATornFile) {
  halvoro::testing::TempDir dir;
  const fs::path path = dir / "config.toml";

  // Two configurations of different lengths, so that a torn file could not pass for either.
  AppConfig a;
  a.ticker_text = "first";
  AppConfig b;
  b.ticker_text = std::string(3000, 'b');
  b.remote_management.board_token = "token";
  ASSERT_TRUE(a.save(path));

  // Time one save: the child saves without pause, so delays spread over one save's length hit
  // every moment of a save.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(b.save(path));
  ASSERT_TRUE(a.save(path));
  const auto one_save = std::max<std::chrono::microseconds>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 2,
      std::chrono::microseconds(200));

  log::CaptureSink sink;
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<long> delay_us(0, one_save.count() + 1000);
  constexpr int KILLS = 200;
  for (int i = 0; i < KILLS; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (bool flip = false;; flip = !flip) {
        if (!(flip ? a : b).save(path)) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child stopped by itself: " << status;

    SCOPED_TRACE("kill " + std::to_string(i));
    const fs::path last_good = last_good_config_path(path);
    if (fs::exists(last_good)) {
      Result<AppConfig> copy = AppConfig::from_validated_toml(halvoro::testing::read_file(last_good));
      ASSERT_TRUE(copy) << copy.error().to_string();
      EXPECT_TRUE(*copy == a || *copy == b);
    }
    // The file itself loads: no fallback to the last-good copy, so no ERROR event.
    sink.clear();
    Result<AppConfig> loaded = AppConfig::load_or_default(path);
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    EXPECT_TRUE(*loaded == a || *loaded == b);
    EXPECT_TRUE(sink.events().empty()) << sink.events().front().message;
  }
}

}  // namespace
}  // namespace halvoro::config
