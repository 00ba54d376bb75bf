// config.toml on disk: the companion file names, the load matrix with its last-good fallback, and
// the save matrix (owner-only files, the last good copy kept from broken files, no half-done save).

#include "src/config/storage.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/config/app_config.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"
#include "support/temp_dir.h"

namespace halvoro::config {
namespace {

namespace fs = std::filesystem;
using halvoro::testing::read_file;
using halvoro::testing::TempDir;

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so the
// result compares directly with 0600. If stat fails, the zeroed struct gives 0 beside the recorded
// failure.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Tells a file that was replaced from one rewritten in place, which keeps its inode number.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// Sorted because directory iteration has no fixed order. Hidden names are included, so comparing
// with an exact list also proves that no .config.toml.tmp was left behind.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The bytes a save is expected to put at the path; the tests compare files with this text.
std::string pretty(const AppConfig& c) { return write_app_config_toml(c, TomlLayout::pretty).value(); }

// Everything but the ticker text stays at its default, so the text tells which file a loaded
// configuration came from.
AppConfig with_ticker(std::string text) {
  AppConfig c;
  c.ticker_text = std::move(text);
  return c;
}

// The process's file-creation mask, cleared for a test so that only our own modes count.
class ScopedUmask {
 public:
  // umask sets the new mask and returns the old one, so a single call does both. The mask belongs
  // to the whole process: a thread creating files meanwhile would be affected too.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ConfigStorage, CompanionFileNames) {
  struct Case {
    fs::path path;
    fs::path last_good;
    fs::path temp;
  };
  // The last three paths have no usable file name: one is not valid UTF-8, one ends in a slash,
  // one is empty. The companions are then named after config.toml, in whatever directory the path
  // gives. The temporary file shares the directory of its target because a rename cannot cross
  // file systems.
  const Case cases[] = {
      {"/srv/board/config.toml", "/srv/board/config.toml.last-good", "/srv/board/.config.toml.tmp"},
      {"config.toml", "config.toml.last-good", ".config.toml.tmp"},
      {"/srv/board.toml", "/srv/board.toml.last-good", "/srv/.board.toml.tmp"},
      {"/srv/\xFF\xFE.toml", "/srv/config.toml.last-good", "/srv/.config.toml.tmp"},
      {"/srv/dir/", "/srv/dir/config.toml.last-good", "/srv/dir/.config.toml.tmp"},
      {"", "config.toml.last-good", ".config.toml.tmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last_good_config_path(c.path), c.last_good) << c.path;
    EXPECT_EQ(temp_config_path(c.path), c.temp) << c.path;
  }
}

TEST(ConfigStorage, FromValidatedToml) {
  // Empty text is a valid document that sets nothing. The refusal of blank files belongs to
  // loading from disk, tested further down.
  EXPECT_EQ(AppConfig::from_validated_toml("").value(), AppConfig::defaults());

  Result<AppConfig> bad_latitude = AppConfig::from_validated_toml("[location]\nlatitude = 95\n");
  ASSERT_FALSE(bad_latitude);
  // A heading comes first, then one line for each broken rule; here 95 breaks just the latitude's.
  EXPECT_EQ(bad_latitude.error().to_string(), "configuration validation failed:\nLatitude must be between -90 and 90.");

  // The reader's error comes back unchanged, as its text.
  const std::string broken = "fullscreen = 1\n";
  Result<AppConfig> syntax = AppConfig::from_validated_toml(broken);
  ASSERT_FALSE(syntax);
  // Compared with what the reader itself reports, so rewording a reader message does not break
  // this test.
  EXPECT_EQ(syntax.error().to_string(), parse_app_config(broken).error().text());

  // Normalisation runs before validation: an old placeholder user agent is replaced.
  Result<AppConfig> old = AppConfig::from_validated_toml(
      "[weather]\nuser_agent = \"" + std::string(OLD_WEATHER_USER_AGENT_PLACEHOLDER) + "\"\n");
  ASSERT_TRUE(old) << old.error().to_string();
  EXPECT_EQ(old->weather.user_agent, DEFAULT_WEATHER_USER_AGENT);
}

// Each block works in its own TempDir, so no companion file from one case can influence the next.
TEST(ConfigStorage, LoadMatrix) {
  const std::string good = pretty(with_ticker("from last-good"));

  {
    SCOPED_TRACE("missing file with a valid last-good: the defaults, nothing written");
    TempDir dir;
    dir.write("config.toml.last-good", good);
    // A missing config.toml counts as a first start: the last-good copy is ignored although it is
    // valid. The different ticker text in it would show if it were used.
    EXPECT_EQ(AppConfig::load_or_default(dir / "config.toml").value(), AppConfig::defaults());
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml.last-good"});
    EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
  }
  {
    SCOPED_TRACE("a valid file: returned, and its bytes become the owner-only last-good copy");
    TempDir dir;
    // The comment line and the short form would not survive a pass through the writer, so finding
    // them in the last-good copy shows that the file's bytes are copied, not the parsed
    // configuration.
    const std::string text = "# hand written\nticker_text = \"hello\"\n";
    const fs::path path = dir.write("config.toml", text);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(AppConfig::load_or_default(path).value(), with_ticker("hello"));
    EXPECT_EQ(read_file(dir / "config.toml.last-good"), text);
    // The source was set to 0644, so 0600 here shows that the copy does not take over the source's
    // mode.
    EXPECT_EQ(mode_of(dir / "config.toml.last-good"), 0600u);
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"config.toml", "config.toml.last-good"}));
  }
  {
    SCOPED_TRACE("normalisation changes the result, never the files");
    TempDir dir;
    const std::string text = "[weather]\nuser_agent = \"" + std::string(OLD_WEATHER_USER_AGENT_PLACEHOLDER) + "\"\n";
    const fs::path path = dir.write("config.toml", text);
    EXPECT_EQ(AppConfig::load_or_default(path)->weather.user_agent, DEFAULT_WEATHER_USER_AGENT);
    // The replaced user agent exists only in the returned value. Both files keep the placeholder,
    // so a later load meets it again.
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(read_file(dir / "config.toml.last-good"), text);
  }
  {
    SCOPED_TRACE("a syntax error without last-good: the syntax error");
    TempDir dir;
    const std::string broken = "fullscreen = \n";
    const fs::path path = dir.write("config.toml", broken);
    Result<AppConfig> r = AppConfig::load_or_default(path);
    ASSERT_FALSE(r);
    // With nothing to fall back on, the caller gets the reader's error with no added wording.
    EXPECT_EQ(r.error().to_string(), parse_app_config(broken).error().text());
    EXPECT_TRUE(r.error().to_string().starts_with("TOML parse error at line 1")) << r.error().to_string();
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml"});
  }
  {
    SCOPED_TRACE("a syntax error on the credential's line without last-good: the owner's text, masked in its log form");
    TempDir dir;
    // The word after the closed string is the error, which puts it on the line that holds the
    // token.
    const std::string broken = "[remote_management]\nboard_token = \"tok-SECRET-42\" trailing\n";
    const fs::path path = dir.write("config.toml", broken);
    Result<AppConfig> r = AppConfig::load_or_default(path);
    ASSERT_FALSE(r);
    // Two forms of one error: to_string is for the owner and matches the reader's full text,
    // log_text is for logs and must not contain the token.
    EXPECT_EQ(r.error().to_string(), parse_app_config(broken).error().text());
    EXPECT_EQ(r.error().log_text(), parse_app_config(broken).error().log_text());
    EXPECT_EQ(r.error().log_text().find("tok-SECRET-42"), std::string::npos) << r.error().log_text();
  }
  {
    SCOPED_TRACE("latitude 95 without last-good");
    TempDir dir;
    const fs::path path = dir.write("config.toml", "[location]\nlatitude = 95\n");
    Result<AppConfig> r = AppConfig::load_or_default(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "configuration validation failed:\nLatitude must be between -90 and 90.");
  }
  {
    SCOPED_TRACE("a broken last-good does not help: the file's own error");
    TempDir dir;
    // This copy parses but breaks a validation rule, so the fallback has to validate as well as
    // parse. The error returned is the one of config.toml, since that is the file the owner has to
    // mend.
    dir.write("config.toml.last-good", "[location]\nlatitude = 95\n");
    const fs::path path = dir.write("config.toml", "sample_mode = 1\n");
    Result<AppConfig> r = AppConfig::load_or_default(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), parse_app_config("sample_mode = 1\n").error().text());
  }
}

