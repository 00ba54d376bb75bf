#pragma once
// Work beside the frame: `start_job` runs a function on a detached thread of its own and hands its
// one result back over a one-shot channel, which the main thread polls between frames without
// waiting. The function may throw anything: the thread catches it, and the receiver then sees the
// channel closed without a message, as for any job that ended abnormally. A thread that cannot be
// started is the same closed channel, at once. Nothing is ever joined; dropping the receiver
// abandons the result.
//
// A `JobStarter` runs the task somewhere else than a thread of its own (tests run it in place, so
// the result is there when the caller polls right after starting).

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "src/base/channel.h"

namespace halvoro {

using JobStarter = std::function<void(std::function<void()> task)>;

template <typename F>
using JobResult = std::invoke_result_t<std::decay_t<F>&>;

template <typename F>
OneShotReceiver<JobResult<F>> start_job(F&& work, const JobStarter& starter = {}) {
  auto [tx, rx] = one_shot<JobResult<F>>();
  // Shared, so that the task can be copied into a std::function; the sender still goes with the
  // last copy, whether or not it was used.
  auto state = std::make_shared<std::pair<std::decay_t<F>, OneShotSender<JobResult<F>>>>(std::forward<F>(work), std::move(tx));
  auto task = [state]() mutable {
    auto owned = std::move(state);
    try {
      owned->second.send(owned->first());
    } catch (...) {
      // Closed without a message: the owner turns that into its own text.
    }
  };
  try {
    if (starter) starter(std::move(task));
    else std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    // No thread: the sender went with the task, so the receiver reads the channel closed.
  }
  return std::move(rx);
}

}  // namespace halvoro
