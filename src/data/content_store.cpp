/*
 * Keeps the day's source records current and serves cleaned content from them, caching the result.
 * Each load first takes a finished worker's message, then refreshes the records, raises revision_
 * if anything changed, and may start a worker for a deferred override read. merge reuses the
 * cached content while the revision and Hebrew date match. The worker touches no member of the
 * store: it gets copies and answers through a one-shot channel, so members are used only on the
 * caller's side.
 */
#include "src/data/content_store.h"

#include "src/data/content_merge.h"

#include <thread>
#include <tuple>
#include <variant>

#include "src/data/hebrew_date.h"

namespace halvoro::data {

ContentStore::ContentStore(std::optional<std::filesystem::path> config_dir) : locator_(std::move(config_dir)) {}

namespace {

// What identifies a cached record: a record is only replaced when its date or its file's
// modification time changes, or when it goes away.
template <typename Record>
auto identity(const DatasetCache<Record>& cache) {
  return std::tuple(cache.date, cache.mtime, cache.record.has_value());
}

// Path, date and modification time together identify a read; a difference in one of them means the
// running worker is reading something else.
bool same_request(const DeferredRead& a, const DeferredRead& b) {
  return a.path == b.path && a.date == b.date && a.mtime == b.mtime;
}

}  // namespace

// Never waits: with no message yet, the job stays in place for the next load to poll.
void ContentStore::collect_job() {
  if (!job_) return;
  auto received = job_->receiver.try_recv();
  if (std::holds_alternative<Empty>(received)) return;
  // The job is moved out and job_ cleared first, so the request stays usable here while load is
  // free to start another worker.
  Job job = std::move(*job_);
  job_.reset();
  // A worker that stopped without a message is asked for again by the next look.
  if (std::holds_alternative<Disconnected>(received)) return;
  JobResult result = std::move(std::get<JobResult>(received));
  // Compared before the read is applied to overrides_. The read is handed over in either case; the
  // worker's merge is kept only if the date matched and the other sources have not moved on, for
  // example from count 3 to 4.
  const bool same_date = overrides_.date == job.request.date;
  apply_day_overrides_read(overrides_, job.request, std::move(result.read));
  if (same_date && result.content && job.sources == other_sources_) {
    // Revision 0 is a placeholder; load stamps the real number once it knows this pass's revision.
    job_cleaned_ = Cleaned{0, job.today, std::move(*result.content), result.own_ticker};
    navigation_warnings_ = std::move(result.warnings);
  }
}

// The Hebrew date is derived from the request's date, so the merge belongs to the day the file was
// asked for. The conversion goes through the plain day count because the two calendar libraries
// have separate types. The thread is detached and captures no pointer to the store, so it may
// outlive it.
void ContentStore::start_job(DeferredRead request, const config::AppConfig& config) {
  auto [sender, receiver] = one_shot<JobResult>();
  const hebcal::HebrewDate today = hebrew_date_of(
      date::sys_days{date::days{static_cast<int>(request.date.time_since_epoch().count())}});
  // The worker merges with copies of what the other sources hold now.
  std::thread([sender = std::move(sender), path = request.path, hayom_yom = hayom_yom_.record,
               page = page_.jewish_history_page, content = config.content, today,
               warnings = navigation_warnings_]() mutable {
    try {
      JobResult result;
      result.read = read_day_overrides(path);
      if (result.read.record) {
        ContentSources sources;
        sources.overrides = &*result.read.record;
        if (hayom_yom) sources.hayom_yom = &*hayom_yom;
        sources.jewish_history_page = page;
        // Merged with an empty ticker source, since the caller's ticker is not known here;
        // own_ticker records whether the override supplied one.
        result.content = merge_day_content(sources, content, today, {}, warnings);
        result.own_ticker = result.read.record->ticker_text.has_value();
      }
      result.warnings = std::move(warnings);
      sender.send(std::move(result));
    } catch (...) {
      // Nothing sent: the store sees the worker gone.
    }
  }).detach();
  // Replacing job_ also drops the receiver of an earlier worker, so that worker's result is never
  // collected.
  job_ = Job{std::move(request), today, other_sources_, std::move(receiver)};
}

void ContentStore::load(const config::AppConfig& config, std::chrono::sys_days local_date, ContentInstant now) {
  // Taken before collect_job, so that a record delivered by a worker counts as a change and raises
  // the revision.
  const auto overrides_before = identity(overrides_);
  const auto others_before = std::tuple(identity(hayom_yom_), page_.jewish_history_page_date,
                                        page_.jewish_history_page.size());
  collect_job();
  // A second snapshot, after the worker's read but before this pass's own look, shows whether the
  // look replaced what the worker delivered.
  const auto overrides_from_job = identity(overrides_);

  const auto last_look = overrides_.last_check;
  std::optional<DeferredRead> deferred;
  load_day_overrides(overrides_, config.overrides, locator_, local_date, now, &deferred);
  load_hayom_yom_dataset(hayom_yom_, config.datasets, locator_, local_date, now);
  load_saved_page(page_, config.datasets, locator_, local_date);

  const auto others_after = std::tuple(identity(hayom_yom_), page_.jewish_history_page_date,
                                       page_.jewish_history_page.size());
  if (others_before != others_after) ++other_sources_;
  const bool changed = overrides_before != identity(overrides_) || others_before != others_after;
  if (changed) ++revision_;

  // A worker's merge holds only while nothing else changed since it started.
  if (job_cleaned_) {
    // If applying the worker's read raised the revision from 7 to 8, its merge is stamped 8 and
    // the next merge for the same Hebrew date runs no cleaners. If the look changed a record
    // again, the worker's merge is dropped and merge computes a new one.
    if (overrides_from_job == identity(overrides_) && others_before == others_after) {
      job_cleaned_->revision = revision_;
      cleaned_ = std::move(job_cleaned_);
    }
    job_cleaned_.reset();
  }

  // A look that read the file itself, or found nothing to read, makes a running worker's read stale.
  if (overrides_.last_check != last_look && !deferred) job_.reset();
  // While a worker is busy with the same request no second one is started; otherwise each load
  // during a long read could launch another thread.
  if (deferred && !(job_ && same_request(job_->request, *deferred))) start_job(std::move(*deferred), config);
}

DayContent ContentStore::merge(const config::AppConfig& config, const hebcal::HebrewDate& today,
                               std::string ticker_source) const {
  // The Hebrew date is tested apart from the revision because it is the caller's argument and can
  // change while the records do not.
  if (!cleaned_ || cleaned_->revision != revision_ || !(cleaned_->today == today)) {
    ContentSources sources;
    if (overrides_.record) sources.overrides = &*overrides_.record;
    if (hayom_yom_.record) sources.hayom_yom = &*hayom_yom_.record;
    sources.jewish_history_page = page_.jewish_history_page;
    Cleaned fresh{revision_, today, merge_day_content(sources, config.content, today, {}, navigation_warnings_),
                  overrides_.record && overrides_.record->ticker_text};
    cleaned_ = std::move(fresh);
    ++merges_computed_;
  }
  // Works on a copy, so the cached entry keeps its empty ticker and a new ticker source needs no
  // new merge.
  DayContent out = cleaned_->content;
  if (!cleaned_->own_ticker) out.ticker_text = std::move(ticker_source);
  return out;
}

std::optional<std::string> ContentStore::coverage_notice(std::chrono::sys_days local_date) const {
  return dataset_coverage_warning(local_date);
}

}  // namespace halvoro::data