// A file that cannot be read is as unusable as one that does not parse: the last good copy when
// there is one (one ERROR event naming why), else the reason itself.
TEST(ConfigStorage, AnUnreadableFileFallsBackToLastGood) {
  const std::string good = pretty(with_ticker("from last-good"));
  // Twenty bytes over the cap: 19 up to and including the '#', then MAX_CONFIG_FILE_BYTES of 'x'
  // and a line end. The filler is a TOML comment, so the document is valid and its size is the
  // only reason to refuse it.
  const std::string over_cap = "ticker_text = \"x\"\n#" + std::string(MAX_CONFIG_FILE_BYTES, 'x') + "\n";
  // make puts the obstacle at config.toml; error is the exact reason expected both inside the log
  // message and as the returned error.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string error;
  };
  // Opening a FIFO for reading normally waits for a writer, so a loader that did so would hang in
  // that case instead of failing. The loop is a link that points to itself. The size in the first
  // message is that of the whole file, not of the part that was read.
  const Case cases[] = {
      {"over the cap", [&](const TempDir& d) { d.write("config.toml", over_cap); },
       "configuration file is too large: " + std::to_string(over_cap.size()) + " bytes, more than the limit of " +
           std::to_string(MAX_CONFIG_FILE_BYTES) + " bytes"},
      {"a directory", [](const TempDir& d) { fs::create_directory(d / "config.toml"); }, "Is a directory"},
      {"a FIFO", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "config.toml").c_str(), 0600), 0); },
       "configuration file is not a regular file"},
      {"a link loop", [](const TempDir& d) { fs::create_symlink(d / "config.toml", d / "config.toml"); },
       "Too many levels of symbolic links"},
      // Only a name that does not exist at all is a first start; a link whose file is gone is not.
      {"a link to a missing file", [](const TempDir& d) { fs::create_symlink(d / "gone.toml", d / "config.toml"); },
       "configuration file is a symbolic link to a missing file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TempDir dir;
      c.make(dir);
      dir.write("config.toml.last-good", good);
      // Created after the files are in place, so it holds just what the load logs.
      log::CaptureSink sink;
      EXPECT_EQ(AppConfig::load_or_default(dir / "config.toml").value(), with_ticker("from last-good"));
      ASSERT_EQ(sink.events().size(), 1u);
      EXPECT_EQ(sink.events()[0].level, log::Level::Error);
      // The reason stands in parentheses before the fallback is named, so searching for both
      // together ties the message to this case's cause.
      EXPECT_NE(sink.events()[0].message.find("(" + c.error + "); using last-known-good"), std::string::npos)
          << sink.events()[0].message;
      // Falling back reads the copy and leaves it as it was.
      EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
    }
    {
      // The same obstacle without a copy: the reason comes back alone, and no last-good file is
      // created from something unreadable.
      TempDir dir;
      c.make(dir);
      Result<AppConfig> r = AppConfig::load_or_default(dir / "config.toml");
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().to_string(), c.error);
      EXPECT_FALSE(fs::exists(dir / "config.toml.last-good"));
    }
  }
}

