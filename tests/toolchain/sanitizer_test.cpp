#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/base/process.h"

namespace {

using namespace std::chrono_literals;

// A thread whose block of a loaded library's thread-local variables lies 16 bytes past a page, as
// the allocator now and then places one in any program: the leak check at exit must neither die
// on it nor miss what it holds, and a real leak is still found.
TEST(SanitizerBuild, ThreadLocalsOfALoadedLibraryNeitherKillTheLeakCheckNorLoseWhatTheyHold) {
#ifndef HALVORO_THREAD_LOCALS_PROBE
  GTEST_SKIP() << "built without the sanitizers";
#else
  const auto run = [](std::vector<std::string> args) {
    auto out = halvoro::process::run_collect(HALVORO_THREAD_LOCALS_PROBE, args, {120s});
    EXPECT_TRUE(out) << out.error().message();
    return out ? *out : halvoro::process::Output{};
  };
  const auto clean = run({HALVORO_THREAD_LOCAL_MODULE});
  ASSERT_EQ(clean.out, "block 16 bytes past a page\n") << "the probe could not place the block: " << clean.err;
  EXPECT_TRUE(clean.status.success()) << clean.status.describe() << "\n" << clean.err;
  EXPECT_EQ(clean.err.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << clean.err;
  EXPECT_EQ(clean.err.find("leak"), std::string::npos) << clean.err;

  const auto leaking = run({HALVORO_THREAD_LOCAL_MODULE, "leak"});
  EXPECT_FALSE(leaking.status.success());
  EXPECT_NE(leaking.err.find("77 byte(s) leaked in 1 allocation(s)"), std::string::npos) << leaking.err;
  EXPECT_EQ(leaking.err.find("1000 byte(s)"), std::string::npos) << leaking.err;
#endif
}

}  // namespace
