/*
 * Checks how daily content files are found, read and kept: the list of candidate paths, the choice
 * among them, the notice about the period the dataset covers, the caches that look at a file again
 * as time passes, and the reader with its size limit. The cache tests pass the current instant in
 * as an argument and set modification times by hand, so nothing waits for a real clock. Each
 * instant decides whether a look is due, and the modification time then decides whether the file
 * is read again. Log events are collected in a CaptureSink, because how often a failure is
 * reported is part of what is tested.
 */
#include "src/data/content_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/base/log.h"
#include "support/temp_dir.h"

namespace halvoro::data {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

// The date behind the file name 2026-06-15.toml used throughout; the two have to be changed
// together.
constexpr std::chrono::sys_days DAY{std::chrono::year{2026} / 6 / 15};

// The parts are simply added up, so a second of 60 is allowed and means the next minute. The
// failure test below counts on that.
ContentInstant at(int hour, int minute, int second, std::chrono::nanoseconds extra = 0ns) {
  return ContentInstant{DAY} + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second} +
         extra;
}

// Sets the access and the modification time to the same value. Without this, two quick writes
// could carry equal or different times depending on the file system, and the tests could not tell
// a reread from a cached record. A failed assertion here ends this function, not the test that
// called it.
void set_mtime(const fs::path& path, std::int64_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::vector<log::Event> warnings(const log::CaptureSink& sink) {
  std::vector<log::Event> out;
  // Relies on the levels being ordered by severity, so that anything graver than a warning is
  // collected too.
  for (const auto& e : sink.events())
    if (e.level >= log::Level::Warn) out.push_back(e);
  return out;
}

// The environment variables unset, whatever the machine has.
struct CleanEnv {
  ScopedEnv resource{"HALVORO_RESOURCE_DIR", nullptr};
  ScopedEnv config{"HALVORO_CONFIG_DIR", nullptr};
};

// Runs in another working directory, so that it differs from the executable's.
struct ScopedCwd {
  // Initialised before the constructor body runs, so it still holds the directory from before the
  // change.
  fs::path old = fs::current_path();
  explicit ScopedCwd(const fs::path& dir) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old); }
};

TEST(ContentPathCandidates, OrderAndDeduplication) {
  TempDir work;
  // Declared after the temporary directory and so destroyed before it: the process has left the
  // directory by the time it is removed.
  ScopedCwd in_work(work.path());
  // Read back from the system instead of taken from the TempDir, since the two spellings can
  // differ when the temporary path contains a symbolic link.
  const fs::path cwd = fs::current_path();
  const fs::path exe_dir = fs::path(HALVORO_BINARY_DIR) / "tests";
  {
    CleanEnv env;
    EXPECT_EQ(content_path_candidates(std::nullopt, "content/days"),
              (std::vector<fs::path>{"content/days", cwd / "content/days", exe_dir / "content/days"}));
    // An empty configuration directory adds nothing; the directory is trimmed.
    EXPECT_EQ(content_path_candidates(fs::path(), " \tcontent/days\n"),
              (std::vector<fs::path>{"content/days", cwd / "content/days", exe_dir / "content/days"}));
  }
  {
    // The expected list has /res without the spaces, so the variable's value is trimmed like the
    // directory.
    ScopedEnv resource("HALVORO_RESOURCE_DIR", "  /res  ");
    ScopedEnv config("HALVORO_CONFIG_DIR", "/cfg");  // same as the configuration directory: skipped
    EXPECT_EQ(content_path_candidates(fs::path("/cfg"), "days"),
              (std::vector<fs::path>{"days", "/cfg/days", "/res/days", cwd / "days", exe_dir / "days"}));
  }
  {
    // A blank variable adds no candidate, and neither does one whose bytes are not valid UTF-8, as
    // 0xFF cannot occur there.
    ScopedEnv resource("HALVORO_RESOURCE_DIR", " ");
    ScopedEnv config("HALVORO_CONFIG_DIR", "/c\xff");  // not Unicode
    // The working directory as configuration directory is listed once, in its earlier place.
    EXPECT_EQ(content_path_candidates(cwd, "days"), (std::vector<fs::path>{"days", cwd / "days", exe_dir / "days"}));
    // An absolute directory is the only candidate, existing or not.
    EXPECT_EQ(content_path_candidates(fs::path("/cfg"), " /nowhere/days "), (std::vector<fs::path>{"/nowhere/days"}));
    EXPECT_TRUE(content_path_candidates(fs::path("/cfg"), " \t ").empty());
  }
}

