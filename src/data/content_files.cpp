/*
 * Finds the content file of a civil date among several candidate directories, reads and parses it,
 * and keeps the outcome in a cache the caller owns. A look runs from load_dataset through
 * ContentLocator::locate to the file's metadata; read_dataset runs when the date or modification
 * time differs from the cached one, and apply_read stores its result. A large day-override file
 * can instead be handed back as a DeferredRead, which a worker passes to read_day_overrides and
 * the owner of the cache then gives to apply_day_overrides_read. The locator keeps its directory
 * handles between looks, so it should live as long as the configuration. The coverage notice is
 * separate and compares today with two dates taken from a manifest text.
 */
#include "src/data/content_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>

#include <date/date.h>
#include <fmt/format.h>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/unicode.h"

namespace halvoro::data {
namespace fs = std::filesystem;
namespace {

// Unset, blank and non-UTF-8 values all count as absent, so the candidate built on the variable is
// simply left out.
std::optional<fs::path> env_dir(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !unicode::is_valid_utf8(value)) return std::nullopt;
  std::string_view trimmed = unicode::trim(value);
  if (trimmed.empty()) return std::nullopt;
  return fs::path(std::string(trimmed));
}

// The link names the running binary itself, whatever the working directory or the way it was
// started. If it cannot be read, this candidate is left out.
std::optional<fs::path> executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

// "2026-02-12"; also a month or day of one digit, as the manifest is hand-written.
std::optional<std::chrono::sys_days> parse_iso_date(std::string_view s) {
  // Reads digits from `pos` on and leaves `pos` at the first character not taken. The digit cap
  // keeps `value` far from overflow and makes a longer number fail at the next check: in
  // "20260-1-1" the year stops at 2026 and the '-' test meets '0'.
  auto number = [&](size_t& pos, size_t min_digits, size_t max_digits) -> std::optional<int> {
    size_t start = pos;
    int value = 0;
    while (pos < s.size() && pos - start < max_digits && s[pos] >= '0' && s[pos] <= '9') value = value * 10 + (s[pos++] - '0');
    if (pos - start < min_digits) return std::nullopt;
    return value;
  };
  size_t pos = 0;
  auto y = number(pos, 4, 4);
  if (!y || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  auto m = number(pos, 1, 2);
  if (!m || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  auto d = number(pos, 1, 2);
  // The text must end with the day, so "2026-02-12 x" is refused.
  if (!d || pos != s.size()) return std::nullopt;
  date::year_month_day ymd{date::year{*y}, date::month{static_cast<unsigned>(*m)}, date::day{static_cast<unsigned>(*d)}};
  // The digits alone allow month 13 or February 30; ok() turns these down before the conversion to
  // days.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{date::sys_days{ymd}};
}

// A line scan, not a TOML parse: the first line whose trimmed left side equals `key` decides, even
// when its value is no date. `start_date = "2026-02-12"` is split at the '=', trimmed and stripped
// of quotes before parsing.
std::optional<std::chrono::sys_days> manifest_date(std::string_view manifest, std::string_view key) {
  for (std::string_view line : unicode::lines(manifest)) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || unicode::trim(line.substr(0, eq)) != key) continue;
    std::string_view value = unicode::trim(line.substr(eq + 1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return parse_iso_date(value);
  }
  return std::nullopt;
}

std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// What distinguishes the two datasets in their load.
struct Dataset {
  // Used by the locator both in its debug lines and as part of the key under which it remembers a
  // directory.
  std::string_view label;
  std::string_view noun;  // in the warnings: "daily override", "hayom yom dataset"
};

// Touches neither cache nor log: the warning travels in the result, so the work can be done on a
// worker. An empty record with an empty warning means the file was gone.
template <typename Record, typename Parse>
DatasetRead<Record> read_dataset(const fs::path& path, std::string_view noun, Parse parse) {
  DatasetRead<Record> out;
  auto warning = [&](std::string_view what, std::string_view detail) {
    out.warning = fmt::format("{} {} {}: {}", what, noun, display_path(path), detail);
  };
  auto bytes = read_content_file(path, MAX_CONTENT_TOML_BYTES);
  if (!bytes) {
    switch (bytes.error().kind) {
      // The look found the file but it vanished before the read. Nothing is reported, and dropping
      // the modification time makes the next look try again.
      case ContentReadError::Kind::missing:
        out.keep_mtime = false;
        break;
      case ContentReadError::Kind::failed:
        warning("failed reading", bytes.error().error.message());
        out.keep_mtime = false;
        break;
      case ContentReadError::Kind::too_large:
        // Kept like a malformed file: reported once, until the file changes.
        warning("skipping oversized",
                fmt::format("{} bytes is more than the limit of {} bytes", bytes.error().size, MAX_CONTENT_TOML_BYTES));
        break;
      case ContentReadError::Kind::not_regular:
        warning("skipping", "not a regular file");  // once, like an oversized one
        break;
    }
    return out;
  }
  auto parsed = parse(*bytes);
  if (!parsed) {
    // The modification time stays, so the same broken file is neither parsed nor reported again.
    warning("failed parsing", unicode::trim_end(parsed.error().log_text()));
    return out;
  }
  out.record = std::move(*parsed);
  return out;
}

// The end of a run of failed looks at a dataset.
std::string recovered_text(std::string_view noun) { return fmt::format("looking up {} files works again", noun); }

// Replaces the record even when the read gave none, so a file that became unreadable or malformed
// does not leave its old content on show. Without a kept modification time the comparison in
// load_dataset cannot match, which forces another read at the next due look.
template <typename Record>
void apply_read(DatasetCache<Record>& cache, std::optional<ContentInstant> mtime, DatasetRead<Record> read,
                std::string_view noun) {
  if (!read.warning.empty()) {
    cache.failure.failed(read.warning);
  } else {
    cache.failure.succeeded(recovered_text(noun));
  }
  cache.mtime = read.keep_mtime ? mtime : std::nullopt;
  cache.record = std::move(read.record);
}

// The checks go from cheap to costly: disabled, looked at recently, not found, unchanged, left to
// a worker, and last the read itself. Whichever branch ends a due look, the cache holds no other
// date's record afterwards.
template <typename Record, typename Parse>
void load_dataset(DatasetCache<Record>& cache, const Dataset& dataset, bool enabled, std::string_view dir,
                  ContentLocator& locator, std::chrono::sys_days today, ContentInstant now, Parse parse,
                  std::optional<DeferredRead>* defer) {
  // Setting the date even without a record lets the look interval apply to an absent file too;
  // otherwise each call would go to the file system. Clearing the modification time makes a file
  // that appears later count as changed.
  auto no_record = [&] {
    cache.date = today;
    cache.record.reset();
    cache.mtime.reset();
  };
  if (!enabled) return no_record();
  // A last look later than now (the test time moved back) counts as due, so looking never stops.
  if (cache.date == today && cache.last_check && *cache.last_check <= now &&
      std::chrono::floor<std::chrono::seconds>(now - *cache.last_check) < CONTENT_LOOK_INTERVAL)
    return;
  // Set before the outcome is known, so a failing look also waits out the interval. A look 4.9
  // seconds after the last is floored to 4 and skipped; at 5.0 it is due. A new date does not
  // wait.
  cache.last_check = now;

  auto located = locator.locate(dir, content_file_name(today, ".toml"), dataset.label);
  if (!located) return no_record();
  const fs::path* path = located->path;
  const struct stat& st = located->status;
  if (located->error != 0) {
    const int error = located->error;
    // Having no file for a date is an ordinary state and ends a run of failures; other errors,
    // such as a denied permission, are reported.
    if (error != ENOENT) {
      cache.failure.failed(fmt::format("failed stat {} {}: {}", dataset.noun, display_path(*path), os_error_text(error)));
    } else {
      cache.failure.succeeded(recovered_text(dataset.noun));
    }
    return no_record();
  }
  std::optional<ContentInstant> mtime =
      ContentInstant{std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec}};
  // Both must match: files of two dates copied together can carry the same modification time.
  if (cache.date == today && cache.mtime == mtime) return;

  // With `defer`, a file of 300 KiB goes to the worker, while one of exactly 256 KiB is read here.
  // Oversized and non-regular files also stay here, because read_dataset turns them into a
  // warning.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (defer && S_ISREG(st.st_mode) && size > MAX_INLINE_CONTENT_BYTES && size <= MAX_CONTENT_TOML_BYTES) {
    // Left to a worker. Another date's record goes at once; the same date's stays until the new one
    // arrives, and the modification time is left alone so that each look asks for the read again.
    if (cache.date != today) no_record();
    *defer = DeferredRead{*path, today, mtime};
    return;
  }
  cache.date = today;
  apply_read(cache, mtime, read_dataset<Record>(*path, dataset.noun, parse), dataset.noun);
}

}  // namespace

