/*
 * Checks the one-shot and bounded channels, whose receive calls give a value, Empty or
 * Disconnected. Empty means that a sender may still deliver; Disconnected means that nothing more
 * can come. Dropping either end by moving it into an inner scope is how the tests close a channel.
 */
#include "src/base/channel.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace halvoro;

TEST(OneShot, DeliversOnceThenDisconnects) {
  auto [tx, rx] = one_shot<int>();
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.try_recv()));
  // The join makes the value certain to be there for the single try_recv that follows.
  std::thread([tx = std::move(tx)]() mutable { tx.send(42); }).join();
  auto got = rx.try_recv();
  ASSERT_TRUE(std::holds_alternative<int>(got));
  EXPECT_EQ(std::get<int>(got), 42);
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.try_recv()));
}

TEST(OneShot, SenderDroppedWithoutSendingIsDisconnected) {
  auto [tx, rx] = one_shot<std::string>();
  { auto gone = std::move(tx); }
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.try_recv()));
}

TEST(OneShot, SendAfterReceiverGoneDoesNotCrash) {
  auto [tx, rx] = one_shot<int>();
  { auto gone = std::move(rx); }
  // True does not mean received: the first send succeeds without a receiver, and only a second one
  // is refused.
  EXPECT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.send(2));
}

TEST(Bounded, BlocksWhenFullAndFailsOnceReceiverGone) {
  auto [tx, rx] = bounded_channel<int>(1);
  EXPECT_TRUE(tx.send(1));
  std::promise<void> second_sent;
  std::thread producer([&tx, &second_sent] {
    EXPECT_TRUE(tx.send(2));  // waits for room
    second_sent.set_value();
    EXPECT_FALSE(tx.send(3));  // the queue is full again and the receiver goes away
  });
  auto first = rx.recv_timeout(std::chrono::milliseconds(1000));
  ASSERT_TRUE(std::holds_alternative<int>(first));
  EXPECT_EQ(std::get<int>(first), 1);
  // Dropping the receiver before 2 is queued could make that send fail. Afterwards 2 fills the
  // single slot, so sending 3 can only end by the receiver going away.
  second_sent.get_future().wait();
  { auto gone = std::move(rx); }
  producer.join();
}

TEST(Bounded, TimedReceiveGivesEmptyThenDisconnected) {
  auto [tx, rx] = bounded_channel<int>(4);
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.recv_timeout(std::chrono::milliseconds(5))));
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.try_recv()));
  tx.send(7);
  { auto gone = std::move(tx); }
  EXPECT_EQ(std::get<int>(rx.try_recv()), 7);  // queued messages survive the sender
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.recv_timeout(std::chrono::milliseconds(5))));
}
