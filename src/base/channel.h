#pragma once
// Channels between background workers and the main thread.
//
// OneShot: a worker sends one message; the main thread polls with try_recv() every frame and never
// waits (recv_until is for the bounded waits before the first frame). A sender destroyed without
// sending shows as disconnected, so a worker that dies is noticed.
// Bounded: a blocking send (fails once the receiver is gone) with non-blocking and timed receive,
// for the streaming workers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace halvoro {

struct Empty {};
struct Disconnected {};

// Wakes the main loop so that it polls its channels now rather than at its next planned frame;
// the application installs it once (any thread may call it). A one-shot sender calls it when it
// sends or goes away.
inline std::atomic<void (*)()> main_loop_waker{nullptr};
inline void wake_main_loop() {
  if (auto wake = main_loop_waker.load()) wake();
}

template <typename T>
using TryRecv = std::variant<Empty, T, Disconnected>;

namespace detail {
template <typename T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;
  bool sender_gone = false;
  bool taken = false;
};
}  // namespace detail

template <typename T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> s) : state_(std::move(s)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& o) noexcept {
    if (this != &o) {
      release();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { release(); }

  // Sends the message; the sender is used up. Returns false when it was already used.
  bool send(T value) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
      state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
    wake_main_loop();
    return true;
  }

 private:
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
    wake_main_loop();
  }
  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> s) : state_(std::move(s)) {}

  // Empty while the worker runs, the message once, then Disconnected; Disconnected also when the
  // sender went away without sending.
  TryRecv<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (state_->value) {
      T v = std::move(*state_->value);
      state_->value.reset();
      state_->taken = true;
      return v;
    }
    if (state_->sender_gone) return Disconnected{};
    return Empty{};
  }

  // As try_recv, once the message is there or the sender gone, or at `deadline` (then Empty).
  TryRecv<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait_until(lock, deadline, [&] { return state_->value.has_value() || state_->sender_gone; });
    }
    return try_recv();
  }

 private:
  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
  auto s = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(s), OneShotReceiver<T>(s)};
}

namespace detail {
template <typename T>
struct BoundedState {
  explicit BoundedState(size_t cap) : capacity(cap == 0 ? 1 : cap) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  size_t capacity;
  size_t senders = 1;
  bool receiver_gone = false;
};
}  // namespace detail

template <typename T>
class BoundedSender {
 public:
  explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> s) : state_(std::move(s)) {}
  BoundedSender(const BoundedSender& o) : state_(o.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  BoundedSender(BoundedSender&&) noexcept = default;
  BoundedSender& operator=(const BoundedSender&) = delete;
  BoundedSender& operator=(BoundedSender&&) = delete;
  ~BoundedSender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
    state_->changed.notify_all();
  }

  // Waits for room; false when the receiver is gone (the message is dropped).
  bool send(T value) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->receiver_gone || state_->queue.size() < state_->capacity; });
    if (state_->receiver_gone) return false;
    state_->queue.push_back(std::move(value));
    state_->changed.notify_all();
    return true;
  }

 private:
  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <typename T>
class BoundedReceiver {
 public:
  explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> s) : state_(std::move(s)) {}
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&&) = delete;
  BoundedReceiver(const BoundedReceiver&) = delete;
  ~BoundedReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    state_->queue.clear();
    state_->changed.notify_all();
  }

  TryRecv<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  TryRecv<T> recv_timeout(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take_locked();
  }

 private:
  TryRecv<T> take_locked() {
    if (!state_->queue.empty()) {
      T v = std::move(state_->queue.front());
      state_->queue.pop_front();
      state_->changed.notify_all();
      return v;
    }
    if (state_->senders == 0) return Disconnected{};
    return Empty{};
  }
  std::shared_ptr<detail::BoundedState<T>> state_;
};

template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(size_t capacity) {
  auto s = std::make_shared<detail::BoundedState<T>>(capacity);
  return {BoundedSender<T>(s), BoundedReceiver<T>(s)};
}

}  // namespace halvoro
