#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "src/base/log.h"

namespace halvoro::log {
namespace {

// Tests often take begin() and end() from two calls; both must name the same, current events.
TEST(LogCapture, EventsOfTwoCallsBelongTogether) {
  CaptureSink sink;
  EXPECT_TRUE(sink.events().empty());
  for (int i = 0; i < 100; ++i) warn(target::DATA, std::string("w").append(std::to_string(i)));
  EXPECT_EQ(&sink.events(), &sink.events());
  EXPECT_EQ(std::count_if(sink.events().begin(), sink.events().end(),
                          [](const Event& e) { return e.level == Level::Warn; }),
            100);

  // Events from another thread show at the next call; clear() starts over.
  std::thread([] { info(target::APP, "from a worker"); }).join();
  ASSERT_EQ(sink.events().size(), 101u);
  EXPECT_EQ(sink.events().back().message, "from a worker");
  sink.clear();
  EXPECT_TRUE(sink.events().empty());
  error(target::CONFIG, "after clear");
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_EQ(sink.events().front().message, "after clear");
}

}  // namespace
}  // namespace halvoro::log
