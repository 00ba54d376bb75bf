// The Experimental section: the stored preset follows the stream address on every frame, choosing
// a known stream brings its address and play mode, and the inline video limits clamp when drawn.
#include <gtest/gtest.h>

#include <functional>

#include "app/settings/page_fixture.h"
#include "src/config/constants.h"

namespace halvoro::app::settings {
namespace {

using config::WebEmbedKind;
using config::WebEmbedPreset;
using halvoro::testing::PageFixture;

// Starts from the default configuration and lets the caller change the experimental part only, so
// each test names just the values it depends on.
config::AppConfig stream(const std::function<void(config::ExperimentalConfig&)>& setup) {
  auto c = config::AppConfig::defaults();
  setup(c.experimental);
  return c;
}

// The address decides and the stored preset gives way: a stored kotel with an unknown address
// turns into custom, and a stored custom with a known address turns into that stream's preset.
TEST(LiveStreamSection, TheStoredPresetFollowsTheAddressWhenDrawn) {
  struct Case {
    WebEmbedPreset stored;
    std::string url;
    WebEmbedPreset shown;
    const char* face;
  };
  const Case cases[] = {
      {WebEmbedPreset::kotel, "https://stream.example.org/live", WebEmbedPreset::custom, "Preset: Custom URL"},
      {WebEmbedPreset::custom, std::string(config::LIVE_770_URL), WebEmbedPreset::live_770, "Preset: 770 LIVE"},
      {WebEmbedPreset::live_770, std::string(config::KOTEL_URL), WebEmbedPreset::kotel, "Preset: Kotel"},
  };
  for (const auto& c : cases) {
    PageFixture page(experimental_section, stream([&](auto& e) {
                       e.web_embed_preset = c.stored;
                       e.web_embed_url = c.url;
                     }));
    // The draft is corrected as the section draws, so a frame has to run before the preset is
    // read.
    page.h.frame();
    EXPECT_EQ(page.editor.draft.experimental.web_embed_preset, c.shown) << c.url;
    EXPECT_EQ(page.h.find("web_embed_preset")->label, c.face) << c.url;
  }
}

// Unlike typing an address, choosing a preset also sets the play mode: Kotel brings iframe and 770
// LIVE brings direct HLS. The starting mode is direct HLS, so the first choice has to change it
// visibly.
TEST(LiveStreamSection, ChoosingAKnownStreamBringsItsAddressAndMode) {
  PageFixture page(experimental_section, stream([](auto& e) {
                     e.web_embed_url = "https://stream.example.org/live";
                     e.web_embed_kind = WebEmbedKind::streamvu_direct_hls;
                   }));
  page.choose_option("web_embed_preset", 1);  // Kotel
  page.h.frame();
  EXPECT_EQ(page.editor.draft.experimental.web_embed_url, config::KOTEL_URL);
  EXPECT_EQ(page.editor.draft.experimental.web_embed_kind, WebEmbedKind::iframe);
  EXPECT_EQ(page.h.find("web_embed_kind")->label, "Mode: iframe");
  page.choose_option("web_embed_preset", 0);  // 770 LIVE
  page.h.frame();
  EXPECT_EQ(page.editor.draft.experimental.web_embed_url, config::LIVE_770_URL);
  EXPECT_EQ(page.h.find("web_embed_kind")->label, "Mode: Direct HLS (StreamVu/YouTube)");
  // Custom while the address is a known stream's: the known preset shows again next frame.
  page.choose_option("web_embed_preset", 2);
  // Choosing custom leaves the address alone, and the next draw derives the preset from that
  // address again, so the choice does not last until the address itself is changed.
  page.h.frame();
  EXPECT_EQ(page.editor.draft.experimental.web_embed_preset, WebEmbedPreset::live_770);
  EXPECT_EQ(page.editor.draft.experimental.web_embed_url, config::LIVE_770_URL);
}

// Only the preset follows typed text. The mode stays iframe here, although picking 770 LIVE from
// the list would have switched it to direct HLS.
TEST(LiveStreamSection, TypingTheStreamIdSwitchesThePresetAndKeepsTheMode) {
  PageFixture page(experimental_section, stream([](auto& e) {
                     e.web_embed_url = "";
                     e.web_embed_kind = WebEmbedKind::iframe;
                   }));
  page.h.click("web_embed_url");
  // The host differs from the known address and only the stream id matches, so recognition must
  // rest on the id within the text and not on equality of the whole address.
  page.h.type("https://mirror.example.org/" + std::string(config::LIVE_770_STREAM_ID));
  page.h.frame();
  EXPECT_EQ(page.editor.draft.experimental.web_embed_preset, WebEmbedPreset::live_770);
  EXPECT_EQ(page.editor.draft.experimental.web_embed_kind, WebEmbedKind::iframe);
  page.h.frame();
  EXPECT_EQ(page.h.find("web_embed_preset")->label, "Preset: 770 LIVE");
  EXPECT_EQ(page.h.find("web_embed_kind")->label, "Mode: iframe");
}

// The limits apply to what the fields show, not to what is stored. The two rounds together reach
// both ends of each range: fps 1 to 30, width 320 to 1920, JPEG quality 2 to 31, queue 1 to 8 and
// repaint 16 to 500 ms.
TEST(LiveStreamSection, InlineVideoLimitsShowInsideTheirRangesWithoutRewritingTheDraft) {
  PageFixture page(experimental_section, stream([](auto& e) {
                     e.native_inline_fps = 60;
                     e.native_inline_max_width = 3840;
                     e.native_inline_jpeg_quality = 1;
                     e.native_inline_queue = 0;
                     e.native_inline_repaint_ms = 5;
                   }));
  page.h.frame();
  // A reference, not a copy, so the checks after the second round read the values written to the
  // draft below.
  const auto& e = page.editor.draft.experimental;
  EXPECT_EQ(e.native_inline_fps, 60u);
  EXPECT_EQ(e.native_inline_repaint_ms, 5u);
  EXPECT_EQ(page.h.find("fps")->value, "30");
  EXPECT_EQ(page.h.find("max_width")->value, "1920");
  EXPECT_EQ(page.h.find("jpeg_quality")->value, "2");
  EXPECT_EQ(page.h.find("queue")->value, "1");
  EXPECT_EQ(page.h.find("repaint_ms")->value, "16");

  // These are written straight into the draft, past the fields, and each lies beyond the opposite
  // end from the first round: fps was 60 and showed 30, now it is 0 and shows 1.
  page.editor.draft.experimental.native_inline_fps = 0;
  page.editor.draft.experimental.native_inline_max_width = 10;
  page.editor.draft.experimental.native_inline_jpeg_quality = 200;
  page.editor.draft.experimental.native_inline_queue = 50;
  page.editor.draft.experimental.native_inline_repaint_ms = 9000;
  page.h.frame();
  // The stored 0 is still there after drawing, so code that reads the draft cannot count on the
  // range shown in the field.
  EXPECT_EQ(e.native_inline_fps, 0u);
  EXPECT_EQ(page.h.find("fps")->value, "1");
  EXPECT_EQ(page.h.find("max_width")->value, "320");
  EXPECT_EQ(page.h.find("jpeg_quality")->value, "31");
  EXPECT_EQ(page.h.find("queue")->value, "8");
  EXPECT_EQ(page.h.find("repaint_ms")->value, "500");
}

}  // namespace
}  // namespace halvoro::app::settings
