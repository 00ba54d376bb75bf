// Parsing TOML: our parser and, on the same text in the same run, toml++ for comparison, on a
// configuration-shaped document and on one of many small tables from 10 kB to 4 MB; the whole
// configuration read, and the configuration written back in both layouts (bytes per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>

#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "lib/toml/toml.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"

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

// Many small top-level tables: table insertion must stay close to linear.
std::string many_tables_document(std::size_t bytes) {
  std::string t;
  for (int i = 0; t.size() < bytes; ++i) t += "[table_" + std::to_string(i) + "]\nvalue = " + std::to_string(i) + "\n";
  return t;
}

enum Shape { CONFIG = 0, MANY_TABLES = 1 };

const std::string& document(Shape shape, std::size_t bytes) {
  static std::map<std::pair<int, std::size_t>, std::string> made;
  auto [it, fresh] = made.try_emplace({shape, bytes});
  if (fresh) it->second = shape == CONFIG ? config_document(bytes) : many_tables_document(bytes);
  return it->second;
}

const std::string& document() { return document(CONFIG, 1u << 20); }

constexpr std::int64_t KB = 1000;
void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t shape : {CONFIG, MANY_TABLES})
    for (std::int64_t bytes : {10 * KB, 40 * KB, 160 * KB, 1000 * KB, 4000 * KB}) b->Args({shape, bytes});
}

void BM_ParseOurs(benchmark::State& state) {
  const std::string& text = document(Shape(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto doc = parse_ours(text);
    if (!doc) state.SkipWithError(doc.error().message.c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ParseOurs)->ArgNames({"shape", "bytes"})->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_ParseTomlPlusPlus(benchmark::State& state) {
  const std::string& text = document(Shape(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto doc = ::toml::parse(std::string_view(text), std::string_view("bench"));
    if (!doc) state.SkipWithError("toml++ rejected the document");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseTomlPlusPlus)->ArgNames({"shape", "bytes"})->Apply(sizes)->Unit(benchmark::kMillisecond);

// Both parsers on the same text in turn, so the ratio holds under the same load: `speedup` is
// toml++'s time over ours (goal: 1.5 for the configuration shape, 1.0 for many tables), and
// `ns_per_byte` ours (goal: within 1.5x of the 40 kB figure up to 4 MB).
void BM_SpeedAgainstTomlPlusPlus(benchmark::State& state) {
  const Shape shape = Shape(state.range(0));
  const std::string& text = document(shape, static_cast<std::size_t>(state.range(1)));
  using clock = std::chrono::steady_clock;
  clock::duration ours{}, theirs{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    auto a = parse_ours(text);
    benchmark::DoNotOptimize(a);
    const auto t1 = clock::now();
    auto b = ::toml::parse(std::string_view(text), std::string_view("bench"));
    benchmark::DoNotOptimize(b);
    const auto t2 = clock::now();
    if (!a || !b) state.SkipWithError("a parser rejected the document");
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(text.size());
  state.counters["speedup"] = std::chrono::duration<double>(theirs) / std::chrono::duration<double>(ours);
  state.counters["goal"] = shape == CONFIG ? 1.5 : 1.0;
  state.counters["ns_per_byte"] = std::chrono::duration<double, std::nano>(ours).count() / bytes;
}
BENCHMARK(BM_SpeedAgainstTomlPlusPlus)->ArgNames({"shape", "bytes"})->Apply(sizes)->Unit(benchmark::kMillisecond);

// The whole configuration reader: our parser followed by the record engine.
void BM_ReadAppConfig(benchmark::State& state) {
  const std::string& text = document();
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
  const auto config = halvoro::config::parse_app_config(std::string_view(document()));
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

}  // namespace
