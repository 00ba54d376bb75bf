#pragma once
// The offline content files, one per civil date: where a configured content directory is looked
// for, the per-date caches of the day-override file and the Hayom Yom dataset, and the notice that
// the shipped content does not cover today.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <vector>

#include "src/base/log.h"
#include "src/config/app_config.h"
#include "src/config/readers/dataset_readers.h"

namespace halvoro::data {

// A wall-clock instant to the nanosecond: the moment handed to the provider, a file's modification
// time.
using ContentInstant = std::chrono::sys_time<std::chrono::nanoseconds>;

// Files larger than these are skipped with a warning instead of being read whole.
inline constexpr std::size_t MAX_CONTENT_TOML_BYTES = 4 * 1024 * 1024;
inline constexpr std::size_t MAX_SAVED_PAGE_BYTES = 8 * 1024 * 1024;

// How often a dataset file of the current date is looked at again.
inline constexpr std::chrono::seconds CONTENT_LOOK_INTERVAL{5};

inline constexpr std::string_view OVERRIDES_LABEL = "overrides";
inline constexpr std::string_view HAYOM_YOM_LABEL = "hayom_yom_dataset";
inline constexpr std::string_view DAY_RAW_LABEL = "day_raw";

// "YYYY-MM-DD" followed by `extension` (".toml", ".html").
std::string content_file_name(std::chrono::sys_days date, std::string_view extension);
std::string iso_date_text(std::chrono::sys_days date);

// Where a relative content directory is looked for, in order and without repeats: the directory
// itself; then, unless it is absolute, under `config_dir`, under $HALVORO_RESOURCE_DIR, under
// $HALVORO_CONFIG_DIR, under the working directory and next to the executable. Empty for a blank
// `dir`.
std::vector<std::filesystem::path> content_path_candidates(const std::optional<std::filesystem::path>& config_dir,
                                                           std::string_view dir);

// The first candidate that holds `file_name`, else the first candidate joined with it (the caller
// then finds the file missing); absent only for a blank `dir`. Logs at debug level which it was.
std::optional<std::filesystem::path> resolve_content_path(const std::optional<std::filesystem::path>& config_dir,
                                                          std::string_view dir, std::string_view file_name,
                                                          std::string_view label);

// resolve_content_path for one configuration. Each directory's candidates are worked out at its
// first use (the environment, the working directory and the executable's place are read then) and
// each candidate directory is opened then, so a look asks the file system only for the name inside
// the directories that exist. A directory made, removed or replaced after the first use is seen
// with the next configuration (a new provider).
class ContentLocator {
 public:
  explicit ContentLocator(std::optional<std::filesystem::path> config_dir = std::nullopt);
  ~ContentLocator();
  ContentLocator(const ContentLocator&) = delete;
  ContentLocator& operator=(const ContentLocator&) = delete;

  // Where the file is and what the file system said of it: `error` 0 and `status` its metadata
  // when a candidate holds it, else the first candidate's path and the error for it there. `path`
  // stays valid until the next look in the same directory.
  struct Located {
    const std::filesystem::path* path = nullptr;
    int error = 0;
    struct ::stat status {};
  };

  const std::optional<std::filesystem::path>& config_dir() const { return config_dir_; }
  const std::vector<std::filesystem::path>& candidates(std::string_view dir);
  std::optional<Located> locate(std::string_view dir, std::string_view file_name, std::string_view label);
  std::optional<std::filesystem::path> resolve(std::string_view dir, std::string_view file_name,
                                               std::string_view label);