std::string iso_date_text(std::chrono::sys_days date) {
  date::year_month_day ymd{date::sys_days{date}};
  const int year = static_cast<int>(ymd.year());
  // The digit writer below has room for four year digits. Year 12026 would give 120 for the first
  // pair, and '0' + 12 is no digit.
  if (year < 0 || year > 9999) {
    return fmt::format("{:04}-{:02}-{:02}", year, static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  }
  // Written by hand: this runs at every look at the content files.
  char text[10];
  auto two = [&](int at, unsigned v) {
    text[at] = static_cast<char>('0' + v / 10);
    text[at + 1] = static_cast<char>('0' + v % 10);
  };
  // For 2026 the two pairs are 20 and 26.
  two(0, static_cast<unsigned>(year / 100));
  two(2, static_cast<unsigned>(year % 100));
  text[4] = '-';
  two(5, static_cast<unsigned>(ymd.month()));
  text[7] = '-';
  two(8, static_cast<unsigned>(ymd.day()));
  // The buffer has no terminating zero, so the length is passed.
  return std::string(text, sizeof text);
}

std::string content_file_name(std::chrono::sys_days date, std::string_view extension) {
  return iso_date_text(date) + std::string(extension);
}

// For the log only: a path may hold bytes that are not UTF-8, so the text need not name the same
// file.
std::string display_path(const fs::path& path) { return unicode::from_utf8_lossy(path.native()); }

// The order is the precedence, as locate takes the first directory that holds the file.
std::vector<fs::path> content_path_candidates(const std::optional<fs::path>& config_dir, std::string_view dir) {
  std::string_view trimmed = unicode::trim(dir);
  std::vector<fs::path> out;
  if (trimmed.empty()) return out;
  const fs::path base{std::string(trimmed)};
  auto add = [&](fs::path candidate) {
    // Compares paths as written. One directory reached under two spellings stays in the list
    // twice, and locate sorts that out by device and inode.
    if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
  };
  add(base);
  if (base.is_absolute()) return out;
  if (config_dir && !config_dir->empty()) add(*config_dir / base);
  if (auto resources = env_dir("HALVORO_RESOURCE_DIR")) add(*resources / base);
  if (auto config = env_dir("HALVORO_CONFIG_DIR")) add(*config / base);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) add(cwd / base);
  if (auto exe = executable_dir()) add(*exe / base);
  return out;
}

