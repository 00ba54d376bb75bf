// Parsing TOML: our parser against toml++ in the same run. Each sample is the thread's CPU time of
// one parse and the freeing of its result, on a configuration-shaped document and on one of many
// small tables, from 10 kB to 4 MB, in two heaps: a fresh one (the bench runs itself again, reads
// the document from a pipe and parses it once) and one that earlier parses have used. The table
// at the end gives per case the medians, the ratio toml++ / ours (goal: at least 1.5 everywhere)
// and our ns per byte, and per shape and heap the spread of our ns per byte from 40 kB to 4 MB
// (largest over smallest; goal: at most 1.5). It also gives what a fresh process pays for its
// first touch of fresh memory, before it parses a byte (one huge page, or the small pages a 40 kB
// document's tree would take), and the least spread that cost leaves a fresh process. Also: the
// whole configuration read, and the configuration written back in both layouts.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "lib/toml/toml.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"

extern char** environ;

namespace {

// Both libraries live in namespace toml; the signature picks ours.
constexpr auto parse_ours = static_cast<std::expected<toml::Value, toml::ParseError> (*)(std::string_view)>(&toml::parse);

// A configuration-shaped document of about `bytes`: the top-level keys, then service rules and
// classes as arrays of tables with inline tables, arrays, multi-line and literal strings.
std::string config_document(std::size_t bytes) {
  std::string t =
      "config_revision = 42\n"
      "onboarding_completed = true\n"
      "window_title = \"\xD7\x9C\xD7\x95\xD7\x97 \xD7\x91\xD7\x99\xD7\xAA \xD7\x94\xD7\x9B\xD7\xA0\xD7\xA1\xD7\xAA\"\n"
      "ticker_text = \"Welcome \\u2014 \xD7\x91\xD7\xA8\xD7\x95\xD7\x9B\xD7\x99\xD7\x9D \xD7\x94\xD7\x91\xD7\x90\xD7\x99\xD7\x9D\"\n"
      "\n[location]\nname = \"New York, NY\"\nlatitude = 40.7128\nlongitude = -74.006\nelevation_meters = 10.0\n"
      "\n[services]\nshacharis = [\"06:30\", \"07:00\", \"07:45\"]\nmincha = [\"17:00\"]\n";
  int i = 0;
  while (t.size() < bytes) {
    t += "\n[[services.rules]]\n"
         "enabled = " + std::string(i % 3 ? "true" : "false") + "\n"
         "service = \"mincha\"\n"
         "anchor = { sunset = {} }\n"
         "offset_minutes = " + std::to_string(-15 - i % 40) + "\n"
         "rounding = 'nearest'\n"
         "rounding_minutes = 5\n"
         "days = [\"sunday\", \"monday\", \"tuesday\", \"wednesday\"]\n"
         "note = \"\"\"\nrule " + std::to_string(i) + " \xD7\xA9\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D\n\"\"\"\n"
         "weight = " + std::to_string(i) + ".25e-1\n"
         "[[classes.items]]\n"
         "time = \"20:" + std::to_string(10 + i % 50) + "\"\n"
         "label_he = '\xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8 " + std::to_string(i) + "'\n";
    ++i;
  }
  return t;
}

// Many small top-level tables.
std::string many_tables_document(std::size_t bytes) {
  std::string t;
  for (int i = 0; t.size() < bytes; ++i) t += "[table_" + std::to_string(i) + "]\nvalue = " + std::to_string(i) + "\n";
  return t;
}

enum Shape { CONFIG = 0, MANY_TABLES = 1 };
const char* const SHAPE_NAMES[] = {"config", "many_tables"};

const std::string& document(Shape shape, std::size_t bytes) {
  static std::map<std::pair<int, std::size_t>, std::string> made;
  auto [it, fresh] = made.try_emplace({shape, bytes});
  if (fresh) it->second = shape == CONFIG ? config_document(bytes) : many_tables_document(bytes);
  return it->second;
}

constexpr std::int64_t KB = 1000;
constexpr std::int64_t SIZES[] = {10 * KB, 40 * KB, 160 * KB, 1000 * KB, 4000 * KB};
void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t shape : {CONFIG, MANY_TABLES})
    for (std::int64_t bytes : SIZES) b->Args({shape, bytes});
}