TEST(ResolveContentPath, FirstCandidateHoldingTheFileElseTheFirst) {
  CleanEnv env;
  TempDir dir;
  // The odd directory name makes it unlikely that the working directory or the one of the
  // executable holds a match. The file is found through the configuration directory, which comes
  // after the bare relative path.
  const fs::path file = dir.write("unlikely-content-dir/2026-06-15.toml", "");
  log::CaptureSink sink;

  EXPECT_EQ(resolve_content_path(dir.path(), "unlikely-content-dir", "2026-06-15.toml", "overrides"), file);
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_EQ(sink.events()[0].level, log::Level::Debug);
  EXPECT_EQ(sink.events()[0].message,
            "resolved overrides path " + file.string() + " from configured dir 'unlikely-content-dir'");

  sink.clear();
  // No candidate holds this file, so the first one is returned: the trimmed relative path, without
  // the configuration directory in front.
  EXPECT_EQ(resolve_content_path(dir.path(), " unlikely-content-dir ", "2026-06-16.toml", "day_raw"),
            fs::path("unlikely-content-dir/2026-06-16.toml"));
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_EQ(sink.events()[0].level, log::Level::Debug);
  EXPECT_EQ(sink.events()[0].message,
            "using fallback day_raw path unlikely-content-dir/2026-06-16.toml (file not found in resolved candidates)");

  sink.clear();
  EXPECT_EQ(resolve_content_path(dir.path(), "  ", "2026-06-15.toml", "overrides"), std::nullopt);
  EXPECT_TRUE(sink.events().empty());
}

TEST(CoverageWarning, ManifestBoundaries) {
  using std::chrono::year;
  // From 2028-11-13 to 2029-02-11 are 17 + 31 + 31 + 11 = 90 days, the first count that gives a
  // notice; a day earlier it is 91 and nothing is said. The end date itself is still covered, with
  // 0 days left.
  const std::pair<std::chrono::sys_days, std::optional<std::string>> cases[] = {
      {year{2026} / 2 / 11, "Offline daily content starts on 2026-02-12"},
      {year{2020} / 1 / 1, "Offline daily content starts on 2026-02-12"},
      {year{2026} / 2 / 12, std::nullopt},
      {year{2028} / 11 / 12, std::nullopt},
      {year{2028} / 11 / 13, "Offline daily content expires in 90 days (2029-02-11)"},
      {year{2029} / 2 / 10, "Offline daily content expires in 1 days (2029-02-11)"},
      {year{2029} / 2 / 11, "Offline daily content expires in 0 days (2029-02-11)"},
      {year{2029} / 2 / 12, "Offline daily content expired on 2029-02-11"},
  };
  for (const auto& [day, notice] : cases) EXPECT_EQ(dataset_coverage_warning(day), notice) << iso_date_text(day);

  const std::chrono::sys_days day = year{2030} / 1 / 1;
  // A loosely written manifest still works: indented key, missing spaces, month and day without
  // leading zeros, doubled quotes.
  EXPECT_EQ(coverage_warning("x\n start_date =2026-2-1\nend_date = \"\"2029-02-11\"", day),
            "Offline daily content expired on 2029-02-11");
  EXPECT_EQ(coverage_warning("start_date = \"2026-02-12\"\n", day), std::nullopt);
  // February 30 is no date, so the end counts as unknown and no notice is given, although the day
  // asked for is well past it.
  EXPECT_EQ(coverage_warning("start_date = \"2026-02-12\"\nend_date = \"2029-02-30\"", day), std::nullopt);
}

// A day-override directory in a temporary folder, with the cache and the settings of one provider.
struct OverridesFixture {
  // Must stay the first member: the settings and the file path are built from it, and members are
  // initialised in the order of their declaration.
  TempDir dir;
  // An absolute directory, so it is the sole candidate and neither the environment nor the working
  // directory can affect these tests.
  config::OverridesConfig settings{true, (dir.path() / "days").string()};
  DatasetCache<config::DayOverrides> cache;
  fs::path file = dir.path() / "days" / "2026-06-15.toml";

  void write(std::string_view text, std::int64_t mtime) {
    dir.write("days/2026-06-15.toml", text);
    set_mtime(file, mtime);
  }
  // Performs one lookup and tells three outcomes apart: nullopt when there is no record,
  // "<absent>" when the record lacks the key, and otherwise the text, which may be empty.
  std::optional<std::string> ticker(ContentInstant now, std::chrono::sys_days day = DAY) {
    load_day_overrides(cache, settings, std::nullopt, day, now);
    if (!cache.record) return std::nullopt;
    return cache.record->ticker_text.value_or("<absent>");
  }
};