// The locator lives for this call alone, so the directories are opened and closed again each time;
// resolve returns a copy of the path that outlives it.
std::optional<fs::path> resolve_content_path(const std::optional<fs::path>& config_dir, std::string_view dir,
                                             std::string_view file_name, std::string_view label) {
  return ContentLocator(config_dir).resolve(dir, file_name, label);
}

ContentLocator::ContentLocator(std::optional<fs::path> config_dir) : config_dir_(std::move(config_dir)) {}

// Copying is deleted in the class, so each descriptor has one owner and is closed once.
ContentLocator::~ContentLocator() {
  for (Dir& d : dirs_) close_handles(d);
}

namespace {
// In place of a handle: the candidate is a directory met before.
constexpr int SAME_DIRECTORY = std::numeric_limits<int>::min();
}  // namespace

// Negative entries are error numbers or the same-directory mark, not descriptors. An empty list is
// what makes locate open the directories again.
void ContentLocator::close_handles(Dir& d) {
  for (int h : d.handles)
    if (h >= 0) ::close(h);
  d.handles.clear();
}

// The label is part of the key because the remembered debug lines contain it. Adding an entry can
// move the others, so a Dir reference holds only until the next new pair; pointers to the joined
// paths survive, since a moved vector keeps its buffer.
ContentLocator::Dir& ContentLocator::dir_of(std::string_view dir, std::string_view label) {
  for (Dir& known : dirs_)
    if (known.configured == dir && known.label == label) return known;
  dirs_.push_back({std::string(dir), std::string(label), content_path_candidates(config_dir_, dir), {}, {}, {}, {}});
  return dirs_.back();
}

// Uses an entry with an empty label and opens no directory. The reference can dangle once a new
// directory and label pair is added.
const std::vector<fs::path>& ContentLocator::candidates(std::string_view dir) { return dir_of(dir, {}).candidates; }