TEST(ConfigStorage, FallbackToLastGoodLogsOneErrorWithTheTokenMasked) {
  TempDir dir;
  // The token and the ticker both differ from the broken file and from the defaults, so equality
  // with this configuration can only come from the last-good copy.
  AppConfig last;
  last.remote_management.board_token = "tok-last-good";
  last.ticker_text = "from last-good";
  const std::string good = pretty(last);
  dir.write("config.toml.last-good", good);
  const std::string broken = "[remote_management]\nboard_token = \"tok-SECRET-42\" trailing\n";
  const fs::path path = dir.write("config.toml", broken);

  log::CaptureSink sink;
  Result<AppConfig> r = AppConfig::load_or_default(path);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, last);

  const TomlReadError error = parse_app_config(broken).error();
  // Keeps the test meaningful: if the plain text did not contain the token, its absence from the
  // log would prove nothing about masking.
  ASSERT_NE(error.text().find("tok-SECRET-42"), std::string::npos);  // the plain text would leak it
  const std::vector<log::Event> events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Error);
  EXPECT_EQ(events[0].target, "halvoro::config");
  // Compared whole, with both paths in it, so that whoever reads the log can find the broken file
  // and the copy in use.
  EXPECT_EQ(events[0].message, "configuration " + path.string() + " is invalid (" + error.log_text() +
                                   "); using last-known-good " + (dir / "config.toml.last-good").string());
  // Events can carry fields beside the message, and a token placed there would escape the search
  // below.
  EXPECT_TRUE(events[0].fields.empty());
  EXPECT_EQ(events[0].message.find("tok-SECRET-42"), std::string::npos) << events[0].message;

  // Neither file changes.
  EXPECT_EQ(read_file(path), broken);
  EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
}

