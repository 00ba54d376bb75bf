/*
 * Checks how the board carries out commands and configurations that arrive with a remote sync,
 * first through the free functions that map names and collect jobs, then through the whole
 * application. RemoteHarness replaces every remote job with one half of a one-shot channel: the
 * application holds the receiver, the test holds the sender and decides when and how the job ends.
 * A result that is sent is picked up by the next frame, so the tests alternate between sending,
 * running a frame and looking at the recorded calls. Time for the sync schedule stands still until
 * a test moves mono, and a new sync has to have started before it can be answered.
 */
#include "src/app/board/remote_commands.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include "lib/shell/fake_context.h"
#include "src/app/halvoro_app.h"
#include "src/base/log.h"
#include "src/net/http.h"
#include "src/remote/workers.h"
#include "support/fake_management_service.h"
#include "support/temp_dir.h"

using namespace halvoro;
using namespace std::chrono;
using app::HalvoroApp;
using halvoro::testing::TempDir;

// Runs each name through command_action and immediate_answer. A change of case, a leading space or
// an empty name has to end in the rejection, which shows that nothing is trimmed or folded before
// the comparison.
TEST(RemoteCommandTable, NamesAreComparedByteForByte) {
  struct Case {
    std::string command;
    // The pair is success and text. No value means that the command is known but has no answer
    // yet, because a job has to finish first.
    std::optional<std::pair<bool, std::string>> answer;
  };
  const Case cases[] = {
      {"restart_app", std::pair{false, "Remote restart is not supported on this platform build"}},
      {"refresh_data", std::pair{true, "Display data reloaded"}},
      {"reload_display", std::pair{true, "Display data reloaded"}},
      {"exit_test_mode", std::pair{true, "Test mode disabled"}},
      {"enter_test_mode", std::pair{true, "Test mode enabled with a one-day offset"}},
      {"capture_screenshot", std::nullopt},
      {"rotate_credentials", std::nullopt},
      {"Refresh_Data", std::pair{false, "Unknown command rejected"}},
      {" refresh_data", std::pair{false, "Unknown command rejected"}},
      {"", std::pair{false, "Unknown command rejected"}},
  };
  for (const auto& c : cases) {
    auto answer = app::immediate_answer(app::command_action(c.command));
    // This has to be an ASSERT: c.answer is dereferenced below whenever the function gave an
    // answer, so both must agree on having one.
    ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.command;
    if (answer) {
      EXPECT_EQ(answer->success, c.answer->first) << c.command;
      EXPECT_EQ(answer->text, c.answer->second) << c.command;
    }
  }
}

// Puts three jobs in the three states a collector can meet: sender gone, still running, and
// finished with an error. The running one has to stay in the list while the others move to the
// results in list order, not in the order they finished.
TEST(RemoteCommandJobs, FinishedJobsLeaveTheListInOrderAndADeadWorkerIsAFailure) {
  auto [tx1, rx1] = one_shot<std::expected<std::string, std::string>>();
  auto [tx2, rx2] = one_shot<std::expected<std::string, std::string>>();
  auto [tx3, rx3] = one_shot<std::expected<std::string, std::string>>();
  std::vector<app::PendingCommandJob> jobs;
  jobs.push_back({"one", std::move(rx1)});
  jobs.push_back({"two", std::move(rx2)});
  jobs.push_back({"three", std::move(rx3)});
  // Job three is finished before job one loses its sender, yet the results below list one first.
  // Moving tx1 into a block destroys the sender without a value, which is how a worker that died
  // looks to the receiver.
  tx3.send(std::unexpected(std::string("screenshot upload failed: x")));
  { auto gone = std::move(tx1); }
  std::vector<app::JobResult> results;
  app::collect_screenshot_jobs(jobs, results);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].command_id, "two");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].command_id, "one");
  EXPECT_EQ(results[0].outcome.error(), "screenshot upload worker stopped unexpectedly");
  EXPECT_EQ(results[1].command_id, "three");
  EXPECT_EQ(results[1].outcome.error(), "screenshot upload failed: x");
  { auto gone = std::move(tx2); }
  // Emptied so that the size check below counts only what the second collector adds. The job left
  // over, whose sender is now gone too, goes through the rotation collector to show that it words
  // a dead worker in its own way.
  results.clear();
  app::collect_rotation_jobs(jobs, results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome.error(), "credential rotation worker stopped unexpectedly");
  EXPECT_TRUE(jobs.empty());
}

