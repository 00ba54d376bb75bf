/*
 * Checks that an error renders as its message followed by its causes, outermost first and joined
 * by ": ", and that it travels through Result.
 */
#include "src/base/error.h"

#include <gtest/gtest.h>

using halvoro::Error;

TEST(Error, RendersMessageAndCauseChain) {
  Error e("cannot read configuration");
  e.caused_by("No such file or directory");
  EXPECT_EQ(e.to_string(), "cannot read configuration: No such file or directory");
  // Wrapping puts the new message in front; message() gives that one alone, without the causes.
  const Error outer = e.context("load failed");
  EXPECT_EQ(outer.message(), "load failed");
  EXPECT_EQ(outer.to_string(), "load failed: cannot read configuration: No such file or directory");
  EXPECT_EQ(Error("alone").to_string(), "alone");
}

TEST(Error, WorksWithExpected) {
  auto f = [](bool ok) -> halvoro::Result<int> {
    if (!ok) return halvoro::fail("nope");
    return 3;
  };
  EXPECT_EQ(*f(true), 3);
  EXPECT_EQ(f(false).error().message(), "nope");
}