TEST(ConfigStorage, SaveToANewPath) {
  ScopedUmask umask(0);
  TempDir dir;
  const fs::path path = dir / "config.toml";
  const AppConfig c = with_ticker("new");
  // The streamed part runs only if the assertion fails. On success there is one save, so the
  // listing below is not altered by a second save that would find a file to keep.
  ASSERT_TRUE(c.save(path)) << c.save(path).error().to_string();
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(read_file(path), pretty(c));
  // There was no earlier file, so no last-good copy is made, and the temporary file has become
  // config.toml.
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml"});
  EXPECT_EQ(AppConfig::from_validated_toml(read_file(path)).value(), c);
}

TEST(ConfigStorage, SaveOverAValidFileKeepsItAsLastGood) {
  ScopedUmask umask(0);
  TempDir dir;
  const std::string old = "ticker_text = \"old\"\n";
  const fs::path path = dir.write("config.toml", old);
  ::chmod(path.c_str(), 0644);
  const ino_t before = inode_of(path);

  const AppConfig c = with_ticker("new");
  ASSERT_TRUE(c.save(path));
  EXPECT_EQ(read_file(path), pretty(c));
  // The new content arrives under a new inode, by rename. The temporary file exists beside the old
  // one, so the two cannot share a number, and a process that has the old file open goes on
  // reading it whole.
  EXPECT_NE(inode_of(path), before);
  EXPECT_EQ(mode_of(path), 0600u);
  // The hand-written bytes, not the writer's form of them, and owner-only although the old file
  // was 0644.
  EXPECT_EQ(read_file(dir / "config.toml.last-good"), old);
  EXPECT_EQ(mode_of(dir / "config.toml.last-good"), 0600u);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"config.toml", "config.toml.last-good"}));
}

TEST(ConfigStorage, SaveOverAnInvalidFileLeavesLastGoodAloneAndKeepsTheFileAsRejected) {
  ScopedUmask umask(0);
  // Three ways to be broken: a syntax error, a value out of range, and a byte that is not UTF-8.
  // All three must count as invalid when the save decides what to do with the old file.
  for (const std::string broken : {"fullscreen = \n", "[location]\nlatitude = 95\n", "\xFF"}) {
    TempDir dir;
    const std::string good = "ticker_text = \"good\"\n";
    dir.write("config.toml.last-good", good);
    const fs::path path = dir.write("config.toml", broken);
    // Stays active for the rest of the iteration, so it also collects the events of the saves into
    // the bare directory; the count is taken before those run.
    log::CaptureSink sink;
    ASSERT_TRUE(with_ticker("new").save(path));
    // Copying the broken file here would destroy the one configuration known to load.
    EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
    EXPECT_EQ(read_file(path), pretty(with_ticker("new")));
    // The owner's broken hand edit is kept beside it, owner-only, and the log says where.
    EXPECT_EQ(read_file(dir / "config.toml.rejected"), broken);
    EXPECT_EQ(mode_of(dir / "config.toml.rejected"), 0600u);
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_NE(sink.events()[0].message.find((dir / "config.toml.rejected").string()), std::string::npos);

    // Without a last-good copy, none is made from the broken file; the next such save replaces
    // the rejected copy, and a save over a good file leaves it alone.
    TempDir bare;
    const fs::path bare_path = bare.write("config.toml", broken);
    ASSERT_TRUE(with_ticker("new").save(bare_path));
    // The broken file went to config.toml.rejected and no last-good copy appeared, since it never
    // was a good one.
    EXPECT_EQ(listing(bare.path()), (std::vector<std::string>{"config.toml", "config.toml.rejected"}));
    // Valid TOML with the wrong type, and different from the first text, so the rejected copy
    // shows which of the two broken files it holds.
    bare.write("config.toml", "sample_mode = 1\n");
    ASSERT_TRUE(with_ticker("newer").save(bare_path));
    EXPECT_EQ(read_file(bare / "config.toml.rejected"), "sample_mode = 1\n");
    // The file at the path is now the valid "newer" one, so there is nothing to reject and the
    // earlier rejected copy stays.
    ASSERT_TRUE(with_ticker("newest").save(bare_path));
    EXPECT_EQ(read_file(bare / "config.toml.rejected"), "sample_mode = 1\n");
  }
  EXPECT_EQ(rejected_config_path("/d/config.toml"), fs::path("/d/config.toml.rejected"));
}

