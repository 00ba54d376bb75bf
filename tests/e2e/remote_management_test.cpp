// The board program paired with the fake management service over loopback HTTPS: it takes a
// configuration revision, carries out a screenshot and a credential rotation, refuses a revision
// that fails validation, and keeps running with its configuration untouched while the service
// fails or goes away.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <csignal>
#include <fstream>
#include <iostream>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/shell/image.h"
#include "src/config/app_config.h"
#include "src/config/json_text.h"
#include "src/config/json_writer.h"
#include "src/config/storage.h"
#include "support/fake_management_service.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/present_log.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::remote_management {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeManagementService;
using Request = FakeManagementService::Request;

const fs::path PROGRAM = HALVORO_BINARY_DIR "/halvoro_test_board";
const fs::path BUNDLED_CONFIG = HALVORO_BINARY_DIR "/share/halvoro/config.toml";
const std::string TOKEN = "board-token-" + std::string(40, 'q');

// One sync's command results as "id ok|failed text".
std::vector<std::string> results_of(const Request& sync) {
  std::vector<std::string> out;
  const json body = json::parse(sync.body);
  for (const auto& r : body["command_results"])
    out.push_back(r["id"].get<std::string>() + (r["success"].get<bool>() ? " ok " : " failed ") +
                  r["result"].get<std::string>());
  return out;
}

bool carries_result(const Request& sync, const std::string& id) {
  const json body = json::parse(sync.body);
  for (const auto& r : body["command_results"])
    if (r["id"] == id) return true;
  return false;
}

std::string sync_reply(std::optional<std::pair<std::uint64_t, json>> config, json commands = json::array()) {
  json reply{{"commands", std::move(commands)}};
  if (config) reply["config"] = json{{"revision", config->first}, {"value", std::move(config->second)}};
  return config::write_json_text(reply);
}

// One line of /proc/{pid}/status ("VmRSS", "VmHWM" in kB, "Threads"); none once the process is gone.
std::optional<long> proc_status(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return std::nullopt;
}

// Every "id ok|failed text" answer the syncs carried so far, by id (the last one wins).
std::map<std::string, std::string> answers_by_id(const std::vector<Request>& syncs) {
  std::map<std::string, std::string> out;
  for (const auto& s : syncs) {
    const json body = json::parse(s.body);
    for (const auto& r : body["command_results"])
      out[r["id"].get<std::string>()] = (r["success"].get<bool>() ? "ok " : "failed ") + r["result"].get<std::string>();
  }
  return out;
}

// Whether any `n` bytes of `secret` in a row appear in `text`.
bool shows_part_of(const std::string& text, const std::string& secret, std::size_t n = 8) {
  for (std::size_t i = 0; i + n <= secret.size(); ++i)
    if (text.find(secret.substr(i, n)) != std::string::npos) return true;
  return false;
}

class RemoteManagement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PROGRAM)) << PROGRAM;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE(screen_.open());
    fs::create_directories(documents());
    auto loaded = config::AppConfig::load_or_default(BUNDLED_CONFIG);
    ASSERT_TRUE(loaded);
    paired_ = *loaded;
    paired_.onboarding_completed = true;
    auto& rm = paired_.remote_management;
    rm.enabled = true;
    rm.service_url = service_.base_url() + "/";
    rm.board_id = "board-7";
    rm.board_token = TOKEN;
    rm.poll_seconds = 15;
    rm.protocol_version = 2;
    rm.applied_revision = 0;
    ASSERT_TRUE(paired_.save(config_path()));
  }

  fs::path documents() const { return data_home_ / "halvoro"; }
  fs::path config_path() const { return documents() / "config.toml"; }

  // `extra` adds to or replaces the board's environment.
  std::unique_ptr<BoardProcess> start(std::map<std::string, std::optional<std::string>> extra = {}) {
    std::map<std::string, std::optional<std::string>> env{
            {"XDG_DATA_HOME", data_home_.string()},
            {"NO_COLOR", "1"},
            {"HALVORO_TEST_EXTRA_CA", service_.ca_pem().string()},
            {"LSAN_OPTIONS", "suppressions=" HALVORO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"},
            {"HALVORO_CONFIG", std::nullopt},
            {"HALVORO_CONFIG_DIR", std::nullopt},
            {"HALVORO_RESOURCE_DIR", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt},
    };
    for (auto& [name, value] : extra) env[name] = std::move(value);
    auto board = std::make_unique<BoardProcess>(PROGRAM, env, data_home_ / "halvoro.log");
    EXPECT_EQ(board->spawn_error(), "");
    return board;
  }

  config::AppConfig on_disk() const {
    auto loaded = config::AppConfig::load_or_default(config_path());
    return loaded ? *loaded : config::AppConfig::defaults();
  }

  // The syncs received so far.
  std::vector<Request> syncs() const { return service_.received(FakeManagementService::V2_SYNC); }
  bool wait_for_syncs(std::size_t n, std::chrono::milliseconds timeout) const {
    return service_.wait_for([&](const std::vector<Request>&) { return syncs().size() >= n; }, timeout);
  }

  ScreenSession screen_;
  testing::TempDir temp_;
  fs::path data_home_ = temp_.path() / "data";
  FakeManagementService service_;
  config::AppConfig paired_;
};