namespace {

using TextJobSender = OneShotSender<std::expected<std::string, std::string>>;

// The application with every remote job faked: the test answers syncs, uploads and rotations.
class RemoteHarness {
 public:
  // Sets up ImGui without a window or renderer, then builds the application on fakes. The starters
  // capture this, so the harness must stay at one address for as long as the application lives.
  RemoteHarness(config::AppConfig config, std::string path) {
    imgui_ = ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    // Without a file name ImGui neither reads nor writes its layout file, so no window state
    // passes from one test to another.
    ImGui::GetIO().IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels makes ImGui build its font atlas. No renderer backend is there to do
    // it, and the first NewFrame needs a built atlas; the pixels themselves are not used.
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    app::Clocks clocks;
    // The wall clock is fixed at 15:00 UTC on 16 December 2026, so nothing shown depends on the
    // day the test runs.
    clocks.utc_now = [] { return data::Moment(sys_days(2026y / December / 16) + hours(15)); };
    clocks.monotonic_now = [] { return app::HotReload::Clock::time_point{}; };
    clocks.open_audio = nullptr;  // a silent board
    app::RemoteStarters starters;
    // Reads the member at each call, so a test moves the sync schedule by adding to mono and no
    // test has to wait.
    starters.sync.now = [this] { return mono; };
    starters.sync.legacy_poll = [this](std::string, std::string) { return sync_job(); };
    // Keeps the request as well as the sender, so tests can look at what the board reports back.
    // The older poll above leaves only a sender, so requests and sync_tx run in step only with
    // protocol version 2.
    starters.sync.sync_v2 = [this](std::string, std::string, remote::V2SyncRequest r) {
      requests.push_back(std::move(r));
      return sync_job();
    };
    starters.screenshot_encode = [this](std::shared_ptr<const shell::Capture> img) {
      encodes.push_back(img);
      auto [tx, rx] = one_shot<std::expected<remote::SharedPng, std::string>>();
      encode_tx.push_back(std::move(tx));
      return std::move(rx);
    };
    starters.screenshot_upload = [this](const config::AppConfig&, std::string id, remote::SharedPng png) {
      uploads.push_back({id, png});
      auto [tx, rx] = one_shot<std::expected<std::string, std::string>>();
      upload_tx.push_back(std::move(tx));
      return std::move(rx);
    };
    starters.credential_rotation = [this](const config::AppConfig& c, std::string id) {
      // Notes the token in the configuration at the moment the rotation starts, which lets a test
      // tell whether the old or the new credential authorised it.
      rotations.push_back({id, c.remote_management.board_token});
      auto [tx, rx] = one_shot<std::expected<std::string, std::string>>();
      rotation_tx.push_back(std::move(tx));
      return std::move(rx);
    };
    // Built last, since the starters it receives write into the members of this harness.
    app = std::make_unique<HalvoroApp>(ctx, std::move(config), std::move(path), clocks, std::move(starters));
    app->kit().fonts().use_fixed_advance(0.5f);
  }
  ~RemoteHarness() {
    // The application has to go while its ImGui context still exists. Left to the member
    // destructors it would be destroyed after this body, and so after the context.
    app.reset();
    ImGui::DestroyContext(imgui_);
  }

  // Runs one whole application frame with the given events as its input. What a job has sent
  // before the call is collected during it.
  void frame(std::vector<shell::Event> input = {}) {
    // Skipped before the first frame, as there is no earlier frame to move on from.
    if (started_) ctx.next_frame();
    started_ = true;
    ctx.frame_events = std::move(input);
    // ImGui wants a positive time step for every frame after the first, and there is no platform
    // backend to fill it in.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    app->update(ctx);
    // Closes the frame that NewFrame opened; nothing is drawn, but the next NewFrame expects the
    // last one to have ended.
    ImGui::Render();
  }

  // Answers the sync in flight and runs the frame that collects it.
  void sync_answer(remote::SyncMessage m) {
    // A failed ASSERT leaves only this method, not the test that called it. The frame is then not
    // run either.
    ASSERT_FALSE(sync_tx.empty());
    // The newest sender belongs to the sync in flight. It can be used once, so each answer needs a
    // frame before it in which a new sync was due.
    sync_tx.back().send(std::move(m));
    frame();
  }

  // Writes each result that still waits to be sent to the service as one line, such as "c2 ok:
  // Display data reloaded", so a test can compare ids, success, text and order in one go.
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    for (const auto& r : app->remote().manager.pending_results())
      out.push_back(r.id + (r.success ? " ok: " : " failed: ") + r.result);
    return out;
  }

