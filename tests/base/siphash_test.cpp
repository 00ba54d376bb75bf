#include "src/base/siphash.h"

#include <gtest/gtest.h>

#include <string>

using halvoro::hash_text;

// Reference values: CPython 3.11 hashes bytes with SipHash-1-3, keys 0 under PYTHONHASHSEED=0;
// hash(b"<text>\xff") as a signed 64-bit number.
TEST(SipHash, MatchesReferenceValues) {
  struct Case {
    std::string text;
    int64_t expected;
  };
  const Case cases[] = {
      {"", 3476900567878811119LL},
      {"hello", -2290212989580898599LL},
      {"שלום", -95753793986789489LL},
      {"0123456789abcdef0123456789", -2203705650706784953LL},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<int64_t>(hash_text(c.text)), c.expected) << c.text;
}

TEST(SipHash, IncrementalEqualsOneShot) {
  halvoro::SipHasher13 h;
  h.write("0123", 4);
  h.write("456789abcdef0123456789", 22);
  h.write_u8(0xFF);
  EXPECT_EQ(h.finish(), hash_text("0123456789abcdef0123456789"));
}
