/*
 * Checks how resolve_inline_source turns a page address into a stream URL or an error text,
 * without touching the network. Addresses settled by their text alone come first, then StreamVu
 * links whose two lookups FakeLookups answers, then video-site pages handed to a stub yt-dlp. Most
 * tests walk a table, one call a row, and compare the stream or the error with the expected text.
 * The StreamVu tests also check which requests were made, so a right answer reached by a wrong
 * path still fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/config/constants.h"
#include "src/ui/live_stream/source.h"
#include "tests/ui/live_stream_fixtures.h"

namespace halvoro::ui {
namespace {

using config::WebEmbedKind;
using namespace std::chrono_literals;

// A resolver whose lookups answer from a table and record what was asked.
struct FakeLookups {
  std::vector<std::string> asked;
  // Names PLAYER_ID by default, so a test that sets only player_reply still gets as far as the
  // second lookup.
  std::string link_reply = R"({"playeruuid":")" + std::string(testing::PLAYER_ID) + R"("})";
  std::string player_reply;
  SourceResolver resolver() {
    SourceResolver r;
    r.streamvu_base = "https://svu.test";
    // The lambda keeps a pointer to this object, so a FakeLookups must outlive the resolver made
    // from it.
    r.get = [this](const std::string& url) -> std::expected<std::string, std::string> {
      // Recorded before the reply is chosen, so a lookup counts even when its reply later fails to
      // parse. Any address without "/links/" gets the player reply, so a wrong address shows up
      // only when a test inspects this list.
      asked.push_back(url);
      if (url.find("/links/") != std::string::npos) return link_reply;
      return player_reply;
    };
    return r;
  }
};

// The rows fix which rule wins. A path ending in .m3u8, in any case, is played as it stands even
// on a YouTube host with the StreamVu kind, and "kotelcam3hd" in the address also beats that kind.
// Spaces and line breaks around an address are trimmed before it is returned.
TEST(InlineSource, RuleOrderWithoutAnyIo) {
  const std::string kotel_playlist(KOTEL_PLAYLIST_URL);
  const std::string streamvu = "https://live.streamvu.example/player/?";
  const struct {
    std::string url;
    WebEmbedKind kind;
    std::string result;  // the stream, or the error
  } cases[] = {
      {"https://cdn.example/live/Index.M3U8?token=1", WebEmbedKind::iframe,
       "https://cdn.example/live/Index.M3U8?token=1"},
      {"https://www.youtube.com/live/Index.M3U8?x=1", WebEmbedKind::streamvu_direct_hls,
       "https://www.youtube.com/live/Index.M3U8?x=1"},
      {"  https://a.example/x.m3u8\n", WebEmbedKind::iframe, "https://a.example/x.m3u8"},
      {std::string(config::KOTEL_URL), WebEmbedKind::iframe, kotel_playlist},
      {"https://example.org/kotelcam3hd/page", WebEmbedKind::streamvu_direct_hls, kotel_playlist},
      {"https://example.org/page", WebEmbedKind::iframe,
       "Inline playback requires HLS (.m3u8), StreamVu link, or YouTube URL."},
      {"https://live.streamvu.example/player/", WebEmbedKind::streamvu_direct_hls, "invalid StreamVu player URL"},
      {streamvu + "7f0c2b9e3a414d6e9b570e770a7c0de1", WebEmbedKind::streamvu_direct_hls,
       "invalid StreamVu player URL"},  // no hyphen
      {streamvu + "7f0c-2b9e", WebEmbedKind::streamvu_direct_hls, "invalid StreamVu player URL"},  // short
      {streamvu + std::string(testing::LINK_ID) + "/../../x", WebEmbedKind::streamvu_direct_hls,
       "invalid StreamVu player URL"},  // not a plain id
      {streamvu + std::string(65, '-'), WebEmbedKind::streamvu_direct_hls, "invalid StreamVu player URL"},
      // Only web addresses ever reach ffmpeg, yt-dlp or a player.
      {"ftp://cdn.example/a.m3u8", WebEmbedKind::iframe,
       "unsupported URL (only http and https can play): ftp://cdn.example/a.m3u8"},
      {"-i /etc/passwd.m3u8", WebEmbedKind::iframe,
       "unsupported URL (only http and https can play): -i /etc/passwd.m3u8"},
      {"file:///tmp/a.m3u8", WebEmbedKind::iframe,
       "unsupported URL (only http and https can play): file:///tmp/a.m3u8"},
  };
  // If a row went to yt-dlp by mistake, the result would be the "yt-dlp not found" text, whatever
  // is installed on the machine.
  testing::StubPath empty_path;  // no program at all
  for (const auto& c : cases) {
    FakeLookups lookups;
    const auto r = resolve_inline_source(c.url, c.kind, lookups.resolver());
    EXPECT_EQ(r ? *r : r.error(), c.result) << c.url;
    // This holds for the malformed StreamVu ids as well: they are refused before a request is
    // built from them.
    EXPECT_TRUE(lookups.asked.empty()) << c.url;
  }
}

TEST(InlineSource, StreamVuLookupsAndTheirReplies) {
  const std::string url = "https://live.streamvu.example/player/?" + std::string(testing::LINK_ID) + "&autoplay=1";
  const struct {
    std::string what;
    std::string player_reply;
    std::string result;
  } cases[] = {
      {"a full stream URL", R"({"usetoken":"no","streamserver":"other","pathstream":"HTTPS://cdn.example/a.m3u8"})",
       "HTTPS://cdn.example/a.m3u8"},
      {"a path on the CDN domain",
       R"({"usetoken":"No","streamserver":"SVUCDNA","pathstream":"//live/a.m3u8","svucdnadomain":"cdn.svu.example"})",
       "https://cdn.svu.example/live/a.m3u8"},
      {"the array form", R"(["no","svucdna","live/b.m3u8","cdn.svu.example"])", "https://cdn.svu.example/live/b.m3u8"},
      {"tokenized", R"({"usetoken":"YES","streamserver":"svucdna","pathstream":"https://cdn.example/a.m3u8"})",
       "tokenized StreamVu HLS is not supported for native playback"},
      {"no domain", R"({"usetoken":"no","streamserver":"svucdna","pathstream":"live/a.m3u8","svucdnadomain":null})",
       "missing svucdnadomain"},
      {"another server", R"({"usetoken":"no","streamserver":"wowza","pathstream":"live/a.m3u8"})",
       "unsupported StreamVu streamserver 'wowza'"},
      {"a repeated key", R"({"usetoken":"no","usetoken":"yes","streamserver":"x","pathstream":"http://a/b"})",
       "player JSON parse failed: duplicate field `usetoken`"},
      {"a missing key", R"({"usetoken":"no","pathstream":"http://a/b"})",
       "player JSON parse failed: missing field `streamserver`"},
      {"a wrong type", R"({"usetoken":true,"streamserver":"x","pathstream":"http://a/b"})",
       "player JSON parse failed: invalid type: boolean `true`, expected a string"},
      {"a stream that is no web address", R"({"usetoken":"no","streamserver":"x","pathstream":"httpx:/etc/passwd"})",
       "unsupported stream URL (only http and https can play): httpx:/etc/passwd"},
  };
  for (const auto& c : cases) {
    FakeLookups lookups;
    lookups.player_reply = c.player_reply;
    const auto r = resolve_inline_source(url, WebEmbedKind::streamvu_direct_hls, lookups.resolver());
    EXPECT_EQ(r ? *r : r.error(), c.result) << c.what;
    // ASSERT rather than EXPECT, because the next two lines index the list and would read past its
    // end if a lookup were missing.
    ASSERT_EQ(lookups.asked.size(), 2u) << c.what;
    EXPECT_EQ(lookups.asked[0], "https://svu.test/links/" + std::string(testing::LINK_ID) + ".json");
    EXPECT_EQ(lookups.asked[1], "https://svu.test/players/" + std::string(testing::PLAYER_ID) + ".json");
  }
}

// The first id has hyphens and 42 characters, fewer than the 65 refused elsewhere, so its dots and
// slashes are what set it apart from a good one. Put into "/players/{id}.json" it would lead to
// another path on the server.
TEST(InlineSource, StreamVuLinkReplyIsCheckedBeforeItsIdGoesIntoAPath) {
  const std::string url = "https://live.streamvu.example/player/?" + std::string(testing::LINK_ID);
  const struct {
    std::string link_reply;
    std::string result;
  } cases[] = {
      {R"({"playeruuid":"../../admin/0a1b2c3d-4e5f-6071-8293-a4b5c6"})", "invalid StreamVu player URL"},
      {R"({"playeruuid":"x","playeruuid":"y"})", "link JSON parse failed: duplicate field `playeruuid`"},
      {R"({"other":1})", "link JSON parse failed: missing field `playeruuid`"},
      {R"(not json)", ""},  // the JSON reader's own text, checked by prefix below
  };
  for (const auto& c : cases) {
    FakeLookups lookups;
    lookups.link_reply = c.link_reply;
    const auto r = resolve_inline_source(url, WebEmbedKind::streamvu_direct_hls, lookups.resolver());
    ASSERT_FALSE(r);
    // An empty result marks the row whose full text is not fixed here, so only the part before the
    // JSON reader's words is compared.
    if (c.result.empty()) {
      EXPECT_TRUE(r.error().starts_with("link JSON parse failed: ")) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.result);
    }
    EXPECT_EQ(lookups.asked.size(), 1u);  // no player lookup
  }
}

TEST(InlineSource, VideoSitePagesThroughYtDlp) {
  const std::string page = "https://www.youtube.com/watch?v=abc";
  // yt-dlp is run twice, first with --version. Stubs that begin with this line pass that check, so
  // the rest of their body acts only on the run that asks for the stream.
  const std::string version = "if [ \"$1\" = --version ]; then exit 0; fi\n";
  const struct {
    std::string what;
    std::string stub;  // empty: no yt-dlp at all
    std::string result;
  } cases[] = {
      {"missing", "", "yt-dlp not found. Install with: sudo apt-get install -y yt-dlp"},
      {"failing its version check", "exit 1", "yt-dlp --version exited with status 1"},
      {"an error on stderr", version + "echo '  ERROR: Video unavailable  ' >&2; exit 1",
       "yt-dlp error: ERROR: Video unavailable"},
      {"a silent failure", version + "exit 3", "yt-dlp exited with status 3"},
      {"no URL", version + "echo 'nothing here'; exit 0", "yt-dlp returned no playable stream URL"},
      {"a warning then two URLs",
       version + "echo 'WARNING: something'; printf ' https://v.example/1.m3u8 \\r\\n'; echo 'http://v.example/2'",
       "https://v.example/1.m3u8"},
  };
  for (const auto& c : cases) {
    // A new directory for each row, so the stub of one row cannot answer for the next and the
    // "missing" row finds no program.
    testing::StubPath path;
    if (!c.stub.empty()) path.add("yt-dlp", c.stub);
    const auto r = resolve_inline_source(page, WebEmbedKind::iframe);
    // In the last row the warning line is skipped, the first URL loses its spaces and carriage
    // return, and the second URL is ignored. Text on stderr is trimmed too before it goes into the
    // error.
    EXPECT_EQ(r ? *r : r.error(), c.result) << c.what;
  }
}

TEST(InlineSource, YtDlpGetsThePageAsOneArgumentAfterTheOptionsAndIsTimeLimited) {
  testing::StubPath path;
  // The stub records on the version check as well, and each run replaces the file, so args_of()
  // shows the later run, the one that asks for the stream.
  path.add_recording("yt-dlp", "echo https://v.example/s.m3u8");
  // The "&" and "$(reboot)" would be split or expanded if the command went through a shell; the
  // comparison below needs them to arrive unchanged. The "--" before the page keeps it from being
  // read as an option.
  const std::string page = "https://youtu.be/abc?t=1&x=$(reboot)";
  ASSERT_TRUE(resolve_inline_source(page, WebEmbedKind::iframe));
  EXPECT_EQ(path.args_of("yt-dlp"), (std::vector<std::string>{"-g", "--no-playlist", "--no-warnings", "--", page}));

  // Long enough for the version check on any machine, far short of the hang.
  path.add("yt-dlp", "if [ \"$1\" = --version ]; then exit 0; fi\nexec /bin/sleep 300");
  SourceResolver quick;
  // The stub now passes the version check and hangs on the second run, so this limit ends the wait
  // for the stream address. Its exec puts sleep in place of the shell, leaving one process to end
  // instead of a shell with a child.
  quick.ytdlp_timeout = 5s;
  const auto r = resolve_inline_source(page, WebEmbedKind::iframe, quick);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "yt-dlp timed out after 5 s");

  // A version check that hangs is no missing program either.
  path.add("yt-dlp", "exec /bin/sleep 300");
  // Here --version itself hangs, so the limit has to cover that run too, and the error must differ
  // from the "not found" text. As 1500 ms is no whole number of seconds, the expected message
  // gives it in milliseconds.
  quick.ytdlp_timeout = 1500ms;
  const auto slow = resolve_inline_source(page, WebEmbedKind::iframe, quick);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "yt-dlp did not answer within 1500 ms");
}

}  // namespace
}  // namespace halvoro::ui