enum Parser { OURS = 0, TOMLPP = 1 };
const char* const PARSER_NAMES[] = {"ours", "toml++"};

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One parse, its result freed inside the timed region; false when the parser refused the text.
bool timed_parse(Parser parser, const std::string& text, double& seconds) {
  bool ok = false;
  const double t0 = thread_cpu_seconds();
  if (parser == OURS) {
    auto doc = parse_ours(text);
    ok = doc.has_value();
    benchmark::DoNotOptimize(doc);
  } else {
    auto doc = ::toml::parse(std::string_view(text), std::string_view("bench"));
    ok = static_cast<bool>(doc);
    benchmark::DoNotOptimize(doc);
  }
  seconds = thread_cpu_seconds() - t0;
  return ok;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pages this process touched for the first time so far.
long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// ---- fresh process: the bench itself, started with FRESH_FLAG, reads the document from its
// standard input into one buffer, warms the parser's code on a small document, and prints the
// CPU seconds of one parse and free.

constexpr const char* FRESH_FLAG = "--toml-fresh-sample";

int fresh_child(int argc, char** argv) {
  if (argc < 4) return 2;
  const Parser parser = std::strcmp(argv[2], "ours") == 0 ? OURS : TOMLPP;
  std::string text(std::strtoull(argv[3], nullptr, 10), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(STDIN_FILENO, text.data() + got, text.size() - got);
    if (n <= 0) return 3;
    got += static_cast<std::size_t>(n);
  }
  double seconds = 0;
  if (!timed_parse(parser, "[warm]\nup = 'code'\nlist = [1, 2.5, {a = 1979-05-27}]\n", seconds)) return 4;
  const long faults_before = minor_faults();
  if (!timed_parse(parser, text, seconds)) return 5;
  std::printf("%.9f %ld\n", seconds, minor_faults() - faults_before);
  return 0;
}

// ---- what fresh memory costs a fresh process: started with FAULT_FLAG, it times its first touch
// of one huge page and of `small` small pages, and prints both in microseconds.

constexpr const char* FAULT_FLAG = "--fresh-page-sample";
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t SMALL_PAGE = 4096;

double first_touch_us(std::size_t bytes, bool huge) {
  char* raw = static_cast<char*>(mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (raw == MAP_FAILED) return -1;
  char* at = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
  madvise(at, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  const double t0 = thread_cpu_seconds();
  volatile char* const page = at;
  for (std::size_t i = 0; i < bytes; i += SMALL_PAGE) page[i] = 1;
  const double us = (thread_cpu_seconds() - t0) * 1e6;
  munmap(raw, bytes + HUGE_PAGE);
  return us;
}

int fault_child(int argc, char** argv) {
  if (argc < 3) return 2;
  const double huge = first_touch_us(HUGE_PAGE, true);
  const double small = first_touch_us(std::strtoull(argv[2], nullptr, 10) * SMALL_PAGE, false);
  std::printf("%.3f %.3f\n", huge, small);
  return huge < 0 || small < 0 ? 6 : 0;
}

struct FreshSample {
  double seconds = -1;  // negative when the child failed
  double faults = 0;    // pages first touched by the parse and free
};

// Runs the bench itself with `args`, `input` on its standard input; false when it failed.
bool run_self(std::vector<std::string> args, const std::string& input, std::string& reply) {
  int in[2], out[2];
  if (pipe(in) != 0) return false;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  args.insert(args.begin(), "/proc/self/exe");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned == 0) {
    for (std::size_t sent = 0; sent < input.size();) {
      const ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  close(in[1]);
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FreshSample fresh_sample(Parser parser, const std::string& text) {
  std::string reply;
  if (!run_self({FRESH_FLAG, PARSER_NAMES[parser], std::to_string(text.size())}, text, reply)) return {};
  char* rest = nullptr;
  FreshSample sample;
  sample.seconds = std::strtod(reply.c_str(), &rest);
  sample.faults = std::strtod(rest, nullptr);
  return sample;
}

// ---- results, gathered for the table printed at the end

struct Result {
  double ours = 0;    // median seconds
  double tomlpp = 0;  // median seconds
  std::size_t bytes = 0;
  std::size_t samples = 0;
  double ours_faults = -1;  // median page faults, fresh heap only
  double tomlpp_faults = -1;
};
enum Heap { FRESH = 0, USED = 1 };
const char* const HEAP_NAMES[] = {"fresh", "used"};
std::map<std::tuple<int, int, std::int64_t>, Result>& results() {
  static std::map<std::tuple<int, int, std::int64_t>, Result> r;
  return r;
}

Result& report(benchmark::State& state, Heap heap, const std::vector<double>& ours, const std::vector<double>& tomlpp,
               std::size_t bytes) {
  Result& r = results()[{heap, static_cast<int>(state.range(0)), state.range(1)}];
  r = Result{median(ours), median(tomlpp), bytes, ours.size()};
  state.counters["ratio"] = r.tomlpp / r.ours;
  state.counters["ours_ns_per_B"] = r.ours * 1e9 / static_cast<double>(bytes);
  state.counters["tomlpp_ns_per_B"] = r.tomlpp * 1e9 / static_cast<double>(bytes);
  return r;
}

// A fresh process per sample, ours and toml++ in turn, the one that goes first alternating so
// that neither always meets the machine just after the other; the iteration time is ours.
void BM_FreshHeap(benchmark::State& state) {
  const std::string& text = document(Shape(state.range(0)), static_cast<std::size_t>(state.range(1)));
  std::vector<double> ours, tomlpp, ours_faults, tomlpp_faults;
  for (auto _ : state) {
    const bool ours_first = ours.size() % 2 == 0;
    const FreshSample first = fresh_sample(ours_first ? OURS : TOMLPP, text);
    const FreshSample second = fresh_sample(ours_first ? TOMLPP : OURS, text);
    const FreshSample& a = ours_first ? first : second;
    const FreshSample& b = ours_first ? second : first;
    if (a.seconds < 0 || b.seconds < 0) {
      state.SkipWithError("a fresh sample failed");
      return;
    }
    ours.push_back(a.seconds);
    tomlpp.push_back(b.seconds);
    ours_faults.push_back(a.faults);
    tomlpp_faults.push_back(b.faults);
    state.SetIterationTime(a.seconds);
  }
  Result& r = report(state, FRESH, ours, tomlpp, text.size());
  r.ours_faults = median(ours_faults);
  r.tomlpp_faults = median(tomlpp_faults);
}
BENCHMARK(BM_FreshHeap)->ArgNames({"shape", "bytes"})->Apply(sizes)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a fresh process pays for fresh memory before it parses a byte: the first touch of one huge
// page (where a document's first block goes), and of the 64 small pages (256 kB) the tree of a
// 40 kB document would take in the heap instead.
constexpr std::size_t SMALL_PAGES = 64;
double fresh_huge_page_us = -1, fresh_small_pages_us = -1;
void BM_FreshPages(benchmark::State& state) {
  std::vector<double> huge, small;
  for (auto _ : state) {
    std::string reply;
    if (!run_self({FAULT_FLAG, std::to_string(SMALL_PAGES)}, "", reply)) {
      state.SkipWithError("a fresh sample failed");
      return;
    }
    char* rest = nullptr;
    huge.push_back(std::strtod(reply.c_str(), &rest));
    small.push_back(std::strtod(rest, nullptr));
    state.SetIterationTime(huge.back() * 1e-6);
  }
  fresh_huge_page_us = median(huge);
  fresh_small_pages_us = median(small);
  state.counters["huge_page_us"] = fresh_huge_page_us;
  state.counters["small_pages_us"] = fresh_small_pages_us;
}
BENCHMARK(BM_FreshPages)->Iterations(21)->UseManualTime()->Unit(benchmark::kMicrosecond);

// In this process, after parses of other documents by both parsers; ours and toml++ in turn, so
// each runs in the heap the other has just freed.
void BM_UsedHeap(benchmark::State& state) {
  const Shape shape = Shape(state.range(0));
  const std::string& text = document(shape, static_cast<std::size_t>(state.range(1)));
  double ignored = 0;
  for (Shape other : {CONFIG, MANY_TABLES})
    for (std::int64_t bytes : {10 * KB, 160 * KB, 1000 * KB})
      for (Parser parser : {OURS, TOMLPP}) timed_parse(parser, document(other, static_cast<std::size_t>(bytes)), ignored);
  std::vector<double> ours, tomlpp;
  auto sample = [&] {
    double a = 0, b = 0;
    if (!timed_parse(OURS, text, a) || !timed_parse(TOMLPP, text, b)) return false;
    ours.push_back(a);
    tomlpp.push_back(b);
    return true;
  };
  for (auto _ : state) {
    if (!sample()) {
      state.SkipWithError("a parser refused the document");
      return;
    }
    state.SetIterationTime(ours.back());
  }
  // A large document gets few iterations; one stall of the machine must not be the median.
  while (ours.size() < 15 && sample()) {
  }
  report(state, USED, ours, tomlpp, text.size());
}
BENCHMARK(BM_UsedHeap)->ArgNames({"shape", "bytes"})->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole configuration reader: our parser followed by the record engine.
void BM_ReadAppConfig(benchmark::State& state) {
  const std::string& text = document(CONFIG, 1000 * KB);
  for (auto _ : state) {
    auto config = halvoro::config::parse_app_config(std::string_view(text));
    if (!config) state.SkipWithError(config.error().message().c_str());
    benchmark::DoNotOptimize(config);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAppConfig)->Unit(benchmark::kMillisecond);

// Writing the configuration read from that document, pretty (arg 0) or compact (arg 1).
void BM_WriteAppConfig(benchmark::State& state) {
  const auto config = halvoro::config::parse_app_config(std::string_view(document(CONFIG, 1000 * KB)));
  if (!config) {
    state.SkipWithError(config.error().message().c_str());
    return;
  }
  const auto layout = state.range(0) == 0 ? halvoro::config::TomlLayout::pretty : halvoro::config::TomlLayout::compact;
  std::size_t written = 0;
  for (auto _ : state) {
    auto text = halvoro::config::write_app_config_toml(*config, layout);
    if (!text) state.SkipWithError(text.error().message().c_str());
    written = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}
BENCHMARK(BM_WriteAppConfig)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

void print_summary(const std::string& load_before) {
  if (results().empty()) return;
  std::printf("\nTOML parse + free, thread CPU time, medians (load average before %s, after %s)\n",
              load_before.c_str(), load_average().c_str());
  std::printf("%-6s %-12s %8s %8s %11s %11s %7s %10s %13s\n", "heap", "shape", "size", "samples", "ours ms",
              "toml++ ms", "ratio", "ours ns/B", "faults o/t++");
  for (const auto& [key, r] : results()) {
    const auto [heap, shape, bytes] = key;
    std::printf("%-6s %-12s %5lld kB %8zu %11.3f %11.3f %7.2f %10.2f", HEAP_NAMES[heap], SHAPE_NAMES[shape],
                static_cast<long long>(bytes / KB), r.samples, r.ours * 1e3, r.tomlpp * 1e3, r.tomlpp / r.ours,
                r.ours * 1e9 / static_cast<double>(r.bytes));
    if (r.ours_faults >= 0) std::printf(" %6.0f/%-6.0f", r.ours_faults, r.tomlpp_faults);
    std::printf("\n");
  }
  std::printf("\nspread of ours ns/B from 40 kB to 4 MB (largest / smallest):\n");
  for (int heap : {FRESH, USED}) {
    for (int shape : {CONFIG, MANY_TABLES}) {
      double lo = 0, hi = 0;
      int n = 0;
      for (std::int64_t bytes : SIZES) {
        if (bytes < 40 * KB) continue;
        auto it = results().find({heap, shape, bytes});
        if (it == results().end()) continue;
        const double per_byte = it->second.ours / static_cast<double>(it->second.bytes);
        lo = n == 0 ? per_byte : std::min(lo, per_byte);
        hi = n == 0 ? per_byte : std::max(hi, per_byte);
        ++n;
      }
      if (n > 1) std::printf("  %-6s %-12s %.2f\n", HEAP_NAMES[heap], SHAPE_NAMES[shape], hi / lo);
    }
  }
  if (fresh_huge_page_us < 0) return;
  std::printf("\nfirst touch of fresh memory in a fresh process, medians: one huge page %.0f us, %zu small pages %.0f us\n",
              fresh_huge_page_us, SMALL_PAGES, fresh_small_pages_us);
  // The least a fresh parse of 40 kB can cost: the used heap's parse plus that one huge page.
  for (int shape : {CONFIG, MANY_TABLES}) {
    auto used = results().find({USED, shape, 40 * KB});
    if (used == results().end()) continue;
    double lowest = 0;
    for (std::int64_t bytes : SIZES) {
      auto it = results().find({FRESH, shape, bytes});
      if (bytes < 40 * KB || it == results().end()) continue;
      const double per_byte = it->second.ours / static_cast<double>(it->second.bytes);
      lowest = lowest == 0 ? per_byte : std::min(lowest, per_byte);
    }
    if (lowest == 0) continue;
    const double floor = (used->second.ours + fresh_huge_page_us * 1e-6) / static_cast<double>(used->second.bytes);
    std::printf("  fresh  %-12s spread no lower than %.2f (used 40 kB parse + one huge page, over the lowest fresh ns/B)\n",
                SHAPE_NAMES[shape], floor / lowest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], FRESH_FLAG) == 0) return fresh_child(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], FAULT_FLAG) == 0) return fault_child(argc, argv);
  const std::string load_before = load_average();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary(load_before);
  return 0;
}