TEST(DayOverridesCache, LooksEveryFiveSecondsAndRereadsOnNewModificationTime) {
  OverridesFixture f;
  log::CaptureSink sink;
  f.write("ticker_text = \"first\"", 1'000'000);
  EXPECT_EQ(f.ticker(at(10, 0, 0)), "first");

  // New content under the old modification time is not read again.
  f.write("ticker_text = \"second\"", 1'000'000);
  EXPECT_EQ(f.ticker(at(10, 0, 5)), "first");

  // A new modification time (one nanosecond later) is seen at the next look, not before.
  f.write("ticker_text = \"second\"", 1'000'000);
  set_mtime(f.file, 1'000'000, 1);
  // The last look was at 10:00:05, so one nanosecond is still missing from the five seconds. At
  // 10:00:10 they are complete and the file is read.
  EXPECT_EQ(f.ticker(at(10, 0, 9, 999'999'999ns)), "first");
  EXPECT_EQ(f.ticker(at(10, 0, 10)), "second");

  // A moment before the last look (the test time moved back) looks at once.
  f.write("ticker_text = \"third\"", 2'000'000);
  EXPECT_EQ(f.ticker(at(9, 0, 0)), "third");
  EXPECT_EQ(f.cache.last_check, at(9, 0, 0));

  // Another date looks for its own file at once.
  EXPECT_EQ(f.ticker(at(9, 0, 1), DAY + std::chrono::days{1}), std::nullopt);
  EXPECT_EQ(f.cache.date, DAY + std::chrono::days{1});
  // Only one second has passed since the look for the other date, yet the file is found again,
  // since a change of date in either direction does not wait.
  EXPECT_EQ(f.ticker(at(9, 0, 2)), "third");

  // Deleted: gone at the next look, silently.
  fs::remove(f.file);
  // Exactly five seconds after the look at 9:00:02, so the next one is due.
  EXPECT_EQ(f.ticker(at(9, 0, 7)), std::nullopt);
  EXPECT_TRUE(warnings(sink).empty());
}

TEST(DayOverridesCache, MalformedFileReportedOnceAndFixPickedUp) {
  OverridesFixture f;
  log::CaptureSink sink;
  // A key without a value is invalid TOML. The looks that follow find the same modification time
  // and add no second warning.
  f.write("ticker_text = ", 1'000'000);
  EXPECT_EQ(f.ticker(at(10, 0, 0)), std::nullopt);
  EXPECT_EQ(f.ticker(at(10, 0, 5)), std::nullopt);
  EXPECT_EQ(f.ticker(at(10, 0, 10)), std::nullopt);
  auto events = warnings(sink);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, log::target::DATA);
  EXPECT_TRUE(events[0].message.starts_with("failed parsing daily override " + f.file.string() + ": "))
      << events[0].message;

  f.write("ticker_text = \"\"", 1'000'001);
  EXPECT_EQ(f.ticker(at(10, 0, 14)), std::nullopt);
  // The look at 10:00:10 was the last one, so 10:00:14 is too early and 10:00:15 is due. The empty
  // text comes back as a value of its own, not as an absent key.
  EXPECT_EQ(f.ticker(at(10, 0, 15)), "");
  EXPECT_EQ(warnings(sink).size(), 1u);
}