  shell::FakeContext ctx;
  remote::SyncStarters::Clock::time_point mono{};
  std::vector<remote::V2SyncRequest> requests;
  // Senders stay here until the test uses them: a sender that is destroyed without sending counts
  // as a worker that stopped.
  std::vector<OneShotSender<remote::SyncMessage>> sync_tx;
  std::vector<std::shared_ptr<const shell::Capture>> encodes;
  std::vector<OneShotSender<std::expected<remote::SharedPng, std::string>>> encode_tx;
  std::vector<std::pair<std::string, remote::SharedPng>> uploads;
  std::vector<TextJobSender> upload_tx;
  std::vector<std::pair<std::string, std::string>> rotations;  // id, token used
  std::vector<TextJobSender> rotation_tx;
  std::unique_ptr<HalvoroApp> app;

 private:
  remote::SyncReceiver sync_job() {
    auto [tx, rx] = one_shot<remote::SyncMessage>();
    sync_tx.push_back(std::move(tx));
    // The move has to be written out, because a structured binding is not moved implicitly when it
    // is returned.
    return std::move(rx);
  }
  ImGuiContext* imgui_;
  // False until the first frame has begun.
  bool started_ = false;
};

// A board already paired with a service, using protocol version 2 so that its syncs go through
// sync_v2. Onboarding is marked as done because an open settings window would keep any sync from
// starting. The applied revision is 6, so the 7 and 9 sent by the tests are newer.
config::AppConfig paired() {
  auto c = config::AppConfig::defaults();
  c.sample_mode = true;
  c.onboarding_completed = true;
  auto& rm = c.remote_management;
  rm.enabled = true;
  rm.service_url = "https://vantrel.example";
  rm.board_id = "board-1";
  rm.board_token = std::string(40, 'o');
  rm.protocol_version = 2;
  rm.applied_revision = 6;
  return c;
}

// A reply that carries commands but no configuration, for the tests in which only the commands
// matter.
remote::RemoteSyncOutcome outcome(std::vector<remote::RemoteCommand> commands) {
  return remote::RemoteSyncOutcome{std::move(commands), 0, std::nullopt};
}

}  // namespace

// Follows one reply with a configuration and six commands through memory, disk, editor, log and
// the next request. The commands are chosen so that their order can be seen in the state they
// leave behind.
TEST(RemoteCommandsInTheApp, AReceivedConfigurationIsSavedAndAppliedBeforeTheCommandsRun) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  RemoteHarness h(paired(), path.string());
  log::CaptureSink sink;
  h.frame();
  ASSERT_EQ(h.sync_tx.size(), 1u);

  auto received = paired();
  // Only this change may take effect. The three fields below belong to the pairing, and a service
  // must not be able to move the board to another address, token or poll interval through a
  // configuration.
  received.ticker_text = "revision seven";
  received.remote_management.service_url = "https://elsewhere.example";
  received.remote_management.board_token = "not-ours";
  received.remote_management.poll_seconds = 5;
  // Set by hand so that exit_test_mode has an override to clear; the text typed for it is expected
  // to survive.
  h.app->time_override = data::LocalTime{};
  h.app->time_override_text = "10:00";
  h.sync_answer(remote::RemoteSyncOutcome{{{"c1", "enter_test_mode"},
                                           {"c2", "refresh_data"},
                                           {"c3", "Refresh_Data"},
                                           {"c4", "restart_app"},
                                           {"c5", "exit_test_mode"},
                                           {"c6", "reload_display"}},
                                          7,
                                          received});

  EXPECT_EQ(h.app->config().ticker_text, "revision seven");
  // The whole remote section has to equal the board's own, with just the revision moving from 6 to
  // 7.
  auto expected_identity = paired().remote_management;
  expected_identity.applied_revision = 7;
  EXPECT_EQ(h.app->config().remote_management, expected_identity);
  EXPECT_EQ(h.app->editor().draft.ticker_text, "revision seven") << "a fresh editor";
  auto on_disk = config::AppConfig::load_or_default(path);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, h.app->config());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. The file holds the board's token, so only its owner may
  // read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // c1 sets an offset of one day and c5 takes it back to 0, so a 0 here together with both answers
  // below fits only if they ran in that order.
  EXPECT_EQ(h.app->day_offset, 0);
  EXPECT_FALSE(h.app->time_override);
  EXPECT_EQ(h.app->time_override_text, "10:00");
  EXPECT_EQ(h.answers(), (std::vector<std::string>{
                             "c1 ok: Test mode enabled with a one-day offset", "c2 ok: Display data reloaded",
                             "c3 failed: Unknown command rejected",
                             "c4 failed: Remote restart is not supported on this platform build",
                             "c5 ok: Test mode disabled", "c6 ok: Display data reloaded"}));
  bool logged = false;
  for (const auto& e : sink.events())
    if (e.message == "applied remote configuration") {
      logged = true;
      EXPECT_EQ(e.fields, (std::vector<log::Field>{{"revision", "7"}}));
    }
  EXPECT_TRUE(logged);

  // The board's own write is not reloaded; the answers go out with the next sync, which comes at
  // the floor after the last one started rather than at the interval.
  h.mono += remote::ANSWER_SYNC_FLOOR - milliseconds(1);
  // One millisecond short of the floor, so there is still just the first request; the next
  // millisecond makes the second one due.
  h.frame();
  EXPECT_EQ(h.app->config().ticker_text, "revision seven");
  EXPECT_EQ(h.requests.size(), 1u);
  h.mono += milliseconds(1);
  h.frame();
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests[1].command_results.size(), 6u);
  EXPECT_EQ(h.requests[1].applied_revision, 7u);
}

