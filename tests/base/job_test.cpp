// A job runs beside the caller and hands back exactly one result, or a closed channel when it
// threw; a starter decides where it runs.
#include "src/base/job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace halvoro;

namespace {

// Polls until the job delivers or its channel closes. After 30 seconds it returns Empty, so a
// stuck job fails the caller's check instead of hanging the run.
template <typename T>
TryRecv<T> wait_for(OneShotReceiver<T>& rx) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    auto got = rx.try_recv();
    if (!std::holds_alternative<Empty>(got) || std::chrono::steady_clock::now() > deadline) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(Job, ItsResultOnAThreadOfItsOwnOrAClosedChannelWhenItThrew) {
  const auto caller = std::this_thread::get_id();
  // The job returns the id of the thread it ran on, which must differ from the caller's.
  auto ran_on = start_job([] { return std::this_thread::get_id(); });
  auto got = wait_for(ran_on);
  ASSERT_TRUE(std::holds_alternative<std::thread::id>(got));
  EXPECT_NE(std::get<std::thread::id>(got), caller);
  EXPECT_TRUE(std::holds_alternative<Disconnected>(ran_on.try_recv())) << "one result only";

  // The second one throws an int, so catching std::exception alone would not be enough: an
  // exception leaving a thread's function ends the process.
  const std::vector<std::function<std::string()>> throwing = {
      [] () -> std::string { throw std::runtime_error("failed"); },
      [] () -> std::string { throw 7; },
  };
  for (const auto& work : throwing) {
    auto rx = start_job(work);
    EXPECT_TRUE(std::holds_alternative<Disconnected>(wait_for(rx)));
  }
}

TEST(Job, AStarterRunsItWhereItSaysOrDropsIt) {
  // This starter runs the task before start_job returns, so one try_recv without waiting is
  // enough.
  auto in_place = start_job([] { return 5; }, [](std::function<void()> task) { task(); });
  auto got = in_place.try_recv();
  ASSERT_TRUE(std::holds_alternative<int>(got)) << "there as soon as the job is started";
  EXPECT_EQ(std::get<int>(got), 5);

  std::vector<std::function<void()>> queued;
  // Keeps the task for later: the channel stays open and Empty until the test runs it.
  auto later = start_job([] { return 6; }, [&](std::function<void()> task) { queued.push_back(std::move(task)); });
  EXPECT_TRUE(std::holds_alternative<Empty>(later.try_recv()));
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  EXPECT_EQ(std::get<int>(later.try_recv()), 6);

  // Destroying the unrun task also destroys the sending end it holds, so a waiting caller learns
  // that no result will come.
  auto dropped = start_job([] { return 8; }, [](std::function<void()>) {});
  EXPECT_TRUE(std::holds_alternative<Disconnected>(dropped.try_recv())) << "a task never run closes the channel";
}

}  // namespace