TEST(ConfigStorage, NoStringOfABrokenFileReachesALogLine) {
  // The credential where a key match could not find it: inside the array form of the section,
  // inside a multi-line string (the error on its own line or on the next), under an escaped key,
  // pasted into another key whose message repeats it, and in a JSON document saved as TOML.
  const std::string token = "tok-SECRET-9f3a";
  const std::string fixtures[] = {
      "remote_management = [true, \"https://r.example\", \"n\", \"b\", \"" + token + "\", 0, 30, 1,,]\n",
      "[remote_management]\nboard_token = \"\"\"" + token + "\\q\"\"\"\n",
      "[remote_management]\nboard_token = \"\"\"first\n" + token + "\n\"\"\" junk\n",
      "[remote_management]\n\"board\\u005Ftoken\" = \"" + token + "\" x\n",
      "fullscreen = \"" + token + "\"\n",
      "timezone = \"" + token + "\"\n",
      "{\"remote_management\": {\"board_token\": \"" + token + "\"}}\n",
  };
  for (const std::string& text : fixtures) {
    SCOPED_TRACE(text);
    // Covers both loads below, so the search at the end sees whatever either of them logged.
    log::CaptureSink sink;
    {
      // Without a last-good copy the caller gets the owner's own text; its log form shows no string.
      TempDir dir;
      Result<AppConfig> r = AppConfig::load_or_default(dir.write("config.toml", text));
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().log_text().find(token), std::string::npos) << r.error().log_text();
      // Adding context builds a new error around the old one, and its log form has to stay masked
      // too.
      EXPECT_EQ(r.error().context("failed").log_text().find(token), std::string::npos);
    }
    {
      // With one, the fallback's ERROR event.
      TempDir dir;
      dir.write("config.toml.last-good", pretty(with_ticker("good")));
      ASSERT_TRUE(AppConfig::load_or_default(dir.write("config.toml", text)));
    }
    // Without this, a fallback that logged nothing would let the loop below pass without checking
    // a single message.
    ASSERT_FALSE(sink.events().empty());
    for (const log::Event& e : sink.events()) EXPECT_EQ(e.message.find(token), std::string::npos) << e.message;
  }
}

// Blank text parses to the defaults, so blank files need a check of their own; otherwise an
// emptied file would reset the board unnoticed and then replace the last-good copy.
TEST(ConfigStorage, AnEmptyFileIsNeverAGoodConfiguration) {
  for (const std::string blank : {"", " \n\t\r\n"}) {
    SCOPED_TRACE("'" + blank + "'");
    const std::string good = pretty(with_ticker("good"));
    {
      // Loading: not copied to last-good, which is used as for a broken file.
      TempDir dir;
      dir.write("config.toml.last-good", good);
      const fs::path path = dir.write("config.toml", blank);
      log::CaptureSink sink;
      EXPECT_EQ(AppConfig::load_or_default(path).value(), with_ticker("good"));
      EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
      // One event, as for a broken file, with the emptiness as its reason.
      ASSERT_EQ(sink.events().size(), 1u);
      EXPECT_NE(sink.events()[0].message.find("configuration file is empty"), std::string::npos);
      EXPECT_TRUE(is_blank_config_file(path));
    }
    {
      // Without last-good: an error, never the defaults in silence.
      TempDir dir;
      Result<AppConfig> r = AppConfig::load_or_default(dir.write("config.toml", blank));
      ASSERT_FALSE(r);
      // Unlike a missing file, which gives the defaults, a blank one without a copy is an error.
      EXPECT_EQ(r.error().to_string(), "configuration file is empty");
    }
    {
      // Saving over it: the last-good copy stays, nothing is kept as rejected.
      TempDir dir;
      dir.write("config.toml.last-good", good);
      const fs::path path = dir.write("config.toml", blank);
      ASSERT_TRUE(with_ticker("new").save(path));
      EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
      // A blank file holds nothing to keep, so it becomes neither the last-good copy nor a
      // rejected one.
      EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"config.toml", "config.toml.last-good"}));
    }
  }
  TempDir dir;
  EXPECT_FALSE(is_blank_config_file(dir.write("config.toml", "ticker_text = \"x\"\n")));
  // Missing is not blank; the two lead to different results in load_or_default.
  EXPECT_FALSE(is_blank_config_file(dir / "missing.toml"));
}