// The configuration path lies below a regular file, so saving has to fail. The board then keeps
// what it had, remembers revision 9 and the reason for refusing it, and still runs the command
// that came along.
TEST(RemoteCommandsInTheApp, AConfigurationThatCannotBeSavedIsRefusedAndTheCommandsStillRun) {
  TempDir tmp;
  const auto blocker = tmp.write("not-a-dir", "x");
  RemoteHarness h(paired(), (blocker / "config.toml").string());
  log::CaptureSink sink;
  h.frame();
  auto received = paired();
  received.ticker_text = "never shown";
  h.sync_answer(remote::RemoteSyncOutcome{{{"c1", "enter_test_mode"}}, 9, received});
  // Equality covers the applied revision as well, which stays at 6 because nothing was applied.
  EXPECT_EQ(h.app->config(), paired());
  EXPECT_EQ(h.app->day_offset, 1);
  EXPECT_EQ(h.app->remote().manager.rejected_revision, 9u);
  ASSERT_TRUE(h.app->remote().manager.rejection_reason);
  bool warned = false;
  for (const auto& e : sink.events())
    warned |= e.level == log::Level::Warn && e.message.starts_with("failed to save remote configuration: ");
  EXPECT_TRUE(warned);
  // The waiting answer brings the next sync forward to the floor, and the refusal travels with it.
  h.mono += remote::ANSWER_SYNC_FLOOR;
  h.frame();
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests[1].rejected_revision, 9u);
  EXPECT_EQ(h.requests[1].rejection_reason, *h.app->remote().manager.rejection_reason);
}

// One failure is logged once, however often it repeats, and the log speaks again when a sync
// succeeds.
TEST(RemoteCommandsInTheApp, ASyncErrorIsWarnedAndChangesNothing) {
  TempDir tmp;
  RemoteHarness h(paired(), (tmp / "config.toml").string());
  log::CaptureSink sink;
  h.frame();
  h.sync_answer(std::unexpected(remote::RemoteSyncError{std::nullopt, "remote sync failed: down"}));
  EXPECT_EQ(h.app->config(), paired());
  const auto events = sink.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().level, log::Level::Warn);
  EXPECT_EQ(events.back().message, "remote management: remote sync failed: down");

  // The same failure at the next tries is not logged again; the sync that works ends it.
  const std::size_t logged = sink.events().size();
  for (int i = 0; i < 3; ++i) {
    // Enough for the next try to be due, so that sync_answer finds a fresh sender each time round.
    h.mono += seconds(60);
    h.frame();
    h.sync_answer(std::unexpected(remote::RemoteSyncError{std::nullopt, "remote sync failed: down"}));
  }
  EXPECT_EQ(sink.events().size(), logged);
  h.mono += seconds(60);
  h.frame();
  h.sync_answer(outcome({}));
  ASSERT_EQ(sink.events().size(), logged + 1);
  EXPECT_EQ(sink.events().back().message, "remote management: synchronisation works again");
  // Four syncs failed in all. The first was logged, so the three silent ones make up the count.
  EXPECT_EQ(sink.events().back().fields, (std::vector<log::Field>{{"repeats", "3"}}));
}

// Two white pixels are enough, since the encoder is faked and its PNG is made up by the test.
std::shared_ptr<const shell::Capture> tiny_image() {
  return std::make_shared<const shell::Capture>(shell::Capture::of(shell::Image::filled(2, 1, {255, 255, 255, 255})));
}

