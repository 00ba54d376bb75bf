// Parsing a configuration-shaped TOML document of about 1 MB: our parser and, on the same text in
// the same run, toml++ for comparison, the whole configuration read, and the configuration written
// back in both layouts (bytes per second).
#include <benchmark/benchmark.h>

#include <string>

#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "lib/toml/toml.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"

namespace {

// Both libraries live in namespace toml; the signature picks ours.
constexpr auto parse_ours = static_cast<std::expected<toml::Value, toml::ParseError> (*)(std::string_view)>(&toml::parse);

const std::string& document() {
  static const std::string text = [] {
    std::string t =
        "config_revision = 42\n"
        "onboarding_completed = true\n"
        "window_title = \"\xD7\x9C\xD7\x95\xD7\x97 \xD7\x91\xD7\x99\xD7\xAA \xD7\x94\xD7\x9B\xD7\xA0\xD7\xA1\xD7\xAA\"\n"
        "ticker_text = \"Welcome \\u2014 \xD7\x91\xD7\xA8\xD7\x95\xD7\x9B\xD7\x99\xD7\x9D \xD7\x94\xD7\x91\xD7\x90\xD7\x99\xD7\x9D\"\n"
        "\n[location]\nname = \"New York, NY\"\nlatitude = 40.7128\nlongitude = -74.006\nelevation_meters = 10.0\n"
        "\n[services]\nshacharis = [\"06:30\", \"07:00\", \"07:45\"]\nmincha = [\"17:00\"]\n";
    int i = 0;
    while (t.size() < (1u << 20)) {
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
  }();
  return text;
}

void BM_ParseOurs(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto doc = parse_ours(text);
    if (!doc) state.SkipWithError(doc.error().message.c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);

void BM_ParseTomlPlusPlus(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto doc = ::toml::parse(std::string_view(text), std::string_view("bench"));
    if (!doc) state.SkipWithError("toml++ rejected the document");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseTomlPlusPlus)->Unit(benchmark::kMillisecond);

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

namespace {

// Many top-level tables: table insertion must not grow faster than n log n.
const std::string& many_tables_document() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 40000; ++i) t += "[table_" + std::to_string(i) + "]\nvalue = " + std::to_string(i) + "\n";
    return t;
  }();
  return text;
}

void BM_ManyTablesOurs(benchmark::State& state) {
  const std::string& text = many_tables_document();
  for (auto _ : state) {
    auto doc = parse_ours(text);
    if (!doc) state.SkipWithError(doc.error().message.c_str());
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_ManyTablesOurs)->Unit(benchmark::kMillisecond);

void BM_ManyTablesTomlPlusPlus(benchmark::State& state) {
  const std::string& text = many_tables_document();
  for (auto _ : state) {
    auto doc = ::toml::parse(std::string_view(text), std::string_view("bench"));
    if (!doc) state.SkipWithError("toml++ rejected the document");
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_ManyTablesTomlPlusPlus)->Unit(benchmark::kMillisecond);

}  // namespace
