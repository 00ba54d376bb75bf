#include "src/base/log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "src/base/unicode.h"

namespace halvoro::log {
namespace {

struct Subscriber {
  Filter filter;
  bool colour;
  std::shared_ptr<spdlog::logger> logger;
};

std::mutex g_mutex;
// Never destroyed: detached workers (a picture being decoded, a download) may log while the
// process exits, after static objects are gone; a freed subscriber would be written through.
Subscriber* g_subscriber = nullptr;
std::vector<Event>* g_capture = nullptr;

// The registered credentials, oldest first, and every run of MIN_SECRET_BYTES characters of
// them in their folded form (below), packed into one word each for the search.
std::mutex g_secrets_mutex;
std::vector<std::string> g_secrets;
std::unordered_set<std::uint64_t> g_secret_runs;

constexpr std::size_t RUN = MIN_SECRET_BYTES;
static_assert(RUN == sizeof(std::uint64_t), "a run is packed into one word");

// A credential may reach a line changed on its way: in another ASCII case (a host), with '-' and
// '_' swapped, split into host labels by dots, or percent-encoded. Text is compared in a form where
// none of that shows: ASCII lower case, '-' read as '_', dots left out and "%XX" read as its byte.
// Each folded character remembers the first byte it came from.
struct Folded {
  std::string chars;
  std::vector<std::uint32_t> from;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_percent_escape(std::string_view text, std::size_t at) {
  return text[at] == '%' && at + 2 < text.size() && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0;
}

char fold_char(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c == '-' ? '_' : c;
}

Folded fold(std::string_view text, bool decode_percent) {
  Folded f;
  f.chars.reserve(text.size());
  f.from.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    char c = text[i++];
    if (decode_percent && is_percent_escape(text, start)) {
      c = static_cast<char>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
      i += 2;
    }
    if (c == '.') continue;
    f.chars.push_back(fold_char(c));
    f.from.push_back(static_cast<std::uint32_t>(start));
  }
  return f;
}

// Calls `found(end)` for every run of RUN characters of `chars` that is in `runs`, `end` one past its last.
template <typename F>
void each_run(std::string_view chars, const std::unordered_set<std::uint64_t>& runs, F found) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    word = (word << 8) | static_cast<unsigned char>(chars[i]);
    if (i + 1 >= RUN && runs.contains(word)) found(i + 1);
  }
}

void add_runs(std::string_view chars) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    word = (word << 8) | static_cast<unsigned char>(chars[i]);
    if (i + 1 >= RUN) g_secret_runs.insert(word);
  }
}

// Under g_mutex (the sink's lines) or on its own: the secrets have their own lock. Every run of
// RUN or more characters that a credential holds becomes asterisks, byte for byte of the text it
// was folded from (a dot inside the run included).
std::string redact(std::string_view text) {
  std::lock_guard lock(g_secrets_mutex);
  std::string out(text);
  if (g_secret_runs.empty() || text.size() < RUN) return out;
  // No log text comes near this; the offsets are kept in 32 bits.
  if (text.size() > UINT32_MAX) return std::string(text.size(), '*');
  const Folded f = fold(text, true);
  each_run(f.chars, g_secret_runs, [&](std::size_t end) {
    const std::size_t from = f.from[end - RUN], last = f.from[end - 1];
    const std::size_t to = last + (is_percent_escape(text, last) ? 3 : 1);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), '*');
  });
  return out;
}

Event redacted(const Event& e) {
  Event out{e.level, redact(e.target), redact(e.message), {}};
  out.fields.reserve(e.fields.size());
  for (const auto& f : e.fields) out.fields.push_back({redact(f.name), redact(f.value)});
  return out;
}