// Takes one screenshot through its whole path: capture request, picture event, encoding, upload,
// answer. Each step starts in the frame that collects the one before it, and the id stays blocked
// against repeats until the answer is there.
TEST(RemoteCommandsInTheApp, OneScreenshotPerIdUploadedWhenDeliveredAndAnsweredOnce) {
  TempDir tmp;
  RemoteHarness h(paired(), (tmp / "config.toml").string());
  h.frame();
  h.sync_answer(outcome({{"s1", "capture_screenshot"}, {"s1", "capture_screenshot"}}));
  ASSERT_EQ(h.ctx.screenshot_requests.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(h.ctx.screenshot_requests[0]), "s1");
  EXPECT_TRUE(h.answers().empty());

  auto image = tiny_image();
  // Only the first event carries the tag that was asked for. The others have a foreign id, a tag
  // of another type and no tag, and none of them may start an encode or throw on the cast.
  h.frame({shell::ScreenshotEvent{image, std::any(std::string("s1"))},
           shell::ScreenshotEvent{image, std::any(std::string("other"))},
           shell::ScreenshotEvent{image, std::any(7)}, shell::ScreenshotEvent{image, {}}});
  ASSERT_EQ(h.encodes.size(), 1u);
  EXPECT_EQ(h.encodes[0], image) << "shared, not copied";
  auto png = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  h.encode_tx[0].send(png);
  h.frame();
  ASSERT_EQ(h.uploads.size(), 1u);
  EXPECT_EQ(h.uploads[0].first, "s1");
  // Compares the shared pointers, so it holds only if the upload received the very PNG the encoder
  // delivered.
  EXPECT_EQ(h.uploads[0].second, png);

  // While the id is in progress a repeat is ignored, even across syncs.
  h.mono += seconds(60);
  h.frame();
  h.sync_answer(outcome({{"s1", "capture_screenshot"}}));
  EXPECT_TRUE(h.ctx.screenshot_requests.empty());

  h.upload_tx[0].send(std::string("Screenshot uploaded: up-1"));
  h.frame();
  EXPECT_EQ(h.answers(), std::vector<std::string>{"s1 ok: Screenshot uploaded: up-1"});
  // With the answer given, the id is no longer held as in progress.
  EXPECT_TRUE(h.app->remote().screenshot_ids.empty());
  EXPECT_TRUE(h.ctx.screenshot_requests.empty());
}

// Three commands in one reply form a batch that is captured and encoded once, then uploaded one
// after another. A fourth that comes later must not receive a picture taken before it was asked
// for.
TEST(RemoteCommandsInTheApp, ScreenshotCommandsShareOneCaptureAndOnePngAndUploadOneAtATime) {
  TempDir tmp;
  RemoteHarness h(paired(), (tmp / "config.toml").string());
  h.frame();
  h.sync_answer(outcome({{"a", "capture_screenshot"}, {"b", "capture_screenshot"}, {"c", "capture_screenshot"}}));
  ASSERT_EQ(h.ctx.screenshot_requests.size(), 1u);
  // The tag is read from the request rather than assumed, as one capture stands for three ids
  // here.
  const std::string tag = std::any_cast<std::string>(h.ctx.screenshot_requests[0]);
  h.frame({shell::ScreenshotEvent{tiny_image(), std::any(tag)}});
  ASSERT_EQ(h.encodes.size(), 1u);

  // One that arrives while the batch is being answered waits for a capture of its own.
  h.mono += seconds(60);
  h.frame();
  h.sync_answer(outcome({{"d", "capture_screenshot"}}));
  EXPECT_TRUE(h.ctx.screenshot_requests.empty());

  auto png = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9});
  h.encode_tx[0].send(png);
  std::vector<std::string> uploaded;
  for (int i = 0; i < 3; ++i) {
    // Each round collects the answer sent in the round before and starts the next upload: the
    // first frame takes the PNG and starts a, the second takes the answer for a and starts b, the
    // third does the same for c.
    h.frame();
    ASSERT_EQ(h.uploads.size(), static_cast<std::size_t>(i + 1)) << "one upload at a time";
    EXPECT_EQ(h.uploads[i].second, png) << "the same PNG for each";
    uploaded.push_back(h.uploads[i].first);
    // The second upload fails on purpose, to show that one failure neither stops the batch nor
    // touches its neighbours' answers.
    h.upload_tx[i].send(i == 1 ? std::expected<std::string, std::string>(std::unexpected(std::string("screenshot upload failed: x")))
                               : std::expected<std::string, std::string>("Screenshot uploaded: " + h.uploads[i].first));
  }
  EXPECT_EQ(uploaded, (std::vector<std::string>{"a", "b", "c"}));
  // The answer for c was sent in the last round, so it takes one more frame to collect it; the
  // same frame asks for the capture of d.
  h.frame();
  EXPECT_EQ(h.answers(), (std::vector<std::string>{"a ok: Screenshot uploaded: a", "b failed: screenshot upload failed: x",
                                                   "c ok: Screenshot uploaded: c"}));
  // The batch is done: the one that waited gets its capture.
  ASSERT_EQ(h.ctx.screenshot_requests.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(h.ctx.screenshot_requests[0]), "d");
  h.frame({shell::ScreenshotEvent{tiny_image(), std::any(std::string("d"))}});
  ASSERT_EQ(h.encodes.size(), 2u);
  // A capture that cannot be encoded fails every command of its batch.
  h.encode_tx[1].send(std::unexpected(std::string("screenshot dimensions are outside the supported range")));
  h.frame();
  EXPECT_EQ(h.answers().back(), "d failed: screenshot dimensions are outside the supported range");
  EXPECT_TRUE(h.app->remote().screenshot_ids.empty());
}