TEST_F(RemoteManagement, RevisionsCommandsRefusalsAndFailuresAgainstTheRealProgram) {
  // Revision 7 names another service and credential: the board keeps its own.
  auto revision7 = paired_;
  revision7.ticker_text = "Revision seven from the service";
  revision7.remote_management.service_url = "https://elsewhere.example";
  revision7.remote_management.board_token = "not-the-boards";
  const json value7 = *config::write_app_config_json(revision7);
  // A command answered at once makes the next sync follow without waiting for the interval.
  service_.enqueue(FakeManagementService::V2_SYNC,
                   {200, sync_reply(std::pair{7, value7}, json::array({json{{"id", "c0"}, {"command", "refresh_data"}}}))});
  service_.enqueue(FakeManagementService::V2_SYNC,
                   {200, sync_reply(std::nullopt, json::array({json{{"id", "s1"}, {"command", "capture_screenshot"}},
                                                               json{{"id", "r1"}, {"command", "rotate_credentials"}}}))});

  auto board = start();

  // 1. Revision 7 applied and saved, owner-only, with the board's identity.
  ASSERT_TRUE(wait_until([&] { return on_disk().remote_management.applied_revision == 7; }, BUSY_WAIT)) << board->log();
  auto saved = on_disk();
  EXPECT_EQ(saved.ticker_text, "Revision seven from the service");
  EXPECT_EQ(saved.remote_management.service_url, paired_.remote_management.service_url);
  EXPECT_EQ(saved.remote_management.board_token, TOKEN);
  struct stat st {};
  ASSERT_EQ(::stat(config_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_TRUE(wait_until([&] { return board->log().find("applied remote configuration revision=7") != std::string::npos; }, BUSY_WAIT))
      << board->log();
  auto first = syncs();
  ASSERT_GE(first.size(), 1u);
  EXPECT_EQ(first[0].authorization, "Bearer " + TOKEN);
  EXPECT_EQ(json::parse(first[0].body)["applied_revision"], 0);
  EXPECT_EQ(json::parse(first[0].body)["bootstrap_config"], *config::write_app_config_json(paired_));

  // 2. The screenshot: a PNG of the window's size that decodes.
  ASSERT_TRUE(service_.wait_for(
      [](const std::vector<Request>& all) {
        for (const auto& r : all)
          if (r.path == FakeManagementService::V2_SCREENSHOTS) return true;
        return false;
      },
      BUSY_WAIT))
      << board->log();
  const auto uploads = service_.received(FakeManagementService::V2_SCREENSHOTS);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].query.at("command_id"), "s1");
  EXPECT_EQ(uploads[0].content_type, "image/png");
  // Authorised by the credential in use when the upload starts: the rotation of the same reply may
  // have replaced the old one by then.
  const auto issued_so_far = service_.issued_tokens();
  EXPECT_TRUE(uploads[0].authorization == "Bearer " + TOKEN ||
              (!issued_so_far.empty() && uploads[0].authorization == "Bearer " + issued_so_far[0]))
      << *uploads[0].authorization;
  auto png = shell::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(uploads[0].body.data()), uploads[0].body.size()));
  ASSERT_TRUE(png) << png.error();
  auto window = capture_window_of(board->pid());
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(png->width, window->width);
  EXPECT_EQ(png->height, window->height);

  // 3. The rotation: saved, then every later sync carries the new token; both answers arrive.
  ASSERT_TRUE(service_.wait_for(
      [&](const std::vector<Request>&) {
        bool shot = false, rotated = false;
        for (const auto& s : syncs()) {
          shot |= carries_result(s, "s1");
          rotated |= carries_result(s, "r1");
        }
        return shot && rotated;
      },
      BUSY_WAIT))
      << board->log();
  const auto issued = service_.issued_tokens();
  ASSERT_EQ(issued.size(), 1u);
  const std::string fresh = issued[0];
  std::vector<std::string> answers;
  for (const auto& s : syncs()) {
    if (carries_result(s, "r1")) {
      EXPECT_EQ(s.authorization, "Bearer " + fresh);
    }
    for (auto& a : results_of(s)) answers.push_back(a);
  }
  EXPECT_NE(std::find(answers.begin(), answers.end(), "c0 ok Display data reloaded"), answers.end());
  EXPECT_NE(std::find_if(answers.begin(), answers.end(),
                         [](const std::string& a) { return a.starts_with("s1 ok Screenshot uploaded: shot-"); }),
            answers.end());
  EXPECT_NE(std::find(answers.begin(), answers.end(),
                      "r1 ok Replacement credential persisted; previous credentials revoked"),
            answers.end());
  EXPECT_EQ(on_disk().remote_management.board_token, fresh);

  // 4. A revision that fails validation is refused and reported; the applied file stays.
  auto invalid = value7;
  invalid["services"]["shacharis"] = json::array({"31:99"});
  const auto before_refusal = testing::read_file(config_path());
  const std::size_t n = syncs().size();
  service_.enqueue(FakeManagementService::V2_SYNC, {200, sync_reply(std::pair{8, invalid})});
  service_.enqueue(FakeManagementService::V2_SYNC, {500, "internal error"});
  service_.enqueue(FakeManagementService::V2_SYNC, {200, "{\"commands\": [oops"});
  ASSERT_TRUE(wait_for_syncs(n + 2, BUSY_WAIT)) << board->log();
  const auto reported = json::parse(syncs()[n + 1].body);
  EXPECT_EQ(reported["rejected_revision"], 8);
  EXPECT_TRUE(reported["rejection_reason"].get<std::string>().starts_with("remote configuration rejected: "))
      << reported["rejection_reason"];
  EXPECT_EQ(reported["applied_revision"], 7);
  EXPECT_EQ(syncs()[n + 1].authorization, "Bearer " + fresh);

  // 5. A 500, malformed JSON, then no service at all: the board runs on with its file untouched.
  ASSERT_TRUE(wait_for_syncs(n + 3, BUSY_WAIT)) << board->log();
  service_.stop();
  ASSERT_TRUE(wait_until([&] {
    const std::string log = board->log();
    // A failure that repeats is logged when it starts, not at every try.
    return log.find("remote management: invalid remote sync response: Failed to read JSON: ") != std::string::npos &&
           log.find("remote management: remote sync failed: https") != std::string::npos;
  }, BUSY_WAIT)) << board->log();
  EXPECT_TRUE(board->running());
  EXPECT_EQ(testing::read_file(config_path()), before_refusal);

  const auto status = board->stop(SIGTERM, EXIT_LIMIT);
  ASSERT_TRUE(status) << board->log();
  const std::string log = board->log();
  // The credential and the bodies stay out of the log.
  EXPECT_EQ(log.find(TOKEN), std::string::npos);
  EXPECT_EQ(log.find(fresh), std::string::npos);
  EXPECT_EQ(log.find("Revision seven from the service"), std::string::npos);
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// Nothing that the loader cannot read brings up the wizard. A config.toml over the loader's cap,
// with a good last-good copy beside it, starts the board on that copy (paired: it syncs with its
// credential and reports that configuration). A revision whose saved form would pass the cap is
// refused, reported with its size, and leaves config.toml as it was.
TEST_F(RemoteManagement, OversizedConfigurationsNeverBrickTheBoard) {
  const std::string good = testing::read_file(config_path());
  testing::TempDir scratch;
  fs::copy_file(scratch.write("last-good", good), documents() / "config.toml.last-good");
  const std::string oversized = good + "#" + std::string(config::MAX_CONFIG_FILE_BYTES, 'x') + "\n";
  fs::copy_file(scratch.write("config.toml", oversized), config_path(), fs::copy_options::overwrite_existing);

  // Within the sync reply's own cap, over the file's once saved. The command answered at once
  // makes the next sync (which reports the refusal) follow without waiting for the interval.
  auto big = paired_;
  big.ticker_text = std::string(config::MAX_CONFIG_FILE_BYTES, 'a');
  service_.enqueue(FakeManagementService::V2_SYNC,
                   {200, sync_reply(std::pair{9, *config::write_app_config_json(big)},
                                    json::array({json{{"id", "c9"}, {"command", "refresh_data"}}}))});

  auto board = start();
  ASSERT_TRUE(wait_for_syncs(2, BUSY_WAIT)) << board->log();
  const auto first = syncs()[0];
  EXPECT_EQ(first.authorization, "Bearer " + TOKEN);
  EXPECT_EQ(json::parse(first.body)["bootstrap_config"], *config::write_app_config_json(paired_));

  const auto reported = json::parse(syncs()[1].body);
  EXPECT_EQ(reported["rejected_revision"], 9);
  const std::string reason = reported["rejection_reason"].get<std::string>();
  EXPECT_TRUE(reason.starts_with("configuration is too large to save: ")) << reason;
  EXPECT_TRUE(reason.ends_with(" bytes, more than the limit of " + std::to_string(config::MAX_CONFIG_FILE_BYTES) +
                               " bytes"))
      << reason;
  EXPECT_EQ(reported["applied_revision"], 0);
  EXPECT_EQ(results_of(syncs()[1]), std::vector<std::string>{"c9 ok Display data reloaded"});

  EXPECT_TRUE(board->running());
  EXPECT_TRUE(testing::read_file(config_path()) == oversized) << "config.toml changed";
  EXPECT_EQ(testing::read_file(documents() / "config.toml.last-good"), good);
  const auto status = board->stop(SIGTERM, EXIT_LIMIT);
  ASSERT_TRUE(status) << board->log();
  const std::string log = board->log();
  EXPECT_NE(log.find("(configuration file is too large: " + std::to_string(oversized.size()) +
                     " bytes, more than the limit of " + std::to_string(config::MAX_CONFIG_FILE_BYTES) +
                     " bytes); using last-known-good"),
            std::string::npos)
      << log.substr(0, 4000);
  EXPECT_NE(log.find("failed to save remote configuration: configuration is too large to save: "), std::string::npos)
      << log.substr(0, 4000);
  EXPECT_EQ(log.find(TOKEN), std::string::npos);
}

