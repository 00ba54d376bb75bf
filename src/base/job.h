#pragma once
// Work beside the frame: `start_job` runs a function on a detached thread of its own and hands its
// one result back over a one-shot channel, which the main thread polls between frames without
// waiting. The function may throw anything: the thread catches it, and the receiver then sees the
// channel closed without a message, as for any job that ended abnormally. A thread that cannot be
// started is the same closed channel, at once. Nothing is ever joined; dropping the receiver
// abandons the result.

#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "src/base/channel.h"

namespace halvoro {

template <typename F>
using JobResult = std::invoke_result_t<std::decay_t<F>&>;

template <typename F>
OneShotReceiver<JobResult<F>> start_job(F&& work) {
  auto [tx, rx] = one_shot<JobResult<F>>();
  try {
    std::thread([work = std::forward<F>(work), tx = std::move(tx)]() mutable {
      try {
        tx.send(work());
      } catch (...) {
        // Closed without a message: the owner turns that into its own text.
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the sender went with the lambda, so the receiver reads the channel closed.
  }
  return std::move(rx);
}

}  // namespace halvoro
