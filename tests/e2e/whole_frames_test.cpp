// The board keeps drawing its frames while it takes screenshots and carries out a busy reply, and
// puts each frame on the window at once. A library preloaded into the real board program records,
// outside the frame loop, every image it puts on the X server and every flush and swap it asks
// for, stamped with CLOCK_MONOTONIC (the clock of std::chrono::steady_clock here), with the
// calling thread's own CPU time. A frame is the puts up to the main thread's flush or swap that
// ends it; it is presented when its last put ends, and its work is the main thread's CPU from the
// end of the frame before: what the board spends on it, which the machine's scheduler cannot make
// longer. The gaps between presents are printed beside it, as a figure only (they are the
// scheduler's as much as the board's).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "src/config/app_config.h"
#include "src/config/json_text.h"
#include "support/fake_management_service.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/present_log.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::whole_frames {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeManagementService;

const fs::path PROGRAM = HALVORO_BINARY_DIR "/halvoro_test_board";
const std::string TOKEN = "board-token-" + std::string(40, 'f');

struct Window {
  std::int64_t from = 0, to = 0;
};
// What a stretch of frames shows: the two longest gaps between presents and where the longest
// ended, and the largest time between the start of a frame's first copy and the end of its last.
struct Seen {
  std::size_t frames = 0;
  std::int64_t longest_gap = 0, second_gap = 0, gap_at = 0;
  std::int64_t largest_spread = 0;
  std::size_t most_puts = 0;
};
Seen seen_in(const std::vector<Frame>& frames, Window w) {
  Seen s;
  std::optional<std::int64_t> previous;
  for (const Frame& f : frames) {
    if (f.presented() < w.from || f.presented() > w.to) continue;
    ++s.frames;
    s.largest_spread = std::max(s.largest_spread, f.spread());
    s.most_puts = std::max(s.most_puts, f.puts.size());
    if (previous) {
      const std::int64_t gap = f.presented() - *previous;
      if (gap > s.longest_gap) {
        s.second_gap = std::exchange(s.longest_gap, gap);
        s.gap_at = f.presented() - w.from;
      } else {
        s.second_gap = std::max(s.second_gap, gap);
      }
    }
    previous = f.presented();
  }
  return s;
}
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.frames << " frames, longest gaps " << s.longest_gap / 1'000'000.0 << " ms (ending at +"
             << s.gap_at / 1'000'000 << " ms) and " << s.second_gap / 1'000'000.0
             << " ms, largest spread of one frame's copies " << s.largest_spread / 1'000'000.0 << " ms, at most "
             << s.most_puts << " copies a frame";
}

std::map<std::string, std::string> answers_by_id(const std::vector<FakeManagementService::Request>& syncs) {
  std::map<std::string, std::string> out;
  for (const auto& s : syncs) {
    const json body = json::parse(s.body);
    for (const auto& r : body["command_results"])
      out[r["id"].get<std::string>()] = (r["success"].get<bool>() ? "ok " : "failed ") + r["result"].get<std::string>();
  }
  return out;
}