std::optional<Level> parse_level(std::string_view s) {
  std::string l = unicode::to_ascii_lower(s);
  if (l == "trace") return Level::Trace;
  if (l == "debug") return Level::Debug;
  if (l == "info") return Level::Info;
  if (l == "warn" || l == "warning") return Level::Warn;
  if (l == "error") return Level::Error;
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-')) return false;
  return true;
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter f;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    part = unicode::trim(part);
    if (!part.empty()) {
      Directive d;
      std::string_view level_text = part;
      if (auto eq = part.find('='); eq != std::string_view::npos) {
        std::string_view t = part.substr(0, eq);
        if (!valid_target(t)) return std::nullopt;
        d.target = std::string(t);
        level_text = part.substr(eq + 1);
      }
      if (unicode::eq_ignore_ascii_case(level_text, "off")) {
        d.max = std::nullopt;
      } else if (auto l = parse_level(level_text)) {
        d.max = *l;
      } else if (d.target.empty() && valid_target(level_text)) {
        // A bare target enables everything for it.
        d.target = std::string(level_text);
        d.max = Level::Trace;
      } else {
        return std::nullopt;
      }
      f.directives_.push_back(std::move(d));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (f.directives_.empty()) return std::nullopt;
  return f;
}

Filter Filter::default_filter() {
  Filter f;
  f.directives_.push_back({"", Level::Info});
  f.directives_.push_back({std::string(target::SHELL), Level::Error});
  return f;
}

Filter Filter::from_env() {
  const char* v = std::getenv("HALVORO_LOG");
  if (v)
    if (auto f = parse(v)) return *f;
  return default_filter();
}

bool Filter::enabled(std::string_view t, Level level) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!t.starts_with(d.target)) continue;
    if (!best || d.target.size() >= best->target.size()) best = &d;
  }
  // No default directive: events are off (as an explicit filter without one means).
  if (!best) return false;
  return best->max.has_value() && level >= *best->max;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

bool colour_from_env() {
  const char* v = std::getenv("NO_COLOR");
  return v == nullptr || *v == '\0';
}

std::string escape_for_line(std::string_view text) { return escape_for_line(text, std::string::npos); }

std::string escape_for_line(std::string_view text, std::size_t max_bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f; };
  const auto cut = [&](std::string out) {
    out += "\u2026 (" + std::to_string(text.size()) + " bytes)";
    return out;
  };
  std::size_t i = 0;
  while (i < text.size() && plain(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) {
    // The usual line: printable ASCII only.
    if (text.size() <= max_bytes) return std::string(text);
    return cut(std::string(text.substr(0, max_bytes)));
  }
  if (i > max_bytes) return cut(std::string(text.substr(0, max_bytes)));
  std::string out(text.substr(0, i));
  out.reserve(std::min(text.size(), max_bytes) + 16);
  std::string unit;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = unicode::next_code_point(text, i);
    unit.clear();
    if (c == unicode::REPLACEMENT_CHARACTER && text.substr(start, i - start) != "\xEF\xBF\xBD") {
      unicode::append_utf8(unit, unicode::REPLACEMENT_CHARACTER);
    } else if (c == '\n') {
      unit = "\\n";
    } else if (c == '\r') {
      unit = "\\r";
    } else if (c == '\t') {
      unit = "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      unit = "\\x";
      unit += HEX[c >> 4];
      unit += HEX[c & 0xF];
    } else if ((c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029) {
      unit = "\\u{";
      if (c > 0xff) {
        unit += HEX[(c >> 12) & 0xF];
        unit += HEX[(c >> 8) & 0xF];
      }
      unit += HEX[(c >> 4) & 0xF];
      unit += HEX[c & 0xF];
      unit += '}';
    } else {
      unit.assign(text.substr(start, i - start));
    }
    if (out.size() + unit.size() > max_bytes) return cut(std::move(out));
    out += unit;
  }
  return out;
}

