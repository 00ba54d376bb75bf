// The font check run as the board runs it: this test program, started again with the hidden
// argument, checks real and damaged font files in a child; the verdicts are kept on disk.
#include "src/ui/kit/font_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "src/base/log.h"
#include "src/ui/kit/font_verdicts.h"
#include "support/temp_dir.h"
#include "ui/kit/damaged_fonts.h"

namespace {

// The program answers the font check as the board's `main` does, before the tests start: glibc
// hands constructors the program's arguments.
__attribute__((constructor)) void serve_font_checks(int argc, char** argv, char**) {
  if (auto code = halvoro::ui::kit::serve_font_probe(argc, argv)) std::_Exit(*code);
}

}  // namespace

namespace halvoro::ui::kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using halvoro::testing::REAL_FONT;

std::span<const unsigned char> as_bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The checked file's verdict, the way the board asks for it.
FontVerdict check(const fs::path& path, std::chrono::milliseconds limit = FONT_PROBE_TIME_LIMIT,
                  const FontProbeCommand& command = {}) {
  const std::string bytes = halvoro::testing::read_file(path);
  return probe_font_in_child(path, font_digest(as_bytes(bytes)), 1.0f, limit, command);
}

TEST(FontProbe, TellsDrawableFontsFromDamagedOnes) {
  halvoro::testing::TempDir dir;
  const std::string real = halvoro::testing::read_file(REAL_FONT);
  struct Case {
    const char* name;
    std::string bytes;
    bool drawable;
    std::string reason;  // the start of it
  };
  const std::vector<Case> cases = {
      {"real font", real, true, ""},
      {"inverted after the header", halvoro::testing::inverted_after_header(real), false, "not a usable font file (FreeType error"},
      {"second half erased", halvoro::testing::second_half_erased(real), false, "not a usable font file (FreeType error"},
      // The character map promises every letter; the outlines behind it are gone.
      {"outlines inverted", halvoro::testing::outlines_inverted(real), false, "not a usable font file (U+"},
      {"one shape for every character", halvoro::testing::one_shape_for_every_character(real, 36), false,
       "not a usable font file (its 89 letters and digits draw only 1 different shapes)"},
      {"no font at all", std::string(4096, 'x'), false, "not a usable font file (FreeType error"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir.write(std::string(c.name) + ".ttf", c.bytes);
    const FontVerdict v = check(path);
    EXPECT_EQ(v.drawable, c.drawable) << c.name << ": " << v.reason;
    EXPECT_TRUE(v.reason.starts_with(c.reason)) << c.name << ": " << v.reason;
    EXPECT_TRUE(v.lasting) << c.name << ": " << v.reason;
  }
}

TEST(FontProbe, AChildThatCrashesHangsOrAnswersOtherwiseIsNoProof) {
  halvoro::testing::TempDir dir;
  const fs::path font = dir.write("real.ttf", halvoro::testing::read_file(REAL_FONT));
  const auto sh = [](std::string script) { return FontProbeCommand{"/bin/sh", {"-c", std::move(script)}}; };
  struct Case {
    const char* name;
    FontProbeCommand command;
    std::string reason;
    bool lasting;
    // Only the hang is about the limit; every other child gets the board's own, so one that is
    // merely slow to start on a busy machine is not taken for one that hangs.
    std::chrono::milliseconds limit = FONT_PROBE_TIME_LIMIT;
  };
  const std::vector<Case> cases = {
      // Dying of the file is the file's doing; being killed from outside is not.
      {"crashes", sh("kill -SEGV $$"), "not a usable font file (the font check crashed on it: signal 11", true},
      {"is killed", sh("kill -KILL $$"), "the font check was killed: signal 9", false},
      {"hangs", sh("exec sleep 600"), "not a usable font file (the font check gave no answer within 1 s)", false, 1s},
      {"answers nonsense", sh("echo fine"), "the font check gave no verdict (exit 0)", false},
      {"cannot start", {"/nonexistent/font-check", {}}, "the font check could not be run: ", false},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const FontVerdict v = check(font, c.limit, c.command);
    EXPECT_FALSE(v.drawable) << c.name;
    EXPECT_TRUE(v.reason.starts_with(c.reason)) << c.name << ": " << v.reason;
    EXPECT_EQ(v.lasting, c.lasting) << c.name;
    // The hung child is killed at the limit, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 30s) << c.name;
  }
  // An answer about other bytes than the caller holds: the file changed while it was checked.
  const FontVerdict changed = probe_font_in_child(font, 42, 1.0f);
  EXPECT_FALSE(changed.drawable);
  EXPECT_EQ(changed.reason, "the file changed while it was checked");
  EXPECT_FALSE(changed.lasting);
}

TEST(FontProbe, TheChildRendersTheBoardsSizesAtTheScreensDensity) {
  // DejaVu's widest glyphs outgrow the atlas builder's glyph buffer when the largest rung is baked
  // at twice the density.
  halvoro::testing::TempDir dir;
  const fs::path font = dir.write("real.ttf", halvoro::testing::read_file(REAL_FONT));
  const std::string bytes = halvoro::testing::read_file(font);
  EXPECT_TRUE(probe_font_in_child(font, font_digest(as_bytes(bytes)), 1.0f).drawable);
  const FontVerdict dense = probe_font_in_child(font, font_digest(as_bytes(bytes)), 2.0f);
  EXPECT_FALSE(dense.drawable);
  EXPECT_NE(dense.reason.find("more than the atlas can take"), std::string::npos) << dense.reason;
}

// A program that fails every check it is asked for: a verdict found without it was kept.
const FontProbeCommand NO_CHECKS{"/nonexistent/font-check", {}};

TEST(FontVerdicts, AFileIsCheckedOnceAndAgainWhenItChanges) {
  halvoro::testing::TempDir dir;
  const fs::path store = dir / "docs" / FONT_VERDICTS_FILE;
  const fs::path good = dir.write("good.ttf", halvoro::testing::read_file(REAL_FONT));
  const fs::path bad = dir.write("bad.ttf", halvoro::testing::outlines_inverted(halvoro::testing::read_file(REAL_FONT)));
  const auto stamp = [](const fs::path& p) {
    const std::string bytes = halvoro::testing::read_file(p);
    return stamp_font(p, as_bytes(bytes), 1.0f);
  };
  {
    FontVerdicts verdicts({store});
    EXPECT_EQ(verdicts.known(stamp(good)), std::nullopt);
    EXPECT_TRUE(verdicts.check_now(stamp(good)).drawable);
    EXPECT_FALSE(verdicts.check_now(stamp(bad)).drawable);
  }
  ASSERT_TRUE(fs::exists(store));
  EXPECT_FALSE(fs::exists(store.string() + ".tmp"));

  // The next start knows both without a child.
  FontVerdicts next({store, NO_CHECKS});
  ASSERT_TRUE(next.known(stamp(good)));
  EXPECT_TRUE(next.known(stamp(good))->drawable);
  ASSERT_TRUE(next.known(stamp(bad)));
  EXPECT_FALSE(next.known(stamp(bad))->drawable);
  EXPECT_TRUE(next.known(stamp(bad))->reason.starts_with("not a usable font file")) << next.known(stamp(bad))->reason;
  // At another density, or once the file changed, nothing is known.
  const FontStamp dense = [&] {
    FontStamp s = stamp(good);
    s.pixels_per_point = 2.0f;
    return s;
  }();
  EXPECT_EQ(next.known(dense), std::nullopt);
  fs::last_write_time(good, fs::last_write_time(good) + 5s);
  EXPECT_EQ(next.known(stamp(good)), std::nullopt);

  // What the moment decided is not kept for the next start: the file is checked again then.
  EXPECT_FALSE(next.check_now(stamp(good)).lasting);
  FontVerdicts third({store, NO_CHECKS});
  EXPECT_EQ(third.known(stamp(good)), std::nullopt);
  EXPECT_TRUE(third.known(stamp(bad)));
}

TEST(FontVerdicts, AStoreThatCannotBeReadIsStartedAfresh) {
  halvoro::testing::TempDir dir;
  const fs::path good = dir.write("good.ttf", halvoro::testing::read_file(REAL_FONT));
  const std::string bytes = halvoro::testing::read_file(good);
  const FontStamp s = stamp_font(good, as_bytes(bytes), 1.0f);
  for (const std::string& text : {std::string("{\"fonts\": [{\"path\": 3}]}"), std::string("not json"),
                                  std::string("{\"fonts\": {}}")}) {
    const fs::path store = dir.write(FONT_VERDICTS_FILE, text);
    FontVerdicts verdicts({store});
    EXPECT_EQ(verdicts.known(s), std::nullopt) << text;
    EXPECT_TRUE(verdicts.check_now(s).drawable) << text;
    FontVerdicts next({store, NO_CHECKS});
    EXPECT_TRUE(next.known(s)) << text;
  }
  // A store that cannot be written is said once in the log; the verdict still holds in memory.
  const fs::path blocked = dir.write("plain-file", "x") / FONT_VERDICTS_FILE;
  log::CaptureSink sink;
  FontVerdicts verdicts({blocked});
  EXPECT_TRUE(verdicts.check_now(s).drawable);
  EXPECT_TRUE(verdicts.known(s));
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_TRUE(sink.events()[0].message.starts_with("failed saving the font check's verdicts to " + blocked.string()))
      << sink.events()[0].message;
}

TEST(FontVerdicts, ABackgroundCheckIsCollectedByALaterCall) {
  halvoro::testing::TempDir dir;
  const fs::path bad = dir.write("bad.ttf", halvoro::testing::outlines_inverted(halvoro::testing::read_file(REAL_FONT)));
  const std::string bytes = halvoro::testing::read_file(bad);
  const FontStamp s = stamp_font(bad, as_bytes(bytes), 1.0f);
  FontVerdicts verdicts({dir / FONT_VERDICTS_FILE});
  verdicts.check_later(s);
  verdicts.check_later(s);  // one child for one file
  EXPECT_TRUE(verdicts.checking());
  EXPECT_EQ(verdicts.known(s), std::nullopt);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool collected = false;
  while (!(collected = verdicts.collect()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(collected);
  EXPECT_FALSE(verdicts.checking());
  ASSERT_TRUE(verdicts.known(s));
  EXPECT_FALSE(verdicts.known(s)->drawable);
  EXPECT_FALSE(verdicts.collect());
}

}  // namespace
}  // namespace halvoro::ui::kit
