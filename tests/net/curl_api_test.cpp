#include "src/net/curl_api.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/loopback_server.h"

namespace halvoro::net {
namespace {

using testing::LoopbackServer;

// Whether a libcurl (any build of it) is mapped into this process.
bool curl_is_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, 7, "libcurl") == 0) return true;
  }
  return false;
}

// Ends the child process of the test below, with the reason on standard error when it failed.
[[noreturn]] void end_child(const char* failure) {
  if (failure) std::fprintf(stderr, "%s\n", failure);
  std::fflush(stderr);
  std::_Exit(failure ? 1 : 0);
}

// Other tests of this program may have sent requests already, so the check runs in a fresh
// process: the threadsafe style runs the statement in this program started anew, with this test
// alone.
TEST(HttpLibraryDeathTest, IsLoadedByTheFirstRequestNotAtStartOrByAClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (curl_is_mapped()) end_child("libcurl was loaded with the program");
        const char* failure = nullptr;
        {
          LoopbackServer server;
          server.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("pong", "text/plain");
          });
          server.start();
          Client client;
          if (curl_is_mapped()) {
            failure = "making a client loaded libcurl";
          } else {
            auto reply = client.get(server.base_url() + "/ping");
            if (!reply || reply->body != "pong")
              failure = "the first request failed";
            else if (!curl_is_mapped())
              failure = "libcurl is not mapped after a request";
          }
        }
        end_child(failure);
      },
      ::testing::ExitedWithCode(0), "");
}

// A library that cannot be opened, or one that lacks an entry point, makes each request fail with
// the loader's text, the same way every time, and nothing crashes.
TEST(HttpLibrary, RequestsFailClearlyWhenTheLibraryCannotBeLoaded) {
  struct Case {
    const char* soname;
    std::string detail;  // part of the loader's text
  };
  const Case cases[] = {
      {"libhalvoro-no-such-library.so.4", "libhalvoro-no-such-library.so.4: cannot open shared object file"},
      {"libc.so.6", "undefined symbol: curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soname);
    const CurlLoad missing = load_curl(c.soname);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find(c.detail), std::string::npos) << missing.error();

    Request post;
    post.method = "POST";
    post.url = "http://127.0.0.1:9/points";
    post.body = "{}";
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = send_with(missing, {}, post);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind, HttpFailure::Transport);
      EXPECT_EQ(r.error().message, post.url + ": the HTTP library could not be loaded: " + missing.error());
    }
  }
}

}  // namespace
}  // namespace halvoro::net
