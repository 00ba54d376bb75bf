#include "src/remote/remote_manager.h"

#include <gtest/gtest.h>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/json_text.h"
#include "src/config/json_writer.h"

using namespace halvoro;
using namespace halvoro::remote;
using namespace std::chrono;

namespace {

// Starters that record each job and keep its sending end for the test to answer.
struct FakeJobs {
  struct Job {
    std::string url;
    std::string token;
    std::optional<V2SyncRequest> request;  // none for the version 1 poll
    std::optional<OneShotSender<SyncMessage>> tx;
  };
  std::vector<Job> jobs;
  SyncStarters::Clock::time_point now{};

  SyncStarters starters() {
    SyncStarters s;
    s.legacy_poll = [this](std::string url, std::string token) { return add(std::move(url), std::move(token), {}); };
    s.sync_v2 = [this](std::string url, std::string token, V2SyncRequest r) {
      return add(std::move(url), std::move(token), std::move(r));
    };
    s.now = [this] { return now; };
    return s;
  }
  SyncReceiver add(std::string url, std::string token, std::optional<V2SyncRequest> r) {
    auto [tx, rx] = one_shot<SyncMessage>();
    jobs.push_back(Job{std::move(url), std::move(token), std::move(r), std::move(tx)});
    return std::move(rx);
  }
  void answer(SyncMessage m) { jobs.back().tx->send(std::move(m)); }
  void drop() { jobs.back().tx.reset(); }
};

config::AppConfig enabled(std::uint8_t protocol = 2) {
  auto c = config::AppConfig::defaults();
  auto& rm = c.remote_management;
  rm.enabled = true;
  rm.service_url = "  https://vantrel.example//  ";
  rm.board_id = "board-1";
  rm.board_token = " token with edges ";
  rm.applied_revision = 5;
  rm.poll_seconds = 30;
  rm.protocol_version = protocol;
  return c;
}

bool nothing(const TickResult& r) { return std::holds_alternative<std::monostate>(r); }

std::vector<std::string> ids(const std::vector<CommandResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.id);
  return out;
}

}  // namespace

TEST(RemoteManager, GateNeedsEnabledIdAndTokenNotBlank) {
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  c.remote_management.enabled = false;
  EXPECT_TRUE(nothing(m.tick(c)));
  c = enabled();
  c.remote_management.board_id = "  \t";
  EXPECT_TRUE(nothing(m.tick(c)));
  c = enabled();
  c.remote_management.board_token = "   ";
  EXPECT_TRUE(nothing(m.tick(c)));
  EXPECT_TRUE(f.jobs.empty());
  // The service URL is not the gate's business.
  c = enabled();
  c.remote_management.service_url = "";
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.jobs[0].url, "/api/v2/device/sync");
}

// A credential longer than any the service may hand out, saved before that was checked, is not
// sent: the board counts as unpaired, says so once without quoting it, and syncs again once paired
// anew. One of the longest length allowed still syncs.
TEST(RemoteManager, ASavedTokenOverTheLengthLimitLeavesTheBoardUnpaired) {
  log::CaptureSink sink;
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  const std::string long_token(MAX_TOKEN_BYTES + 1, 't');
  c.remote_management.board_token = long_token;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(nothing(m.tick(c)));
    f.now += hours(1);
  }
  EXPECT_TRUE(f.jobs.empty());
  std::vector<std::string> warnings;
  for (const auto& e : sink.events())
    if (e.level == log::Level::Warn) warnings.push_back(e.message);
  EXPECT_EQ(warnings, std::vector<std::string>{"remote management: the saved board token is longer than 1024 bytes; pair the board again"});

  c.remote_management.board_token = std::string(MAX_TOKEN_BYTES, 'n');
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.jobs[0].token, c.remote_management.board_token);
}

TEST(RemoteManager, OneJobAtATimeAndTheIntervalCountsFromTheStartWithAFifteenSecondFloor) {
  for (std::uint64_t poll : {30u, 5u}) {
    FakeJobs f;
    RemoteManager m(f.starters());
    auto c = enabled();
    c.remote_management.poll_seconds = poll;
    const auto interval = seconds(std::max<std::uint64_t>(poll, 15));
    EXPECT_TRUE(nothing(m.tick(c)));
    ASSERT_EQ(f.jobs.size(), 1u);
    f.now += interval * 2;
    EXPECT_TRUE(nothing(m.tick(c))) << "still in flight";
    EXPECT_EQ(f.jobs.size(), 1u);
    f.answer(RemoteSyncOutcome{});
    f.now = {};
    EXPECT_TRUE(std::holds_alternative<RemoteSyncOutcome>(m.tick(c)));  // collecting starts nothing
    f.now += interval - milliseconds(1);
    m.tick(c);
    EXPECT_EQ(f.jobs.size(), 1u) << poll;
    f.now += milliseconds(1);
    m.tick(c);
    EXPECT_EQ(f.jobs.size(), 2u) << poll;
  }
}