// Sizes the service chose come back bounded: a refused revision whose bad value has 300,000
// characters is reported with a reason of a couple of kilobytes, and a command whose id has
// 300,000 bytes is not carried out and is answered under the id's first 256 bytes and its length.
TEST_F(RemoteManagement, WhatTheBoardSendsBackIsBoundedWhateverTheServiceSent) {
  auto refused = *config::write_app_config_json(paired_);
  refused["services"]["shacharis"] = json::array({"31:99" + std::string(300'000, '9')});
  const std::string long_id(300'000, 'i');
  service_.enqueue(FakeManagementService::V2_SYNC, {200, sync_reply(std::pair{8, refused})});
  service_.enqueue(FakeManagementService::V2_SYNC,
                   {200, sync_reply(std::nullopt, json::array({json{{"id", long_id}, {"command", "capture_screenshot"}}}))});
  auto board = start();
  ASSERT_TRUE(wait_for_syncs(3, BUSY_WAIT)) << board->log();
  const auto all = syncs();
  const json reported = json::parse(all[1].body);
  EXPECT_EQ(reported["rejected_revision"], 8);
  const std::string reason = reported["rejection_reason"].get<std::string>();
  EXPECT_TRUE(reason.starts_with("remote configuration rejected: ")) << reason.substr(0, 200);
  EXPECT_LE(reason.size(), 2100u) << reason.substr(0, 200);
  EXPECT_TRUE(reason.ends_with(" bytes)")) << reason.substr(reason.size() - 100);
  EXPECT_EQ(results_of(all[2]), std::vector<std::string>{std::string(256, 'i') + "\u2026 (300000 bytes) failed " +
                                                         "Command rejected: its id is longer than 256 bytes"});
  EXPECT_LT(all[2].body.size(), 64u * 1024u);
  EXPECT_TRUE(service_.received(FakeManagementService::V2_SCREENSHOTS).empty());
  expect_clean_exit(*board);
}

// A rotation whose new credential the board must not take: one over the length any header may
// carry, and one the board cannot write to its file (the configuration's folder replaced by a
// regular file while the board runs). Both are answered as failed; the board keeps syncing with the
// credential it had, which stays on disk, and says why in its log.
TEST_F(RemoteManagement, ARotatedCredentialTooLongOrUnsavedIsReportedAndTheOldOneKept) {
  const std::string before = testing::read_file(config_path());
  service_.enqueue(FakeManagementService::V2_SYNC,
                   {200, sync_reply(std::nullopt, json::array({json{{"id", "long"}, {"command", "rotate_credentials"}}}))});
  service_.enqueue(FakeManagementService::V2_ROTATE, {200, json{{"board_token", std::string(1'000'000, 'a')}}.dump()});
  auto board = start();

  // 1. The 1,000,000-byte token: refused, answered, and the next syncs still carry the old one.
  ASSERT_TRUE(service_.wait_for([&](const std::vector<Request>&) { return answers_by_id(syncs()).contains("long"); }, BUSY_WAIT))
      << board->log();
  EXPECT_EQ(answers_by_id(syncs()).at("long"), "failed credential rotation returned an invalid token");
  for (const auto& sync : syncs()) EXPECT_EQ(sync.authorization, "Bearer " + TOKEN);
  EXPECT_EQ(testing::read_file(config_path()), before);

  // 2. A rotation the board cannot save: the folder of config.toml is a regular file meanwhile.
  const fs::path away = documents().string() + ".away";
  fs::rename(documents(), away);
  testing::TempDir scratch;
  fs::copy_file(scratch.write("plain", "not a folder"), documents());
  const std::size_t n = syncs().size();
  service_.enqueue(FakeManagementService::V2_SYNC,
                   {200, sync_reply(std::nullopt, json::array({json{{"id", "unsaved"}, {"command", "rotate_credentials"}}}))});
  const bool answered = service_.wait_for(
      [&](const std::vector<Request>&) { return answers_by_id(syncs()).contains("unsaved"); }, BUSY_WAIT);
  fs::remove(documents());
  fs::rename(away, documents());
  ASSERT_TRUE(answered) << board->log();
  const std::string answer = answers_by_id(syncs()).at("unsaved");
  EXPECT_TRUE(answer.starts_with("failed failed to persist replacement credential: ")) << answer;
  ASSERT_EQ(service_.issued_tokens().size(), 1u);
  const std::string unsaved = service_.issued_tokens()[0];

  // The board goes on with the credential on disk.
  ASSERT_TRUE(wait_for_syncs(syncs().size() + 1, BUSY_WAIT)) << board->log();
  const auto all = syncs();
  for (std::size_t i = n; i < all.size(); ++i) EXPECT_EQ(all[i].authorization, "Bearer " + TOKEN) << i;
  EXPECT_EQ(on_disk().remote_management.board_token, TOKEN);
  EXPECT_TRUE(board->running());
  const auto status = board->stop(SIGTERM, EXIT_LIMIT);
  ASSERT_TRUE(status) << board->log();
  const std::string log = board->log();
  EXPECT_NE(log.find("WARN halvoro::app: failed to persist replacement credential: "), std::string::npos) << log;
  EXPECT_FALSE(shows_part_of(log, unsaved)) << log;
  EXPECT_FALSE(shows_part_of(log, TOKEN));
}

// One sync reply of 1000 screenshot, 1000 rotation and 1000 refresh commands, while the ticker
// scrolls: every command is answered, and the board stays within bounded memory and threads. Its
// frames are held no dearer than for a reply of one command of each kind. The present logger,
// preloaded into the board, records each frame with the main thread's CPU spent on it: what the
// board does in its frames, which a busy machine's scheduler cannot make larger. Both replies cost
// one capture and one applied configuration, which is allowed a frame of its own: the flood's
// largest frame is held to twice the small reply's plus a margin, and its second-largest, where a
// flood that stalled the frames again and again would show, to twice the small reply's
// second-largest plus the margin.
TEST_F(RemoteManagement, AFloodOfCommandsIsAnsweredWithBoundedMemoryThreadsAndFrames) {
  paired_.ticker_text = "A ticker that keeps scrolling so that every frame shows something new. ";
  for (int i = 0; i < 4; ++i) paired_.ticker_text += paired_.ticker_text;
  ASSERT_TRUE(paired_.save(config_path()));
  const auto reply_of = [](const std::string& prefix, int n) {
    json commands = json::array();
    for (int i = 0; i < n; ++i) {
      const char* kind = i % 3 == 0 ? "capture_screenshot" : i % 3 == 1 ? "rotate_credentials" : "refresh_data";
      commands.push_back(json{{"id", prefix + std::to_string(i)}, {"command", kind}});
    }
    return commands;
  };
  // The sanitizer keeps freed memory in quarantine (256 MB by default), which would count as the
  // board's: kept small here, so the figure is the board's own.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  const fs::path presents = data_home_ / "presents.log";
  auto board = start({{"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=16"},
                      {"LD_PRELOAD", present_logger_preload()},
                      {"HALVORO_PRESENT_LOG", presents.string()}});
  ASSERT_TRUE(wait_for_syncs(1, BUSY_WAIT)) << board->log();
  ASSERT_TRUE(wait_until([&] { return frames_of(presents).size() >= 120; }, BUSY_WAIT)) << "the board shows no new frames";

  // Sends `commands` in the next sync reply and waits until all of them are answered, watching the
  // board's memory and threads meanwhile.
  long rss_kb = 0, threads = 0;
  const auto answered = [&](const json& commands) {
    service_.enqueue(FakeManagementService::V2_SYNC, {200, sync_reply(std::nullopt, commands)});
    const auto all_answered = [&] {
      const auto answers = answers_by_id(syncs());
      return std::ranges::all_of(commands, [&](const json& c) { return answers.contains(c["id"].get<std::string>()); });
    };
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + BUSY_WAIT;
    for (int round = 0; !done && std::chrono::steady_clock::now() < deadline; ++round) {
      rss_kb = std::max(rss_kb, proc_status(board->pid(), "VmRSS").value_or(0));
      threads = std::max(threads, proc_status(board->pid(), "Threads").value_or(0));
      if (round % 20 == 0) done = all_answered();
      std::this_thread::sleep_for(25ms);
    }
    return done;
  };

  // The small reply's stretch runs on a few seconds after its answers, so that it is about as long
  // as the flood's (which answers more and uploads eleven times).
  const std::int64_t small_from = steady_ns();
  ASSERT_TRUE(answered(reply_of("b", 3))) << board->log();
  std::this_thread::sleep_for(5s);
  const std::int64_t flood_from = steady_ns();
  const long baseline_kb = proc_status(board->pid(), "VmRSS").value_or(0);
  ASSERT_TRUE(answered(reply_of("x", 3000))) << board->log();
  const long peak_kb = proc_status(board->pid(), "VmHWM").value_or(0);
  std::this_thread::sleep_for(1s);
  const std::int64_t flood_to = steady_ns();

  const auto answers = answers_by_id(syncs());
  std::map<std::string, int> kinds;
  for (const auto& [id, text] : answers) ++kinds[text.substr(0, text.find(':') == std::string::npos ? text.size() : text.find(':'))];
  std::string summary;
  for (const auto& [k, count] : kinds) summary += k + " x" + std::to_string(count) + "; ";
  EXPECT_EQ(answers.at("x0").substr(0, 29), "ok Screenshot uploaded: shot-") << summary;
  EXPECT_EQ(answers.at("x1"), "ok Replacement credential persisted; previous credentials revoked") << summary;
  EXPECT_EQ(answers.at("x2"), "ok Display data reloaded") << summary;
  EXPECT_EQ(answers.at("x4"), "failed Command rejected: a credential rotation is already in progress");
  EXPECT_EQ(answers.at("x32"), "failed Command rejected: more than 32 commands in one reply");
  EXPECT_EQ(answers.at("x2999"), "failed Command rejected: more than 32 commands in one reply");
  // One of each for the first reply; 11 screenshots and 1 rotation for the flood.
  EXPECT_EQ(service_.received(FakeManagementService::V2_SCREENSHOTS).size(), 12u);
  EXPECT_EQ(service_.received(FakeManagementService::V2_ROTATE).size(), 2u);

  const auto frames = frames_of(presents);
  const Work small = work_in(frames, small_from, flood_from);
  const Work flood = work_in(frames, flood_from, flood_to);
  std::cout << "flood: RSS before " << baseline_kb / 1024 << " MB, peak RSS " << peak_kb / 1024 << " MB (sampled "
            << rss_kb / 1024 << " MB), threads " << threads << "; one command of each kind: " << small
            << "; 3000 commands: " << flood << "; " << summary << std::endl;
  // The flood costs one capture, one PNG and a few threads, not a buffer or a thread per command.
  // The idle board's own size depends on the build (a sanitizer build is far larger), so what the
  // flood adds is what is bounded: a board of 139 MB stays under 250 MB.
  EXPECT_LT(peak_kb - baseline_kb, (250 - 139) * 1024);
  EXPECT_LT(threads, 40);
  ASSERT_GT(small.frames, 20u) << "the scrolling ticker should keep the board presenting";
  ASSERT_GT(flood.frames, 20u);
  // The margin: 100 ms of the main thread's CPU, 300 ms in the sanitizer build.
  const std::int64_t margin = cpu_bound_ns(100, 300);
  EXPECT_LE(flood.largest, 2 * small.largest + margin) << flood;
  EXPECT_LE(flood.second, 2 * small.second + margin) << flood;
  const auto status = board->stop(SIGTERM, EXIT_LIMIT);
  ASSERT_TRUE(status) << board->log();
}

// A service that puts the board's credential where the board may quote it: in the path of a
// redirect, in the host of a redirect (curl's own error text repeats it), either of them changed on
// the way, and in JSON numbers. No line of the board's log shows 8 of its characters in a row.
TEST_F(RemoteManagement, ACredentialEchoedInRedirectsAndNumbersNeverReachesTheLog) {
  const std::string digits = "481726395048172639504817263950481726395048172639";
  paired_.remote_management.board_token = digits;
  ASSERT_TRUE(paired_.save(config_path()));
  const std::string port = service_.base_url().substr(service_.base_url().rfind(':') + 1);
  FakeManagementService::Reply to_path{307, "", "application/json", 0ms, service_.base_url() + "/" + digits + "/sync"};
  FakeManagementService::Reply to_host{302, "", "application/json", 0ms, "https://" + digits + ".localhost:" + port + "/"};
  std::string huge_number;
  for (int i = 0; i < 8; ++i) huge_number += digits;
  const std::string replies[] = {
      R"({"config":{"revision":)" + huge_number + R"(,"value":{}}})",
      R"({"commands":[{"id":)" + digits + R"(,"command":"x"}]})",
      R"({"config":{"revision":)" + digits + R"(}})",
  };
  // Changed on its way as a proxy or a host name would change it: the first byte percent-encoded,
  // one byte short, split into host labels.
  const auto to = [&](int status, const std::string& url) {
    return FakeManagementService::Reply{status, "", "application/json", 0ms, url};
  };
  const FakeManagementService::Reply changed[] = {
      to(307, service_.base_url() + "/%34" + digits.substr(1) + "/sync"),
      to(302, "https://" + digits.substr(1) + ".localhost:" + port + "/"),
      to(302, "https://" + digits.substr(0, 24) + "." + digits.substr(24) + ".localhost:" + port + "/"),
  };
  service_.enqueue(FakeManagementService::V2_SYNC, to_path);
  service_.enqueue(FakeManagementService::V2_SYNC, to_host);
  for (const auto& reply : changed) service_.enqueue(FakeManagementService::V2_SYNC, reply);
  for (const auto& body : replies) service_.enqueue(FakeManagementService::V2_SYNC, {200, body});
  auto board = start();
  // Each failure comes one interval after the one before.
  ASSERT_TRUE(wait_for_syncs(8, 8 * std::chrono::seconds(paired_.remote_management.poll_seconds) + BUSY_WAIT))
      << board->log();
  ASSERT_TRUE(wait_until([&] { return board->log().find("missing field `value`") != std::string::npos; }, BUSY_WAIT))
      << board->log();
  const auto status = board->stop(SIGTERM, EXIT_LIMIT);
  ASSERT_TRUE(status) << board->log();
  const std::string log = board->log();
  std::size_t warnings = 0;
  for (std::size_t start = 0; start < log.size();) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    warnings += line.find(" WARN halvoro::app: remote management: ") != std::string::npos;
    EXPECT_FALSE(shows_part_of(line, digits)) << line;
    start = end + 1;
  }
  EXPECT_GE(warnings, 8u) << log;
  EXPECT_NE(log.find("localhost"), std::string::npos) << log;
}

// A service that puts commands in every reply, the way a runaway job or a replaying proxy does: one
// of each kind the board knows and one it does not. The board syncs early for its answers, but
// never sooner than 5 s after the sync before (not back to back, as it would for a reply of
// commands each time), answers every command, and a minute after the last such reply its memory
// is back within 10 % of where it was before.
TEST_F(RemoteManagement, CommandsInEveryReplyNeitherMakeTheBoardSyncBackToBackNorKeepItsMemory) {
  // Without the allocator's free pages given back, a storm of this length leaves a Release board
  // some 35 MB (25 %) above its size, most of it within the first 20 s. A sanitizer build has an
  // allocator of its own that gives pages back by itself: there the check catches memory the board
  // holds on to, not the allocator's.
  constexpr auto STORM = 60s;
  constexpr auto QUIET = 60s;
  std::atomic<bool> storming = false;
  std::atomic<int> replies = 0;
  std::mutex sent_mutex;
  std::vector<std::string> sent;  // every command id the storm sent
  std::optional<std::chrono::steady_clock::time_point> last_storm_reply;
  service_.set_default(FakeManagementService::V2_SYNC, [&](const Request&) {
    if (!storming) return FakeManagementService::Reply{200, "{}"};
    const std::string n = std::to_string(replies++);
    json commands = json::array();
    for (const char* kind : {"capture_screenshot", "rotate_credentials", "refresh_data", "reboot_now"})
      commands.push_back(json{{"id", std::string(kind) + "-" + n}, {"command", kind}});
    std::lock_guard lock(sent_mutex);
    for (const auto& c : commands) sent.push_back(c["id"].get<std::string>());
    last_storm_reply = std::chrono::steady_clock::now();
    return FakeManagementService::Reply{200, sync_reply(std::nullopt, commands)};
  });
  // The sanitizer keeps freed memory in quarantine (256 MB by default), which would count as the
  // board's: kept small here, so the figure is the board's own.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  auto board = start({{"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=16"}});
  ASSERT_TRUE(wait_for_first_frame(*board, BUSY_WAIT)) << board->log();
  ASSERT_TRUE(wait_for_syncs(1, BUSY_WAIT)) << board->log();
  const auto rss_mb = [&] { return proc_status(board->pid(), "VmRSS").value_or(0) / 1024.0; };
  // Settled: the first sync answered and a few quiet seconds of frames.
  std::this_thread::sleep_for(10s);
  const double before = rss_mb();

  storming = true;
  const auto storm_from = std::chrono::steady_clock::now();
  double peak = before;
  std::string timeline;
  for (int s = 0; std::chrono::steady_clock::now() - storm_from < STORM; ++s) {
    std::this_thread::sleep_for(1s);
    peak = std::max(peak, rss_mb());
    if (s % 10 == 0) timeline += " " + std::to_string(static_cast<int>(rss_mb()));
  }
  storming = false;
  const auto storm_to = std::chrono::steady_clock::now();
  ASSERT_TRUE(board->running()) << board->log();

  // Every command answered, in the syncs that follow.
  const auto unanswered = [&] {
    const auto answers = answers_by_id(syncs());
    std::lock_guard lock(sent_mutex);
    return std::ranges::count_if(sent, [&](const std::string& id) { return !answers.contains(id); });
  };
  ASSERT_TRUE(wait_until([&] { return unanswered() == 0; }, BUSY_WAIT)) << unanswered() << " unanswered\n" << board->log();
  const auto answers = answers_by_id(syncs());
  EXPECT_EQ(answers.at("reboot_now-0"), "failed Unknown command rejected");
  EXPECT_EQ(answers.at("refresh_data-1"), "ok Display data reloaded");
  EXPECT_TRUE(answers.at("capture_screenshot-2").starts_with("ok Screenshot uploaded: ")) << answers.at("capture_screenshot-2");

  // The syncs of the storm: never two within the floor, less the time a request takes to arrive
  // (its worker's start and TLS set-up: up to about two seconds on a busy 2-core machine; the
  // floor itself is held exactly by the manager's own tests on a fake clock), and on
  // the whole one per floor at most.
  // The answers still bring them forward: far more often than the 15 s interval.
  std::vector<std::chrono::steady_clock::time_point> at;
  for (const auto& sync : syncs())
    if (sync.at >= storm_from && sync.at <= storm_to) at.push_back(sync.at);
  ASSERT_GE(at.size(), 2u);
  std::chrono::milliseconds shortest = 1h;
  for (std::size_t i = 1; i < at.size(); ++i)
    shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]));
  const auto span = at.back() - at.front();
  std::cout << at.size() << " syncs in " << std::chrono::duration_cast<std::chrono::seconds>(STORM).count()
            << " s of storm, shortest gap " << shortest.count() << " ms, " << replies << " replies with commands"
            << std::endl;
  EXPECT_GE(shortest, 2s);
  EXPECT_LE(static_cast<double>(at.size() - 1) * 5.0, std::chrono::duration<double>(span).count() + 1.0);
  EXPECT_LE(std::chrono::duration<double>(span).count() / static_cast<double>(at.size() - 1), 10.0);

  // A minute after the last reply of the storm.
  std::chrono::steady_clock::time_point last;
  {
    std::lock_guard lock(sent_mutex);
    last = *last_storm_reply;
  }
  for (int s = 0; std::chrono::steady_clock::now() < last + QUIET; ++s) {
    std::this_thread::sleep_for(1s);
    if (s % 10 == 0) timeline += " " + std::to_string(static_cast<int>(rss_mb()));
  }
  const double after = rss_mb();
  std::cout << "RSS before the storm " << before << " MB, peak " << peak << " MB, a minute after it " << after
            << " MB; every 10 s:" << timeline << std::endl;
  EXPECT_LE(after, before * 1.10);
  expect_clean_exit(*board);
}

}  // namespace
}  // namespace halvoro::e2e::remote_management