TEST(DayOverridesCache, FailuresOtherThanAMissingFile) {
  log::CaptureSink sink;
  {
    // The directory is a regular file: the metadata request fails at every look, a minute of
    // looks every five seconds, and is reported once; its end is reported once too.
    OverridesFixture f;
    f.dir.write("plain-file", "");
    // Looking for a path below a regular file fails with "not a directory" and not with "no such
    // file", so it is not passed over silently like a missing file.
    f.settings.dir = (f.dir.path() / "plain-file").string();
    for (int second = 0; second <= 60; ++second) EXPECT_EQ(f.ticker(at(10, 0, second)), std::nullopt);
    auto events = warnings(sink);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].message.starts_with("failed stat daily override " + f.dir.path().string() +
                                              "/plain-file/2026-06-15.toml: "))
        << events[0].message;
    // Looks happen at seconds 0, 5, 10 and so on up to 60, which makes 13 failures: one reported
    // and 12 counted as repeats.
    EXPECT_EQ(f.cache.failure.repeats(), 12u);
    fs::remove(f.dir.path() / "plain-file");
    f.dir.write("plain-file/2026-06-15.toml", "ticker_text = \"back\"");
    // The next look after 10:01:00 is due at 10:01:05. It succeeds and closes the series of
    // failures with an informational message that carries the count.
    EXPECT_EQ(f.ticker(at(10, 1, 5)), "back");
    EXPECT_EQ(warnings(sink).size(), 1u);
    const auto& last = sink.events().back();
    EXPECT_EQ(last.level, log::Level::Info);
    EXPECT_EQ(last.message, "looking up daily override files works again");
    EXPECT_EQ(last.fields, (std::vector<log::Field>{{"repeats", "12"}}));
  }
  sink.clear();
  for (const char* kind : {"directory", "fifo", "device"}) {
    // Anything but a regular file in the file's place is skipped with one warning, never read: a
    // FIFO would block the board, a device never ends.
    SCOPED_TRACE(kind);
    sink.clear();
    OverridesFixture f;
    // Nothing has been written through the fixture yet, so the directory for the file does not
    // exist.
    fs::create_directories(f.file.parent_path());
    if (std::string(kind) == "directory") fs::create_directories(f.file);
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(f.file.c_str(), 0600), 0);
    }
    // The link is followed, so the kind of its target decides.
    if (std::string(kind) == "device") fs::create_symlink("/dev/zero", f.file);
    EXPECT_EQ(f.ticker(at(10, 0, 0)), std::nullopt);
    EXPECT_EQ(f.ticker(at(10, 0, 5)), std::nullopt);
    auto events = warnings(sink);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "skipping daily override " + f.file.string() + ": not a regular file");
  }
  sink.clear();
  {
    // Too large to read: skipped with one warning until it changes.
    OverridesFixture f;
    // One byte over the limit. The content is one long TOML comment, so its size is the only
    // reason to refuse it.
    f.write(std::string(MAX_CONTENT_TOML_BYTES + 1, '#'), 1'000'000);
    EXPECT_EQ(f.ticker(at(10, 0, 0)), std::nullopt);
    EXPECT_EQ(f.ticker(at(10, 0, 5)), std::nullopt);
    auto events = warnings(sink);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].message.starts_with("skipping oversized daily override " + f.file.string() + ": "))
        << events[0].message;
    f.write("ticker_text = \"small\"", 1'000'001);
    EXPECT_EQ(f.ticker(at(10, 0, 10)), "small");
  }
  sink.clear();
  {
    // Switched off: no record and no look, whatever the file says.
    OverridesFixture f;
    f.write("ticker_text = \"x\"", 1'000'000);
    f.settings.enabled = false;
    EXPECT_EQ(f.ticker(at(10, 0, 0)), std::nullopt);
    EXPECT_EQ(f.cache.date, DAY);
    // The date is recorded but no look is, so the five seconds have not started to run.
    EXPECT_EQ(f.cache.last_check, std::nullopt);
    // A blank directory: no path, no record.
    f.settings = {true, "  "};
    EXPECT_EQ(f.ticker(at(10, 0, 0)), std::nullopt);
    EXPECT_TRUE(sink.events().empty());
  }
}

TEST(HayomYomDatasetCache, ReadsTheDatasetAndNamesItInWarnings) {
  CleanEnv env;
  TempDir dir;
  config::DatasetsConfig settings;
  // A relative directory this time, resolved through the configuration directory passed to each
  // load.
  settings.hayom_yom_dir = "hy";
  DatasetCache<config::HayomYomDataset> cache;
  log::CaptureSink sink;

  // The unknown key does not make the file fail, and the absent English text stays unset.
  const fs::path file = dir.write("hy/2026-06-15.toml", "hayom_yom_he = \"טקסט\"\nother = 1\n");
  set_mtime(file, 1'000'000);
  load_hayom_yom_dataset(cache, settings, dir.path(), DAY, at(10, 0, 0));
  ASSERT_TRUE(cache.record);
  EXPECT_EQ(cache.record->hayom_yom_he, "טקסט");
  EXPECT_EQ(cache.record->hayom_yom_en, std::nullopt);

  // A number where a text is expected fails the whole file. The record from the previous read is
  // dropped, not shown further.
  dir.write("hy/2026-06-15.toml", "hayom_yom_en = 5\n");
  set_mtime(file, 1'000'001);
  load_hayom_yom_dataset(cache, settings, dir.path(), DAY, at(10, 0, 5));
  EXPECT_FALSE(cache.record);
  auto events = warnings(sink);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].message.starts_with("failed parsing hayom yom dataset " + file.string() + ": "))
      << events[0].message;
}

TEST(ReadContentFile, MissingFailedAndCapped) {
  TempDir dir;
  // A file of exactly the limit is accepted; the four bytes below exceed it by one, and the error
  // reports the actual size.
  EXPECT_EQ(read_content_file(dir.write("a", "abc"), 3), "abc");
  EXPECT_EQ(read_content_file(dir.write("b", ""), 3), "");
  auto large = read_content_file(dir.write("c", "abcd"), 3);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().kind, ContentReadError::Kind::too_large);
  EXPECT_EQ(large.error().size, 4u);
  EXPECT_EQ(read_content_file(dir / "none", 3).error().kind, ContentReadError::Kind::missing);
  EXPECT_EQ(read_content_file(dir.path(), 3).error().kind, ContentReadError::Kind::not_regular);
  // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
  // did so would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_content_file(dir / "fifo", 3).error().kind, ContentReadError::Kind::not_regular);
}

}  // namespace
}  // namespace halvoro::data