TEST(ConfigStorage, SaveRefusalsLeaveTheDirectoryAsItWas) {
  TempDir dir;
  const std::string old = "ticker_text = \"old\"\n";
  const fs::path path = dir.write("config.toml", old);

  // Two values out of range, to show that one refusal reports every broken rule, latitude first,
  // and does not stop at the first.
  AppConfig invalid;
  invalid.location.latitude = 95;
  invalid.location.longitude = 200;
  Result<void> r = invalid.save(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "configuration is invalid:\nLatitude must be between -90 and 90.\nLongitude must be between -180 and 180.");
  // The old file is valid, so a save that got further would have copied it to last-good. The lone
  // config.toml shows that validation comes before any file is touched.
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml"});
  EXPECT_EQ(read_file(path), old);

  // Passes no byte that TOML could hold: the format is UTF-8, and 0xFF does not occur in it. The
  // failure comes from producing the text, again before any file is made.
  AppConfig unwritable;
  unwritable.ticker_text = "\xFF";
  EXPECT_FALSE(unwritable.save(path));
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml"});
}

// The loader reads at most MAX_CONFIG_FILE_BYTES, so no save writes more: a file of exactly the cap
// is saved and loads back; one byte more is refused with its size and touches no file.
TEST(ConfigStorage, SaveRefusesWhatTheLoaderCouldNotReadBack) {
  // The size of the document around an empty ticker text. An 'a' needs no escape and adds one
  // byte, so MAX_CONFIG_FILE_BYTES - frame of them fill the document to the cap. This needs a cap
  // of at least frame bytes, as the unsigned subtraction would wrap.
  const std::size_t frame = pretty(with_ticker("")).size();
  const AppConfig at_cap = with_ticker(std::string(MAX_CONFIG_FILE_BYTES - frame, 'a'));
  // Checks the arithmetic before it is used: a writer that laid out long texts differently would
  // move the boundary, and the two saves below would no longer sit on either side of it.
  ASSERT_EQ(pretty(at_cap).size(), MAX_CONFIG_FILE_BYTES);
  {
    TempDir dir;
    const fs::path path = dir / "config.toml";
    ASSERT_TRUE(at_cap.save(path));
    EXPECT_EQ(AppConfig::load_or_default(path).value(), at_cap);
  }
  TempDir dir;
  const std::string old = "ticker_text = \"old\"\n";
  const fs::path path = dir.write("config.toml", old);
  const AppConfig over = with_ticker(std::string(MAX_CONFIG_FILE_BYTES - frame + 1, 'a'));
  Result<void> r = over.save(path);
  ASSERT_FALSE(r);
  // The size reported is that of the whole document, one byte over, and not the length of the
  // ticker text.
  EXPECT_EQ(r.error().to_string(), "configuration is too large to save: " + std::to_string(MAX_CONFIG_FILE_BYTES + 1) +
                                       " bytes, more than the limit of " + std::to_string(MAX_CONFIG_FILE_BYTES) +
                                       " bytes");
  // No last-good copy appears although the old file is valid, so the size is checked before the
  // old file is copied.
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml"});
  EXPECT_EQ(read_file(path), old);
}