 private:
  struct Dir {
    std::string configured;  // as given, untrimmed
    std::string label;
    std::vector<std::filesystem::path> candidates;
    std::vector<int> handles;  // per candidate: an O_PATH descriptor, or -errno when it did not open
    std::string file_name;     // the name last asked for
    // For that name: each candidate joined with it and its debug line, then the fallback's line.
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> messages;
  };
  Dir& dir_of(std::string_view dir, std::string_view label);
  static void close_handles(Dir& d);
  std::optional<std::filesystem::path> config_dir_;
  std::vector<Dir> dirs_;
};

// The built-in description of the shipped content.
inline constexpr std::string_view COVERAGE_MANIFEST =
    "schema_version = 1\n"
    "generated_at = \"2026-02-13\"\n"
    "source = \"chabad.org day pages\"\n"
    "start_date = \"2026-02-12\"\n"
    "end_date = \"2029-02-11\"\n"
    "expected_days = 1096\n";

// The notice shown when the shipped content does not cover `today` or runs out within 90 days.
std::optional<std::string> dataset_coverage_warning(std::chrono::sys_days today);
// The same from another manifest text.
std::optional<std::string> coverage_warning(std::string_view manifest, std::chrono::sys_days today);

// Reading a content file whole, refusing one larger than `max_bytes`.
struct ContentReadError {
  enum class Kind { missing, not_regular, too_large, failed };
  Kind kind = Kind::failed;
  std::error_code error;  // for `failed`
  std::uint64_t size = 0;  // for `too_large`
};
std::expected<std::string, ContentReadError> read_content_file(const std::filesystem::path& path,
                                                              std::size_t max_bytes);

// How a path is shown in the log.
std::string display_path(const std::filesystem::path& path);

// The cache of one per-date dataset, kept by the provider: the record of `date`, the modification
// time of the file it was read from and the moment of the last look.
template <typename Record>
struct DatasetCache {
  std::optional<Record> record;
  std::optional<std::chrono::sys_days> date;
  std::optional<ContentInstant> mtime;
  std::optional<ContentInstant> last_check;
  // A file that fails at every look is reported when that starts, changes and ends.
  log::RepeatedFailure failure{log::target::DATA};
};

// A file larger than this is not read inside the look when the caller can have a worker read it.
inline constexpr std::size_t MAX_INLINE_CONTENT_BYTES = 256 * 1024;

// A read the look left to a worker: the file, the date it is for and its modification time.
struct DeferredRead {
  std::filesystem::path path;
  std::chrono::sys_days date;
  std::optional<ContentInstant> mtime;
};

// What reading and parsing a dataset file gave, made on any thread and applied to the cache (and
// its warning logged) on the main thread.
template <typename Record>
struct DatasetRead {
  std::optional<Record> record;
  bool keep_mtime = true;  // false: the next look reads the file again
  std::string warning;     // empty: nothing to report
};

// Brings a cache up to date for `today` (`now` as passed to the provider). The file is looked at no
// more often than every 5 seconds of `now` and re-read only when its modification time changed;
// problems are logged (when they start, change and end, not at every look) and leave no record. With `defer`, a file
// larger than MAX_INLINE_CONTENT_BYTES is not read: `*defer` says what to read, the cache keeps the
// same date's record (another date's goes) and every look asks again until the read is applied.
void load_day_overrides(DatasetCache<config::DayOverrides>& cache, const config::OverridesConfig& settings,
                        ContentLocator& locator, std::chrono::sys_days today, ContentInstant now,
                        std::optional<DeferredRead>* defer = nullptr);
DatasetRead<config::DayOverrides> read_day_overrides(const std::filesystem::path& path);
// Takes a worker's read into the cache unless the cache has moved on to another date.
void apply_day_overrides_read(DatasetCache<config::DayOverrides>& cache, const DeferredRead& request,
                              DatasetRead<config::DayOverrides> read);
void load_hayom_yom_dataset(DatasetCache<config::HayomYomDataset>& cache, const config::DatasetsConfig& settings,
                            ContentLocator& locator, std::chrono::sys_days today, ContentInstant now);
// The same with the candidates worked out afresh.
void load_day_overrides(DatasetCache<config::DayOverrides>& cache, const config::OverridesConfig& settings,
                        const std::optional<std::filesystem::path>& config_dir, std::chrono::sys_days today,
                        ContentInstant now);
void load_hayom_yom_dataset(DatasetCache<config::HayomYomDataset>& cache, const config::DatasetsConfig& settings,
                            const std::optional<std::filesystem::path>& config_dir, std::chrono::sys_days today,
                            ContentInstant now);

}  // namespace halvoro::data