std::optional<ContentLocator::Located> ContentLocator::locate(std::string_view dir, std::string_view file_name,
                                                              std::string_view label) {
  Dir& d = dir_of(dir, label);
  if (d.candidates.empty()) return std::nullopt;
  // A new name, normally a new date, resets the joined paths and debug lines but keeps the open
  // directories.
  if (d.handles.empty() || d.file_name != file_name) {
    // The directories are opened once, for the configuration's life.
    if (d.handles.empty()) {
      std::vector<std::pair<dev_t, ino_t>> seen;
      for (const auto& candidate : d.candidates) {
        // O_PATH is enough for fstatat and needs no read permission on the directory. O_DIRECTORY
        // makes a plain file of that name fail here, and O_CLOEXEC keeps the descriptor out of
        // programs started later.
        int h = ::open(candidate.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (h < 0) {
          // One int carries both cases: a descriptor is zero or more, an error is its negated
          // number, so ENOENT (2) is stored as -2. The entry is kept because handles and
          // candidates are matched by index.
          d.handles.push_back(-errno);
          continue;
        }
        // A directory already met under another name (the working directory's copy of a relative
        // one, say) would only give the same answer later.
        struct ::stat st {};
        if (::fstat(h, &st) == 0) {
          const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
          if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
            ::close(h);
            h = SAME_DIRECTORY;
          } else {
            seen.push_back(id);
          }
        }
        d.handles.push_back(h);
      }
    }
    d.file_name = std::string(file_name);
    d.paths.assign(d.candidates.size(), fs::path());
    // The extra last slot holds the fallback's line.
    d.messages.assign(d.candidates.size() + 1, std::string());
  }
  // Each joined path is made once per name, when first needed (a joined path is never empty).
  auto path_of = [&](std::size_t i) -> const fs::path& {
    if (d.paths[i].empty()) d.paths[i] = d.candidates[i] / file_name;
    return d.paths[i];
  };
  // Each debug line is written once per name, when first needed.
  auto message = [&](std::size_t i) -> const std::string& {
    std::string& m = d.messages[i];
    if (m.empty()) {
      m = i < d.candidates.size()
              ? fmt::format("resolved {} path {} from configured dir '{}'", label, display_path(path_of(i)),
                            unicode::trim(dir))
              : fmt::format("using fallback {} path {} (file not found in resolved candidates)", label,
                            display_path(path_of(0)));
    }
    return m;
  };
  Located first;
  for (std::size_t i = 0; i < d.candidates.size(); ++i) {
    Located here;
    if (d.handles[i] == SAME_DIRECTORY) continue;
    if (d.handles[i] >= 0) {
      // The name is looked up inside the opened directory, and flag 0 follows a symbolic link, so
      // size and modification time are those of its target.
      if (::fstatat(d.handles[i], d.file_name.c_str(), &here.status, 0) != 0) here.error = errno;
    } else {
      here.error = -d.handles[i];
    }
    // The first hit wins whatever kind of file it is; a non-regular one is turned down at the
    // read, without trying later candidates.
    if (here.error == 0) {
      here.path = &path_of(i);
      log::debug(log::target::DATA, message(i));
      return here;
    }
    // Index 0 cannot be a same-directory entry, as nothing has been met before it, so `first` is
    // always filled when the loop ends without a hit. Errors of later candidates are dropped.
    if (i == 0) first = here;
  }
  first.path = &path_of(0);
  log::debug(log::target::DATA, message(d.candidates.size()));
  return first;
}

// Copies the path, as the pointer from locate is good only until the next look in that directory.
std::optional<fs::path> ContentLocator::resolve(std::string_view dir, std::string_view file_name,
                                                std::string_view label) {
  auto located = locate(dir, file_name, label);
  if (!located) return std::nullopt;
  return *located->path;
}

namespace {

// Both dates are needed, and both count as covered. With an end of 2029-02-11, 2028-11-12 is 91
// days before and gives nothing, 2028-11-13 gives "expires in 90 days", the end date itself gives
// 0 days, and the day after gives "expired".
std::optional<std::string> coverage_notice_between(std::optional<std::chrono::sys_days> start,
                                                   std::optional<std::chrono::sys_days> end, std::chrono::sys_days today) {
  if (!start || !end) return std::nullopt;
  if (today < *start) return "Offline daily content starts on " + iso_date_text(*start);
  if (today > *end) return "Offline daily content expired on " + iso_date_text(*end);
  const auto days_left = (*end - today).count();
  if (days_left >= 91) return std::nullopt;
  return fmt::format("Offline daily content expires in {} days ({})", days_left, iso_date_text(*end));
}

}  // namespace