TEST(ConfigStorage, SaveFailures) {
  {
    SCOPED_TRACE("a non-empty directory at the path: the rename fails, and takes its temporary file along");
    TempDir dir;
    // A file cannot be renamed over a directory, so the save gets as far as its last step and has
    // to remove its finished temporary file.
    dir.write("config.toml/keep", "x");
    Result<void> r = AppConfig::defaults().save(dir / "config.toml");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_EQ(read_file(dir / "config.toml/keep"), "x");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"config.toml"});
  }
  {
    SCOPED_TRACE("a symbolic link at the temporary name is never followed");
    TempDir dir;
    const fs::path target = dir.write("elsewhere", "untouched");
    // Writing through this link would put the configuration into a file outside the save's own
    // names.
    fs::create_symlink(target, dir / ".config.toml.tmp");
    Result<void> r = AppConfig::defaults().save(dir / "config.toml");
    // The save gives up and does not work around the link, and the missing config.toml shows that
    // nothing was renamed into place.
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(target), "untouched");
    EXPECT_FALSE(fs::exists(dir / "config.toml"));
  }
  {
    SCOPED_TRACE("a readable temporary file left behind is narrowed before it is written");
    ScopedUmask umask(0);
    TempDir dir;
    // Left over as if from an interrupted save, with old content and, after the chmod, readable
    // and writable by everyone.
    const fs::path stale = dir.write(".config.toml.tmp", "stale stale stale stale stale stale stale stale");
    ::chmod(stale.c_str(), 0666);
    ASSERT_TRUE(AppConfig::defaults().save(dir / "config.toml"));
    EXPECT_EQ(mode_of(dir / "config.toml"), 0600u);
    // An exact match, so no stale bytes may remain after the new text.
    EXPECT_EQ(read_file(dir / "config.toml"), pretty(AppConfig::defaults()));
    EXPECT_FALSE(fs::exists(stale));
  }
}

// A save that fails at any step of its write (a full disk, a failing drive, a folder that went
// read-only) returns the system's text and leaves the folder as it was: no temporary file, the
// configuration and its last good copy untouched.
TEST(ConfigStorage, AFailedWriteLeavesNoTemporaryFile) {
  // Pairs each step of a write with an error number to inject there, from opening the temporary
  // file to the final rename.
  const struct {
    file_io::WriteStep step;
    int error;
  } cases[] = {
      {file_io::WriteStep::open, EROFS},  {file_io::WriteStep::write, ENOSPC}, {file_io::WriteStep::flush, EIO},
      {file_io::WriteStep::close, EDQUOT}, {file_io::WriteStep::rename, EROFS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempDir dir;
    const std::string old = "ticker_text = \"old\"\n", good = "ticker_text = \"older\"\n";
    const fs::path path = dir.write("config.toml", old);
    dir.write("config.toml.last-good", good);
    Result<void> r;
    {
      // Ends with this block, so the injected error cannot reach the checks or the second save
      // below.
      file_io::ScopedWriteFailure failure(c.step, c.error);
      r = with_ticker("new").save(path);
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), std::strerror(c.error));
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"config.toml", "config.toml.last-good"}));
    EXPECT_EQ(read_file(path), old);
    // A save that goes through would have put the old file's bytes here, so the "older" text shows
    // that the failed one left the copy alone.
    EXPECT_EQ(read_file(dir / "config.toml.last-good"), good);
    // The next save goes through.
    ASSERT_TRUE(with_ticker("new").save(path));
    EXPECT_EQ(read_file(path), pretty(with_ticker("new")));
  }
}

// The same on a real full file system: a small tmpfs, filled up. Mounting needs the right to mount
// (CI's containers may lack it); the injected failures above cover the steps there.
TEST(ConfigStorage, SaveOnAFullDiskLeavesNoTemporaryFile) {
  // Declared before the unmount guard and so destroyed after it: the file system is detached
  // before its directory is removed.
  TempDir dir;
  const fs::path mount_point = dir / "full";
  fs::create_directory(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Reached only after a successful mount, since the skip above returns first. MNT_DETACH takes
  // the mount out of the tree even if something in it is still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};

  const fs::path path = mount_point / "config.toml";
  // Must come before the filling: it creates the file that the failed save has to leave intact.
  ASSERT_TRUE(with_ticker("old").save(path));
  const std::string saved = read_file(path);
  {
    // Fill what is left; the filler stays while the save runs.
    std::FILE* filler = std::fopen((mount_point / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'x');
    // The flush after every block hands it to the kernel at once, so a full file system ends the
    // loop here and not at the later fclose.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  // 16 KiB of ticker text cannot fit in what is left, so the system itself reports ENOSPC.
  Result<void> r = with_ticker(std::string(16 * 1024, 'n')).save(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), std::strerror(ENOSPC));
  // The exact list rules out a temporary file and also a partly written last-good copy.
  EXPECT_EQ(listing(mount_point), (std::vector<std::string>{"config.toml", "filler"}));
  EXPECT_EQ(read_file(path), saved);
}

}  // namespace
}  // namespace halvoro::config
