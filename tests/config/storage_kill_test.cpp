// A process killed at any moment of a save leaves a configuration that loads: the old file or the
// new one at the path, never a torn one, and a last-good copy that is whole whenever it exists.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "src/base/log.h"
#include "src/config/app_config.h"
#include "src/config/storage.h"
#include "src/config/toml_writer.h"
#include "support/temp_dir.h"

namespace halvoro::config {
namespace {

namespace fs = std::filesystem;

// One directory saved by one child at a time; several run side by side, since starting and
// reaping a child costs far more than a save.
struct Lane {
  halvoro::testing::TempDir dir;
  pid_t child = -1;
  std::chrono::steady_clock::time_point kill_at;
  fs::path path() const { return dir / "config.toml"; }
};

TEST(ConfigStorageKill, SavesKilledAtRandomMomentsNeverLeaveATornFile) {
  // Two configurations of different lengths, so that a torn file could not pass for either.
  AppConfig a;
  a.ticker_text = "first";
  AppConfig b;
  b.ticker_text = std::string(3000, 'b');
  b.remote_management.board_token = "token";
  const std::string text_a = write_app_config_toml(a, TomlLayout::pretty).value();
  const std::string text_b = write_app_config_toml(b, TomlLayout::pretty).value();

  constexpr int LANES = 4;
  constexpr int ROUNDS = 50;  // 200 kills
  std::vector<Lane> lanes(LANES);
  for (Lane& lane : lanes) ASSERT_TRUE(a.save(lane.path()));

  // Time one save: a child saves without pause, so delays spread over one save's length hit every
  // moment of a save.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(b.save(lanes[0].path()));
  ASSERT_TRUE(a.save(lanes[0].path()));
  const auto one_save = std::max<std::chrono::microseconds>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 2,
      std::chrono::microseconds(200));

  log::CaptureSink sink;
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<long> delay_us(0, one_save.count() + 1000);
  for (int round = 0; round < ROUNDS; ++round) {
    for (Lane& lane : lanes) {
      lane.child = ::fork();
      ASSERT_GE(lane.child, 0);
      if (lane.child == 0) {
        for (bool flip = false;; flip = !flip) {
          if (!(flip ? a : b).save(lane.path())) ::_exit(3);
        }
      }
      lane.kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(rng));
    }
    std::vector<Lane*> by_deadline;
    for (Lane& lane : lanes) by_deadline.push_back(&lane);
    std::sort(by_deadline.begin(), by_deadline.end(), [](Lane* x, Lane* y) { return x->kill_at < y->kill_at; });
    for (Lane* lane : by_deadline) {
      std::this_thread::sleep_until(lane->kill_at);
      ASSERT_EQ(::kill(lane->child, SIGKILL), 0);
    }
    for (Lane& lane : lanes) {
      int status = 0;
      ASSERT_EQ(::waitpid(lane.child, &status, 0), lane.child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a saving child stopped by itself: " << status;
    }

    for (const Lane& lane : lanes) {
      SCOPED_TRACE("round " + std::to_string(round) + " in " + lane.dir.path().string());
      // Whole documents only: each file holds exactly one of the two texts that were saved.
      const std::string at_path = halvoro::testing::read_file(lane.path());
      EXPECT_TRUE(at_path == text_a || at_path == text_b) << at_path.size() << " bytes at the path";
      const fs::path last_good = last_good_config_path(lane.path());
      if (fs::exists(last_good)) {
        const std::string copy = halvoro::testing::read_file(last_good);
        EXPECT_TRUE(copy == text_a || copy == text_b) << copy.size() << " bytes in the last-good copy";
      }
      // And the path loads without falling back (no ERROR event); loading also rewrites last-good.
      if (round % 5 == 0 || round == ROUNDS - 1) {
        sink.clear();
        Result<AppConfig> loaded = AppConfig::load_or_default(lane.path());
        ASSERT_TRUE(loaded) << loaded.error().to_string();
        EXPECT_TRUE(*loaded == a || *loaded == b);
        EXPECT_TRUE(sink.events().empty()) << sink.events().front().message;
      }
    }
  }
}

}  // namespace
}  // namespace halvoro::config