std::string format_line(const Event& e, std::chrono::system_clock::time_point when, bool colour) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(when.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(us / 1000000);
  long frac = static_cast<long>(us % 1000000);
  if (frac < 0) {
    frac += 1000000;
    --secs;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  std::string line = stamp;
  line += ' ';
  std::string_view name = level_name(e.level);
  std::string padded = std::string(5 - name.size(), ' ') + std::string(name);
  if (colour) {
    const char* code = "";
    switch (e.level) {
      case Level::Trace: code = "\x1b[35m"; break;
      case Level::Debug: code = "\x1b[34m"; break;
      case Level::Info: code = "\x1b[32m"; break;
      case Level::Warn: code = "\x1b[33m"; break;
      case Level::Error: code = "\x1b[31m"; break;
    }
    line += code + padded + "\x1b[0m " + "\x1b[2m" + escape_for_line(e.target, MAX_LOG_TEXT_BYTES) + ":\x1b[0m ";
  } else {
    line += padded + " " + escape_for_line(e.target, MAX_LOG_TEXT_BYTES) + ": ";
  }
  line += escape_for_line(e.message, MAX_LOG_TEXT_BYTES);
  const std::size_t shown = std::min(e.fields.size(), MAX_LOG_FIELDS);
  for (std::size_t i = 0; i < shown; ++i) {
    line += ' ';
    line += escape_for_line(e.fields[i].name, MAX_LOG_TEXT_BYTES);
    line += '=';
    line += escape_for_line(e.fields[i].value, MAX_LOG_TEXT_BYTES);
  }
  if (e.fields.size() > shown) line += " (" + std::to_string(e.fields.size() - shown) + " more fields)";
  return line;
}

void emit(Level level, std::string_view t, std::string_view message, std::vector<Field> fields) {
  std::lock_guard lock(g_mutex);
  if (!g_capture && !g_subscriber) return;
  Event e{level, std::string(t), std::string(message), std::move(fields)};
  if (g_subscriber && g_subscriber->filter.enabled(t, level)) {
    g_subscriber->logger->log(spdlog::level::info,
                              format_line(redacted(e), std::chrono::system_clock::now(), g_subscriber->colour));
  }
  if (g_capture) g_capture->push_back(std::move(e));
}

void register_secret(std::string_view secret) {
  if (fold(secret, false).chars.size() < RUN) return;
  std::lock_guard lock(g_secrets_mutex);
  std::erase(g_secrets, std::string(secret));
  g_secrets.emplace_back(secret);
  if (g_secrets.size() > MAX_SECRETS) g_secrets.erase(g_secrets.begin());
  g_secret_runs.clear();
  // Its runs as written and, for a credential that holds "%XX" itself, as a text that decoded it
  // would show them.
  for (const std::string& s : g_secrets) {
    add_runs(fold(s, false).chars);
    add_runs(fold(s, true).chars);
  }
}

std::string redact_secrets(std::string_view text) { return redact(text); }

void emergency(std::string_view t, std::string_view message) {
  std::unique_lock lock(g_mutex, std::defer_lock);
  for (int i = 0; i < 50 && !lock.try_lock(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Event e{Level::Error, std::string(t), std::string(message), {}};
  // The secrets' own lock is held only for a search, never while anything could fail.
  const std::string line = format_line(redacted(e), std::chrono::system_clock::now(), colour_from_env()) + "\n";
  if (!lock.owns_lock()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  if (g_subscriber && g_subscriber->filter.enabled(t, Level::Error)) {
    g_subscriber->logger->log(spdlog::level::info,
                              format_line(redacted(e), std::chrono::system_clock::now(), g_subscriber->colour));
  }
  if (g_capture) g_capture->push_back(std::move(e));
}

void RepeatedFailure::failed(std::string_view text) {
  if (text_ && *text_ == text) {
    ++repeats_;
    return;
  }
  std::vector<Field> fields;
  if (repeats_ > 0) fields.push_back({"repeats", std::to_string(repeats_)});
  text_ = std::string(text);
  repeats_ = 0;
  emit(level_, target_, text, std::move(fields));
}

void RepeatedFailure::succeeded(std::string_view ended) {
  if (!text_) return;
  std::vector<Field> fields;
  if (repeats_ > 0) fields.push_back({"repeats", std::to_string(repeats_)});
  text_.reset();
  repeats_ = 0;
  emit(Level::Info, target_, ended, std::move(fields));
}

bool install_subscriber() {
  std::lock_guard lock(g_mutex);
  if (g_subscriber) return false;
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("halvoro", sink);
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  g_subscriber = new Subscriber{Filter::from_env(), colour_from_env(), std::move(logger)};
  return true;
}

bool subscriber_installed() {
  std::lock_guard lock(g_mutex);
  return g_subscriber != nullptr;
}

bool enabled(std::string_view t, Level level) {
  std::lock_guard lock(g_mutex);
  return g_subscriber && g_subscriber->filter.enabled(t, level);
}

CaptureSink::CaptureSink() {
  std::lock_guard lock(g_mutex);
  g_capture = new std::vector<Event>();
}
CaptureSink::~CaptureSink() {
  std::lock_guard lock(g_mutex);
  delete g_capture;
  g_capture = nullptr;
}
const std::vector<Event>& CaptureSink::events() const {
  std::lock_guard lock(g_mutex);
  // The capture only grows between clear() calls, so the new events are the tail.
  if (g_capture && g_capture->size() != snapshot_.size())
    snapshot_.insert(snapshot_.end(), g_capture->begin() + static_cast<std::ptrdiff_t>(snapshot_.size()),
                     g_capture->end());
  return snapshot_;
}
void CaptureSink::clear() {
  std::lock_guard lock(g_mutex);
  if (g_capture) g_capture->clear();
  snapshot_.clear();
}

}  // namespace halvoro::log
