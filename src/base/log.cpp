#include "src/base/log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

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

std::string escape_for_line(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f; };
  std::size_t i = 0;
  while (i < text.size() && plain(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return std::string(text);  // the usual line: printable ASCII only
  std::string out(text.substr(0, i));
  out.reserve(text.size() + 16);
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = unicode::next_code_point(text, i);
    if (c == unicode::REPLACEMENT_CHARACTER && text.substr(start, i - start) != "\xEF\xBF\xBD") {
      unicode::append_utf8(out, unicode::REPLACEMENT_CHARACTER);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else if ((c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029) {
      out += "\\u{";
      if (c > 0xff) {
        out += HEX[(c >> 12) & 0xF];
        out += HEX[(c >> 8) & 0xF];
      }
      out += HEX[(c >> 4) & 0xF];
      out += HEX[c & 0xF];
      out += '}';
    } else {
      out.append(text.substr(start, i - start));
    }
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
    line += code + padded + "\x1b[0m " + "\x1b[2m" + escape_for_line(e.target) + ":\x1b[0m ";
  } else {
    line += padded + " " + escape_for_line(e.target) + ": ";
  }
  line += escape_for_line(e.message);
  for (const auto& f : e.fields) {
    line += ' ';
    line += escape_for_line(f.name);
    line += '=';
    line += escape_for_line(f.value);
  }
  return line;
}

void emit(Level level, std::string_view t, std::string_view message, std::vector<Field> fields) {
  std::lock_guard lock(g_mutex);
  if (!g_capture && !g_subscriber) return;
  Event e{level, std::string(t), std::string(message), std::move(fields)};
  if (g_subscriber && g_subscriber->filter.enabled(t, level)) {
    g_subscriber->logger->log(spdlog::level::info, format_line(e, std::chrono::system_clock::now(), g_subscriber->colour));
  }
  if (g_capture) g_capture->push_back(std::move(e));
}

void emergency(std::string_view t, std::string_view message) {
  std::unique_lock lock(g_mutex, std::defer_lock);
  for (int i = 0; i < 50 && !lock.try_lock(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Event e{Level::Error, std::string(t), std::string(message), {}};
  const std::string line = format_line(e, std::chrono::system_clock::now(), colour_from_env()) + "\n";
  if (!lock.owns_lock()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  if (g_subscriber && g_subscriber->filter.enabled(t, Level::Error)) {
    g_subscriber->logger->log(spdlog::level::info, format_line(e, std::chrono::system_clock::now(), g_subscriber->colour));
  }
  if (g_capture) g_capture->push_back(std::move(e));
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