TEST(RemoteManager, ProtocolZeroAndOnePollVersionOneAboveSyncsVersionTwo) {
  for (std::uint8_t protocol : {0, 1, 2, 255}) {
    FakeJobs f;
    RemoteManager m(f.starters());
    m.tick(enabled(protocol));
    ASSERT_EQ(f.jobs.size(), 1u);
    EXPECT_EQ(f.jobs[0].token, " token with edges ") << "sent as stored";
    if (protocol <= 1) {
      EXPECT_EQ(f.jobs[0].url,
                "https://vantrel.example/api/fleet/board/config?revision=5&app_version=0.7.2&platform=ios");
      EXPECT_FALSE(f.jobs[0].request);
    } else {
      EXPECT_EQ(f.jobs[0].url, "https://vantrel.example/api/v2/device/sync");
      ASSERT_TRUE(f.jobs[0].request);
    }
  }
}

TEST(RemoteManager, ResultsStayPendingUntilTheSyncThatCarriedThemSucceeds) {
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  m.queue_command_result("a", true, "Display data reloaded");
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(ids(f.jobs[0].request->command_results), std::vector<std::string>{"a"});
  m.queue_command_result("b", false, "Unknown command rejected");  // not in flight

  // A failure keeps both.
  f.answer(std::unexpected(RemoteSyncError{std::nullopt, "remote sync failed: down"}));
  auto r = m.tick(c);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r), "remote sync failed: down");
  EXPECT_EQ(ids(m.pending_results()), (std::vector<std::string>{"a", "b"}));

  // An answer queued meanwhile makes the next sync due at the floor after the last one started
  // (not at once, not at the interval); it carries both.
  f.now += ANSWER_SYNC_FLOOR - milliseconds(1);
  m.tick(c);
  EXPECT_EQ(f.jobs.size(), 1u);
  f.now += milliseconds(1);
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 2u);
  EXPECT_EQ(ids(f.jobs[1].request->command_results), (std::vector<std::string>{"a", "b"}));
  m.queue_command_result("c", true, "Test mode disabled");
  f.answer(RemoteSyncOutcome{});
  m.tick(c);
  EXPECT_EQ(ids(m.pending_results()), std::vector<std::string>{"c"});
  EXPECT_TRUE(m.in_flight_result_ids().empty());
  f.now += ANSWER_SYNC_FLOOR;
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 3u);
  EXPECT_EQ(ids(f.jobs[2].request->command_results), std::vector<std::string>{"c"});
}

TEST(RemoteManager, VersionOnePollReleasesResultsItCannotCarry) {
  FakeJobs f;
  RemoteManager m(f.starters());
  m.queue_command_result("a", true, "x");
  m.tick(enabled(1));
  f.answer(RemoteSyncOutcome{});
  m.tick(enabled(1));
  EXPECT_TRUE(m.pending_results().empty());
}

TEST(RemoteManager, ARepeatedCommandWhoseAnswerIsPendingIsNotRunAgain) {
  FakeJobs f;
  RemoteManager m(f.starters());
  m.tick(enabled());
  m.queue_command_result("shot-1", true, "Screenshot uploaded: s");
  f.answer(RemoteSyncOutcome{{{"shot-1", "capture_screenshot"}, {"new", "refresh_data"}}, 0, std::nullopt});
  auto r = m.tick(enabled());
  ASSERT_TRUE(std::holds_alternative<RemoteSyncOutcome>(r));
  const auto& commands = std::get<RemoteSyncOutcome>(r).commands;
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].id, "new");
  EXPECT_EQ(ids(m.pending_results()), std::vector<std::string>{"shot-1"}) << "it was not in flight";
}