// A ticker that keeps scrolling makes every frame new, so the board presents continuously. A
// first screenshot (the first sync's command) makes what the board keeps for its captures; then
// idle (until the third sync), then a screenshot command, then a reply of 16 screenshot and 16
// refresh commands (one capture, 16 uploads of its PNG, one apply).
TEST(WholeFrames, ScreenshotsAndABusyReplyNeverHoldTheFramesAndEachFrameGoesOutAtOnce) {
  ScreenSession screen;
  ASSERT_TRUE(screen.open());
  ASSERT_TRUE(fs::exists(PROGRAM)) << PROGRAM;
  halvoro::testing::TempDir temp;
  FakeManagementService service;
  const fs::path data_home = temp.path() / "data", log = temp.path() / "presents.log";
  fs::create_directories(data_home / "halvoro");
  auto loaded = config::AppConfig::load_or_default(BUNDLED_CONFIG);
  ASSERT_TRUE(loaded);
  config::AppConfig cfg = *loaded;
  cfg.onboarding_completed = true;
  cfg.ticker_text = "A ticker that keeps scrolling so that every frame shows something new. ";
  for (int i = 0; i < 4; ++i) cfg.ticker_text += cfg.ticker_text;
  auto& rm = cfg.remote_management;
  rm.enabled = true;
  rm.service_url = service.base_url();
  rm.board_id = "board-9";
  rm.board_token = TOKEN;
  rm.poll_seconds = 15;
  rm.protocol_version = 2;
  ASSERT_TRUE(cfg.save(data_home / "halvoro" / "config.toml"));

  service.enqueue(FakeManagementService::V2_SYNC,
                  {200, config::write_json_text(json{{"commands", json::array({json{{"id", "w0"}, {"command", "capture_screenshot"}}})}})});
  BoardProcess board(PROGRAM,
                     {{"XDG_DATA_HOME", data_home.string()},
                      {"NO_COLOR", "1"},
                      {"HALVORO_TEST_EXTRA_CA", service.ca_pem().string()},
                      {"LSAN_OPTIONS", "suppressions=" HALVORO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"},
                      {"LD_PRELOAD", present_logger_preload()},
                      {"HALVORO_PRESENT_LOG", log.string()},
                      {"HALVORO_CONFIG", std::nullopt},
                      {"HALVORO_CONFIG_DIR", std::nullopt},
                      {"HALVORO_RESOURCE_DIR", std::nullopt},
                      {"SDL_VIDEODRIVER", std::nullopt}},
                     temp.path() / "board.log");
  ASSERT_EQ(board.spawn_error(), "");
  const auto syncs = [&] { return service.received(FakeManagementService::V2_SYNC); };
  ASSERT_TRUE(wait_for_first_frame(board, BUSY_WAIT)) << board.log();
  // The first sync's screenshot is answered by the second, which comes at once.
  ASSERT_TRUE(service.wait_for([&](const auto&) { return syncs().size() >= 2; }, BUSY_WAIT)) << board.log();

  // The third sync (one interval on) takes the screenshot command; its answer brings the next
  // sync at once, which takes the busy reply.
  json shot = json::array({json{{"id", "s0"}, {"command", "capture_screenshot"}}});
  json busy = json::array();
  for (int i = 0; i < 32; ++i)
    busy.push_back(json{{"id", "b" + std::to_string(i)}, {"command", i % 2 == 0 ? "capture_screenshot" : "refresh_data"}});
  service.enqueue(FakeManagementService::V2_SYNC, {200, config::write_json_text(json{{"commands", shot}})});
  service.enqueue(FakeManagementService::V2_SYNC, {200, config::write_json_text(json{{"commands", busy}})});
  const std::int64_t idle_from = steady_ns();
  // One interval on, or longer where the first screenshot's upload keeps a busy machine's worker.
  ASSERT_TRUE(service.wait_for([&](const auto&) { return syncs().size() >= 3; }, BUSY_WAIT)) << board.log();
  const std::int64_t shot_from = steady_ns() - 500'000'000;
  // The fourth sync carries the busy reply back: nothing of it happens before that sync arrived
  // (the service's own time of arrival, on the present log's clock, not when the test looked).
  ASSERT_TRUE(service.wait_for([&](const auto&) { return syncs().size() >= 4; }, BUSY_WAIT)) << board.log();
  const std::int64_t busy_from =
      std::chrono::duration_cast<std::chrono::nanoseconds>(syncs()[3].at.time_since_epoch()).count();
  ASSERT_TRUE(service.wait_for(
      [&](const auto&) {
        const auto answers = answers_by_id(syncs());
        return std::ranges::all_of(busy, [&](const json& c) { return answers.contains(c["id"].get<std::string>()); });
      },
      BUSY_WAIT))
      << board.log();
  std::this_thread::sleep_for(1s);
  const std::int64_t busy_to = steady_ns();

  const auto answers = answers_by_id(syncs());
  EXPECT_TRUE(answers.at("w0").starts_with("ok Screenshot uploaded: ")) << answers.at("w0");
  EXPECT_TRUE(answers.at("s0").starts_with("ok Screenshot uploaded: ")) << answers.at("s0");
  EXPECT_TRUE(answers.at("b0").starts_with("ok Screenshot uploaded: ")) << answers.at("b0");
  EXPECT_EQ(answers.at("b1"), "ok Display data reloaded");
  EXPECT_EQ(service.received(FakeManagementService::V2_SCREENSHOTS).size(), 18u);

  const auto frames = frames_of(log);
  const Seen idle = seen_in(frames, {idle_from, shot_from});
  const Seen shot_seen = seen_in(frames, {shot_from, busy_from});
  const Seen busy_seen = seen_in(frames, {busy_from, busy_to});
  const Work idle_work = work_in(frames, idle_from, shot_from);
  const Work shot_work = work_in(frames, shot_from, busy_from);
  const Work busy_work = work_in(frames, busy_from, busy_to);
  std::cout << "idle: " << idle << "; " << idle_work << "\none screenshot over " << (busy_from - shot_from) / 1'000'000
            << " ms: " << shot_seen << "; " << shot_work << "\nthe busy reply over " << (busy_to - busy_from) / 1'000'000
            << " ms: " << busy_seen << "; " << busy_work << std::endl;
  ASSERT_GT(idle.frames, 50u) << "the scrolling ticker should keep the board presenting";
  ASSERT_GT(shot_seen.frames, 5u);
  ASSERT_GT(busy_seen.frames, 50u);
  // Reading a whole 1920x1080 frame back and copying it costs the frame tens of milliseconds (and
  // hundreds on a busy software driver); issuing a copy on the GPU into what the first screenshot
  // made costs a few. A frame of the
  // screenshot or of the busy reply is held to 25 ms of the main thread's CPU (75 ms in the
  // sanitizer build, whose own code runs slower), or twice the idle stretch's largest frame when
  // the machine makes every frame dearer. The busy reply's refresh commands make one configuration
  // apply, which is allowed a frame of its own: its second-largest frame is held to the limit.
  const std::int64_t floor = cpu_bound_ns(25, 75);
  const std::int64_t limit = std::max(floor, 2 * idle_work.largest);
  EXPECT_LE(shot_work.largest, limit) << shot_work;
  EXPECT_LE(busy_work.second, limit) << busy_work;
  expect_clean_exit(board);
}

}  // namespace
}  // namespace halvoro::e2e::whole_frames