// Sends 1000 commands of three kinds in one reply and counts what they cause. Only the first 32
// are considered, and the rest are answered with a refusal instead of being dropped.
TEST(RemoteCommandsInTheApp, AFloodOfCommandsCostsOneApplyOneRotationAndAFixedNumberOfCommands) {
  TempDir tmp;
  RemoteHarness h(paired(), (tmp / "config.toml").string());
  h.frame();
  std::vector<remote::RemoteCommand> flood;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    flood.push_back({"f" + n, i % 3 == 0 ? "refresh_data" : i % 3 == 1 ? "rotate_credentials" : "capture_screenshot"});
  }
  const auto applies = h.app->config_applies();
  h.sync_answer(outcome(flood));
  EXPECT_EQ(h.app->config_applies(), applies + 1) << "one apply for every refresh of the reply";
  EXPECT_EQ(h.rotations.size(), 1u);
  EXPECT_EQ(h.ctx.screenshot_requests.size(), 1u);

  const auto answers = h.answers();
  std::size_t reloaded = 0, busy = 0, rejected = 0;
  for (const auto& a : answers) {
    // Each comparison adds 0 or 1, so the three sums count the answers by their ending.
    reloaded += a.ends_with(" ok: Display data reloaded");
    busy += a.ends_with(" failed: " + std::string(app::ROTATION_BUSY));
    rejected += a.ends_with(" failed: " + std::string(app::TOO_MANY_COMMANDS));
  }
  // Of the first 32: 11 refreshes, 11 rotations (one runs) and 10 screenshots (waiting).
  EXPECT_EQ(reloaded, 11u);
  // Eleven rotations fall within the first 32; one is running and has no answer yet, which leaves
  // ten refused as busy.
  EXPECT_EQ(busy, 10u);
  EXPECT_EQ(rejected, 1000u - 32u);
  // That makes 989 answers. The missing 11 are the running rotation and the ten screenshots that
  // still wait for their picture.
  EXPECT_EQ(answers.size(), 11u + 10u + (1000u - 32u));
  EXPECT_EQ(answers.front(), "f0 ok: Display data reloaded") << "answers keep the commands' order";

  // Screenshots beyond the pending limit are refused across replies too.
  std::vector<remote::RemoteCommand> shots;
  // 32 is as many commands as one reply may have carried out, so a refusal here comes from the
  // limit on waiting screenshots, which already counts the ten from the flood.
  for (int i = 0; i < 32; ++i) shots.push_back({"g" + std::to_string(i), "capture_screenshot"});
  h.mono += remote::ANSWER_SYNC_FLOOR;
  h.frame();
  h.sync_answer(outcome(shots));
  EXPECT_EQ(h.app->remote().screenshot_ids.size(), app::MAX_PENDING_SCREENSHOTS);
  EXPECT_EQ(h.answers().back(), "g31 failed: " + std::string(app::SCREENSHOTS_BUSY));
}