TEST(RemoteManager, ARefusalIsReportedUntilASyncSucceeds) {
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  m.tick(c);
  EXPECT_FALSE(f.jobs[0].request->rejected_revision);
  EXPECT_EQ(f.jobs[0].request->rejection_reason, "");
  f.answer(std::unexpected(RemoteSyncError{9, "remote configuration rejected: a; b"}));
  EXPECT_EQ(std::get<std::string>(m.tick(c)), "remote configuration rejected: a; b");

  // An error without a revision keeps the stored refusal.
  f.now += seconds(30);
  m.tick(c);
  EXPECT_EQ(f.jobs[1].request->rejected_revision, 9u);
  EXPECT_EQ(f.jobs[1].request->rejection_reason, "remote configuration rejected: a; b");
  f.answer(std::unexpected(RemoteSyncError{std::nullopt, "remote sync failed: x"}));
  m.tick(c);
  f.now += seconds(30);
  m.tick(c);
  EXPECT_EQ(f.jobs[2].request->rejected_revision, 9u);

  // The application's own refusal (a save that failed) replaces it.
  f.answer(RemoteSyncOutcome{});
  m.tick(c);
  m.rejected_revision = 11;
  m.rejection_reason = "configuration is invalid:";
  f.now += seconds(30);
  m.tick(c);
  EXPECT_EQ(f.jobs[3].request->rejected_revision, 11u);
  f.answer(RemoteSyncOutcome{});
  m.tick(c);
  f.now += seconds(30);
  m.tick(c);
  EXPECT_FALSE(f.jobs[4].request->rejected_revision);
  EXPECT_EQ(f.jobs[4].request->rejection_reason, "");
}

TEST(RemoteManager, AJobThatDiesIsForgottenAndTheSameTickMayStartAnother) {
  FakeJobs f;
  RemoteManager m(f.starters());
  m.queue_command_result("a", true, "x");
  m.tick(enabled());
  f.drop();
  // last_sync was just set, so the interval holds the next attempt back...
  EXPECT_TRUE(nothing(m.tick(enabled())));
  EXPECT_FALSE(m.syncing());
  EXPECT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(ids(m.pending_results()), std::vector<std::string>{"a"});
  // An answer queued since makes the next one due at the floor; and an answer queued while a job
  // runs makes the tick that finds it dead start the next one, once the floor has passed.
  m.queue_command_result("b", true, "y");
  f.now += ANSWER_SYNC_FLOOR;
  m.tick(enabled());
  ASSERT_EQ(f.jobs.size(), 2u);
  m.queue_command_result("c", true, "z");
  f.drop();
  f.now += ANSWER_SYNC_FLOOR;
  m.tick(enabled());
  ASSERT_EQ(f.jobs.size(), 3u);
  EXPECT_TRUE(m.syncing());
  EXPECT_EQ(m.in_flight_result_ids(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RemoteManager, TheSyncBodyCarriesTheAppliedConfigurationAndTheFixedHealth) {
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  m.queue_command_result("id&1", false, "Unknown command rejected");
  m.tick(c);
  const auto& request = *f.jobs[0].request;
  EXPECT_EQ(request.applied_revision, 5u);
  EXPECT_EQ(request.bootstrap_config, *config::write_app_config_json(c));
  const std::string body = write_sync_body(request);
  const std::string bootstrap = config::write_json_text(*config::write_app_config_json(c));
  EXPECT_EQ(body, R"({"applied_revision":5,"bootstrap_config":)" + bootstrap +
                      R"(,"command_results":[{"id":"id&1","result":"Unknown command rejected","success":false}],)"
                      R"("health":{"app_version":"0.7.2","last_error":"","platform":"ios","uptime_seconds":0},)"
                      R"("rejected_revision":null,"rejection_reason":""})");
}

// A service that puts a command in every reply: each answer brings the next sync forward, but
// never to sooner than the floor after the one before, and the answers gathered meanwhile go
// together. Without answers, and after a failure, the interval holds.
TEST(RemoteManager, AnswersBringTheNextSyncForwardButNeverSoonerThanTheFloor) {
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  std::vector<SyncStarters::Clock::time_point> starts;
  std::size_t delivered = 0;
  const auto start_of_test = f.now;
  for (int frame = 0; f.now - start_of_test < minutes(1); ++frame, f.now += milliseconds(50)) {
    const std::size_t before = f.jobs.size();
    auto r = m.tick(c);
    if (f.jobs.size() > before) starts.push_back(f.now);
    if (auto* o = std::get_if<RemoteSyncOutcome>(&r)) {
      for (const auto& command : o->commands) m.queue_command_result(command.id, false, "Unknown command rejected");
      // A job's answer (a screenshot upload) that ends meanwhile joins them.
      m.queue_command_result("job-" + std::to_string(frame), true, "Screenshot uploaded: s");
    }
    // Each sync is answered within a frame, with one new command.
    if (m.syncing() && f.jobs.size() > before) {
      delivered += f.jobs.back().request->command_results.size();
      f.answer(RemoteSyncOutcome{{{"c" + std::to_string(frame), "x"}}, 0, std::nullopt});
    }
  }
  ASSERT_GE(starts.size(), 12u);
  EXPECT_LE(starts.size(), 13u) << "one at the start, then one every 5 s";
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], ANSWER_SYNC_FLOOR) << i;
  EXPECT_EQ(delivered, 2 * (starts.size() - 1)) << "every answer went with the sync after it";


  // A sync that fails with answers on board: the next try comes at the interval, as any retry.
  FakeJobs g;
  RemoteManager retry(g.starters());
  retry.queue_command_result("a", true, "x");
  retry.tick(c);
  g.answer(std::unexpected(RemoteSyncError{std::nullopt, "remote sync failed: down"}));
  retry.tick(c);
  g.now += seconds(29);
  retry.tick(c);
  EXPECT_EQ(g.jobs.size(), 1u);
  g.now += seconds(1);
  retry.tick(c);
  EXPECT_EQ(g.jobs.size(), 2u);
}