std::optional<std::string> coverage_warning(std::string_view manifest, std::chrono::sys_days today) {
  return coverage_notice_between(manifest_date(manifest, "start_date"), manifest_date(manifest, "end_date"), today);
}

std::optional<std::string> dataset_coverage_warning(std::chrono::sys_days today) {
  // The built-in manifest never changes: its two dates are read once.
  static const auto start = manifest_date(COVERAGE_MANIFEST, "start_date");
  static const auto end = manifest_date(COVERAGE_MANIFEST, "end_date");
  return coverage_notice_between(start, end, today);
}

std::expected<std::string, ContentReadError> read_content_file(const fs::path& path, std::size_t max_bytes) {
  auto bytes = file_io::read_regular(path, max_bytes);
  if (bytes) return std::move(*bytes);
  ContentReadError e;
  switch (bytes.error().kind) {
    case file_io::ReadError::Kind::missing: e.kind = ContentReadError::Kind::missing; break;
    case file_io::ReadError::Kind::not_regular: e.kind = ContentReadError::Kind::not_regular; break;
    case file_io::ReadError::Kind::too_large: e.kind = ContentReadError::Kind::too_large; break;
    case file_io::ReadError::Kind::failed: e.kind = ContentReadError::Kind::failed; break;
  }
  // Error number and size are copied whatever the kind; `kind` tells the caller which of them
  // matters.
  e.error = std::error_code(bytes.error().error, std::system_category());
  e.size = bytes.error().size;
  return std::unexpected(e);
}

namespace {
// Shared by the look and the worker's path, so a failure and its recovery are worded alike
// whichever of them did the read.
constexpr Dataset DAY_OVERRIDES{OVERRIDES_LABEL, "daily override"};
auto parse_day_overrides_bytes(std::string_view bytes) { return config::parse_day_overrides(bytes); }
}  // namespace

void load_day_overrides(DatasetCache<config::DayOverrides>& cache, const config::OverridesConfig& settings,
                        ContentLocator& locator, std::chrono::sys_days today, ContentInstant now,
                        std::optional<DeferredRead>* defer) {
  load_dataset(cache, DAY_OVERRIDES, settings.enabled, settings.dir, locator, today, now, parse_day_overrides_bytes,
               defer);
}

// Needs only the path from the DeferredRead, not the cache or the locator, so it can run beside
// further looks.
DatasetRead<config::DayOverrides> read_day_overrides(const fs::path& path) {
  return read_dataset<config::DayOverrides>(path, DAY_OVERRIDES.noun, parse_day_overrides_bytes);
}

void apply_day_overrides_read(DatasetCache<config::DayOverrides>& cache, const DeferredRead& request,
                              DatasetRead<config::DayOverrides> read) {
  if (cache.date != request.date) return;  // the date moved on while the worker read
  // Stores the modification time seen at the look, not one taken after the read. If the file
  // changed in between, the next due look finds a different time and reads it again.
  apply_read(cache, request.mtime, std::move(read), DAY_OVERRIDES.noun);
}

// Passes no `defer`, so this dataset is read within the look at any size up to the limit.
void load_hayom_yom_dataset(DatasetCache<config::HayomYomDataset>& cache, const config::DatasetsConfig& settings,
                            ContentLocator& locator, std::chrono::sys_days today, ContentInstant now) {
  load_dataset(cache, Dataset{HAYOM_YOM_LABEL, "hayom yom dataset"}, settings.hayom_yom_enabled,
               settings.hayom_yom_dir, locator, today, now,
               [](std::string_view bytes) { return config::parse_hayom_yom_dataset(bytes); }, nullptr);
}

// The temporary locator opens directories only if the look is due, and the cache keeps nothing
// that points into it.
void load_day_overrides(DatasetCache<config::DayOverrides>& cache, const config::OverridesConfig& settings,
                        const std::optional<fs::path>& config_dir, std::chrono::sys_days today, ContentInstant now) {
  ContentLocator locator(config_dir);
  load_day_overrides(cache, settings, locator, today, now);
}

void load_hayom_yom_dataset(DatasetCache<config::HayomYomDataset>& cache, const config::DatasetsConfig& settings,
                            const std::optional<fs::path>& config_dir, std::chrono::sys_days today,
                            ContentInstant now) {
  ContentLocator locator(config_dir);
  load_hayom_yom_dataset(cache, settings, locator, today, now);
}

}  // namespace halvoro::data