// A command id longer than any real one would go into a job's address and back in its answer: the
// command is not carried out, and its answer carries the id cut to its start and its length.
TEST(RemoteCommandsInTheApp, ACommandWithAnOverLongIdIsAnsweredUnderItsCutIdAndNotRun) {
  TempDir tmp;
  RemoteHarness h(paired(), (tmp / "config.toml").string());
  h.frame();
  // One id is far too long and one is a single byte over the limit; the id below is exactly at it
  // and has to pass.
  const std::string shot(300'000, 's'), rotation(remote::MAX_COMMAND_ID_BYTES + 1, 'r');
  const std::string longest(remote::MAX_COMMAND_ID_BYTES, 't');
  h.sync_answer(outcome({{shot, "capture_screenshot"}, {rotation, "rotate_credentials"}, {longest, "enter_test_mode"}}));
  EXPECT_TRUE(h.ctx.screenshot_requests.empty());
  EXPECT_TRUE(h.rotations.empty());
  EXPECT_EQ(h.app->day_offset, 1) << "an id of the longest length allowed is carried out";
  const std::string rejected = " failed: " + std::string(app::ID_TOO_LONG);
  // The cut keeps the first MAX_COMMAND_ID_BYTES bytes and adds the original length, so the
  // service can still tell which command was meant. The limit is 256 here, which is why one byte
  // more reads as 257.
  EXPECT_EQ(h.answers(), (std::vector<std::string>{
                             std::string(remote::MAX_COMMAND_ID_BYTES, 's') + "\u2026 (300000 bytes)" + rejected,
                             std::string(remote::MAX_COMMAND_ID_BYTES, 'r') + "\u2026 (257 bytes)" + rejected,
                             longest + " ok: Test mode enabled with a one-day offset"}));
}

// A new token has to reach the file, the running configuration and the editor's draft. A draft
// that kept the old token could write it back over the new one on the next save.
TEST(RemoteCommandsInTheApp, ARotatedTokenIsSavedThenUsedAndTheEditorRebuilt) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  RemoteHarness h(paired(), path.string());
  h.frame();
  // The same id twice in one reply starts a single rotation and gets a single answer.
  h.sync_answer(outcome({{"r1", "rotate_credentials"}, {"r1", "rotate_credentials"}}));
  ASSERT_EQ(h.rotations.size(), 1u);
  EXPECT_EQ(h.rotations[0].second, std::string(40, 'o')) << "authorised by the credential being replaced";

  // The result is collected while the Owner Center is open, and closes it.
  app::toggle_settings_window(h.app->editor(), h.app->config());
  h.app->editor().draft.ticker_text = "unsaved draft";
  const std::string fresh(48, 'n');
  h.rotation_tx[0].send(fresh);
  h.frame();
  EXPECT_EQ(h.app->config().remote_management.board_token, fresh);
  EXPECT_EQ(config::AppConfig::load_or_default(path)->remote_management.board_token, fresh);
  EXPECT_FALSE(h.app->editor().settings_open);
  EXPECT_EQ(h.app->editor().draft.remote_management.board_token, fresh);
  // The unsaved text is given up along with the old draft, as the editor is built afresh from the
  // new configuration.
  EXPECT_NE(h.app->editor().draft.ticker_text, "unsaved draft");
  EXPECT_EQ(h.answers(),
            std::vector<std::string>{"r1 ok: Replacement credential persisted; previous credentials revoked"});
}

// Uses a path below a regular file again, so the new token cannot be written. Memory and file must
// not drift apart, so the board stays with the old token in both the configuration and the draft
// and reports the failure.
TEST(RemoteCommandsInTheApp, ARotatedTokenThatCannotBeSavedIsReportedAndTheOldOneKept) {
  TempDir tmp;
  const auto blocker = tmp.write("not-a-dir", "x");
  RemoteHarness h(paired(), (blocker / "config.toml").string());
  log::CaptureSink sink;
  h.frame();
  h.sync_answer(outcome({{"r1", "rotate_credentials"}}));
  const std::string fresh(40, 'n');
  h.rotation_tx[0].send(fresh);
  h.frame();
  // The next start reads the file, which still holds the old one: the board goes on with it.
  EXPECT_EQ(h.app->config().remote_management.board_token, paired().remote_management.board_token);
  EXPECT_EQ(h.app->editor().draft.remote_management.board_token, paired().remote_management.board_token);
  const auto answers = h.answers();
  ASSERT_EQ(answers.size(), 1u);
  // Only the start is compared, since the reason after it comes from the failed save.
  EXPECT_TRUE(answers[0].starts_with("r1 failed: failed to persist replacement credential: ")) << answers[0];
  bool warned = false;
  for (const auto& e : sink.events())
    warned |= e.level == log::Level::Warn && e.message.starts_with("failed to persist replacement credential: ");
  EXPECT_TRUE(warned);

  // The next rotation is authorised by the credential still in use; a failed one changes nothing.
  h.mono += remote::ANSWER_SYNC_FLOOR;
  h.frame();
  h.sync_answer(outcome({{"r2", "rotate_credentials"}}));
  ASSERT_EQ(h.rotations.size(), 2u);
  EXPECT_EQ(h.rotations[1].second, paired().remote_management.board_token);
  h.rotation_tx[1].send(std::unexpected(std::string("credential rotation returned an invalid token")));
  h.frame();
  EXPECT_EQ(h.app->config().remote_management.board_token, paired().remote_management.board_token);
  EXPECT_EQ(h.answers().back(), "r2 failed: credential rotation returned an invalid token");
}

// No sync may start while settings are being edited, and the first frame after the window closes
// starts one.
TEST(RemoteCommandsInTheApp, TheTickPausesWhileTheSettingsWindowIsOpen) {
  TempDir tmp;
  auto c = paired();
  c.onboarding_completed = false;  // the wizard is open from the start
  RemoteHarness h(c, (tmp / "config.toml").string());
  h.frame();
  // A second frame shows that the pause lasts and is not just a late first sync.
  h.frame();
  EXPECT_TRUE(h.sync_tx.empty());
  h.app->editor().settings_open = false;
  h.frame();
  EXPECT_EQ(h.sync_tx.size(), 1u);
}