// Sizes the service chose go back bounded: an id over the bound is cut (its start and its length
// kept, so the service can still tell which command it answers) and no character is split; a
// repeated over-long command whose answer waits is not run again; answer texts and the refusal
// reason are cut at their bound. Ids and texts within the bounds go back byte for byte.
TEST(RemoteManager, WhatGoesBackToTheServiceIsBounded) {
  FakeJobs f;
  RemoteManager m(f.starters());
  auto c = enabled();
  const std::string long_id(300'000, 'i');
  const std::string accented = "\xc3\xa9";  // two bytes: the bound falls inside one
  std::string split_id = "x";
  while (split_id.size() < 300) split_id += accented;
  const std::string real_id = "3f2b8a7e-0c1d-4e5f-9a6b-7c8d9e0f1a2b";
  m.tick(c);
  m.queue_command_result(long_id, false, "Command rejected");
  m.queue_command_result(split_id, true, std::string(300'000, 'r'));
  m.queue_command_result(std::string(MAX_COMMAND_ID_BYTES, 'k'), true, std::string(MAX_REPORTED_TEXT_BYTES, 'k'));
  m.queue_command_result(real_id, true, "Display data reloaded");
  const auto& p = m.pending_results();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].id, std::string(MAX_COMMAND_ID_BYTES, 'i') + "\u2026 (300000 bytes)");
  EXPECT_EQ(p[1].id, split_id.substr(0, MAX_COMMAND_ID_BYTES - 1) + "\u2026 (301 bytes)");
  EXPECT_EQ(p[1].result, std::string(MAX_REPORTED_TEXT_BYTES, 'r') + "\u2026 (300000 bytes)");
  EXPECT_EQ(p[2].id, std::string(MAX_COMMAND_ID_BYTES, 'k'));
  EXPECT_EQ(p[2].result, std::string(MAX_REPORTED_TEXT_BYTES, 'k'));
  EXPECT_EQ(p[3].id, real_id);

  std::string split_reason = "remote configuration rejected: ";
  while (split_reason.size() < 300'000) split_reason += accented;
  f.answer(RemoteSyncOutcome{{{long_id, "capture_screenshot"}, {long_id + "x", "capture_screenshot"}}, 0, std::nullopt});
  auto r = m.tick(c);
  ASSERT_TRUE(std::holds_alternative<RemoteSyncOutcome>(r));
  const auto& commands = std::get<RemoteSyncOutcome>(r).commands;
  ASSERT_EQ(commands.size(), 1u) << "the repeat of the waiting one is dropped";
  EXPECT_EQ(commands[0].id.size(), long_id.size() + 1);

  f.now += ANSWER_SYNC_FLOOR;
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 2u);
  f.answer(std::unexpected(RemoteSyncError{9, split_reason}));
  m.tick(c);
  f.now += seconds(30);
  m.tick(c);
  ASSERT_EQ(f.jobs.size(), 3u);
  const std::string sent = f.jobs[2].request->rejection_reason;
  const std::string note = "\u2026 (" + std::to_string(split_reason.size()) + " bytes)";
  ASSERT_TRUE(sent.ends_with(note)) << sent.substr(sent.size() - 40);
  EXPECT_LE(sent.size() - note.size(), MAX_REPORTED_TEXT_BYTES);
  EXPECT_TRUE(split_reason.starts_with(sent.substr(0, sent.size() - note.size())));
  EXPECT_TRUE(unicode::is_valid_utf8(sent));
  EXPECT_LT(write_sync_body(*f.jobs[2].request).size(), 64u * 1024u);
}