TEST(RemoteCommandsInTheApp, AServiceThatEchoesTheCredentialLeavesNoTraceInTheLog) {
  // The real sync job against the loopback service, whose replies put the board's credential
  // wherever a reader or a check quotes what it refuses.
  halvoro::testing::FakeManagementService service;
  // Lets the HTTP client accept the loopback service's certificate. The setting outlives this
  // test's objects, so it is taken back once the last request is done.
  net::trust_extra_ca_for_tests(service.ca_pem().string());
  const std::string token = "Zq4WSHREOg7gM1rM8vC5cG5zI4uY9yD1uW5uL4xF";
  auto board = paired();
  board.remote_management.board_token = token;
  // Each T is replaced by the token, which puts it into values, keys, array elements, a revision,
  // bare invalid JSON, a duplicated key, a command id and a command name. The numbered revisions
  // all lie above the board's 6, so none is passed over as old.
  const std::string replies[] = {
      R"({"config":{"revision":8,"value":{"timezone":"T"}}})",
      R"({"config":{"revision":9,"value":{"fullscreen":"T"}}})",
      R"({"config":{"revision":10,"value":{"ui":{"language":"T"}}}})",
      R"({"config":{"revision":11,"value":{"services":{"shacharis":["T"]}}}})",
      R"({"config":{"revision":12,"value":{"classes":{"items":[{"time":"T","label_he":"T"}]}}}})",
      R"({"config":{"revision":13,"value":{"T":{"T":"T"},"config_revision":"T"}}})",
      R"({"config":{"revision":"T","value":{}}})",
      R"({"config":{"revision":14,"value":[T]}})",
      R"({"config":{"revision":15,"value":{},"T":1,"T":2}})",
      R"({"commands":[{"id":"c-T","command":"T"}]})",
      R"({"commands":[{"id":"c-2","command":["T"]}]})",
  };
  TempDir tmp;
  RemoteHarness h(board, (tmp / "config.toml").string());
  log::CaptureSink sink;
  for (const std::string& reply : replies) {
    std::string body = reply;
    // The search goes on behind the inserted token, because the token contains a T itself and
    // would otherwise be replaced inside itself without end.
    for (std::size_t at = body.find('T'); at != std::string::npos; at = body.find('T', at + token.size()))
      body.replace(at, 1, token);
    service.enqueue(halvoro::testing::FakeManagementService::V2_SYNC, {200, body});
    // An hour is well past any sync interval, so the next frame starts a new sync.
    h.mono += hours(1);
    const std::size_t started = h.requests.size();
    h.frame();
    // Makes sure that requests.back() below is the request of this round and not the one before.
    ASSERT_EQ(h.requests.size(), started + 1) << reply;
    // The real sync runs here to its end, with the request the application has just made, and its
    // result goes in through the faked job's channel.
    h.sync_answer(remote::sync_device_v2(service.base_url() + halvoro::testing::FakeManagementService::V2_SYNC, token,
                                         h.requests.back()));
  }
  h.mono += hours(1);
  // Starts one more sync, so that a refusal caused by the last replies is among the requests
  // examined below.
  h.frame();
  net::trust_extra_ca_for_tests(std::nullopt);

  const auto events = sink.events();
  std::size_t warnings = 0;
  for (const auto& e : events) {
    warnings += e.level == log::Level::Warn;
    // Looks for eight characters from inside the token, so a quote that was shortened at either
    // end is found as well.
    EXPECT_EQ(e.message.find(token.substr(3, 8)), std::string::npos) << e.message;
    for (const auto& f : e.fields) EXPECT_EQ(f.value.find(token.substr(3, 8)), std::string::npos) << f.value;
  }
  // Shows that the replies really were refused and logged; without it the search above would also
  // pass on an empty log.
  EXPECT_GE(warnings, 9u);
  // Nor does the refusal reported back to the service quote it.
  bool reported = false;
  for (const auto& r : h.requests) {
    reported |= !r.rejection_reason.empty();
    EXPECT_EQ(r.rejection_reason.find(token.substr(3, 8)), std::string::npos) << r.rejection_reason;
  }
  // The same guard for the requests: at least one has to carry a reason, or the check on reasons
  // would prove nothing.
  EXPECT_TRUE(reported);
  // None of the configurations was applied, not even in part.
  EXPECT_EQ(h.app->config(), board);
}
