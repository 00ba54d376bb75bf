#pragma once
// Structured logging: events with a level, a target naming the module, a message and name=value
// fields. One subscriber per process writes a line per event that passes the filter from
// HALVORO_LOG; tests capture events with CaptureSink.
//
// Every line is bounded by construction, whatever an event carries: its target, message and each
// field are cut at MAX_LOG_TEXT_BYTES, and at most MAX_LOG_FIELDS fields are written. The board's
// credentials, once registered, are written as asterisks wherever they appear in a line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::log {

enum class Level { Trace, Debug, Info, Warn, Error };

namespace target {
inline constexpr std::string_view APP = "halvoro::app";
inline constexpr std::string_view CONFIG = "halvoro::config";
inline constexpr std::string_view DATA = "halvoro::data";
inline constexpr std::string_view IOS_HOST = "halvoro::ios_host";
inline constexpr std::string_view EXTERNAL_DISPLAY = "halvoro::external_display";
inline constexpr std::string_view UI = "halvoro::ui";
// The windowing and event-loop layer; by default it logs errors only.
inline constexpr std::string_view SHELL = "shell";
}  // namespace target

struct Field {
  std::string name;
  std::string value;
  friend bool operator==(const Field&, const Field&) = default;
};

struct Event {
  Level level;
  std::string target;
  std::string message;
  std::vector<Field> fields;
  friend bool operator==(const Event&, const Event&) = default;
};

// A part of a line longer than this (as written, escapes included) is cut and ends with "…" and
// the part's full length: "… (1048576 bytes)".
inline constexpr std::size_t MAX_LOG_TEXT_BYTES = 1024;
inline constexpr std::size_t MAX_LOG_FIELDS = 16;
// No line is longer: the time and level, the target, the message, the fields and the note of the
// fields left out.
inline constexpr std::size_t MAX_LOG_LINE_BYTES = 64 + (2 + 2 * MAX_LOG_FIELDS) * (MAX_LOG_TEXT_BYTES + 32) + 64;

// A credential of the board (the remote client's token when it loads or receives one): from now on
// every line shows as asterisks any run of MIN_SECRET_BYTES or more of its characters, whatever
// path it took into the event (a server's redirect, curl's own text, a number the server sent
// back) and however that path changed it: ASCII case, '-' and '_' swapped, dots put between its
// characters (host labels) or some of them percent-encoded. The last MAX_SECRETS registered stay,
// so a token replaced by a rotation is still hidden. Texts shorter than MIN_SECRET_BYTES are not
// taken: they would blot out ordinary words.
inline constexpr std::size_t MAX_SECRETS = 8;
inline constexpr std::size_t MIN_SECRET_BYTES = 8;
void register_secret(std::string_view secret);
// The text with every such run of a registered secret replaced by asterisks, one per byte.
std::string redact_secrets(std::string_view text);

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});
inline void error(std::string_view t, std::string_view m, std::vector<Field> f = {}) { emit(Level::Error, t, m, std::move(f)); }
inline void warn(std::string_view t, std::string_view m, std::vector<Field> f = {}) { emit(Level::Warn, t, m, std::move(f)); }
inline void info(std::string_view t, std::string_view m, std::vector<Field> f = {}) { emit(Level::Info, t, m, std::move(f)); }
inline void debug(std::string_view t, std::string_view m, std::vector<Field> f = {}) { emit(Level::Debug, t, m, std::move(f)); }

// `target=level` directives separated by commas; a bare level sets the default. A directive's target
// matches every target it is a prefix of; the longest match wins.
class Filter {
 public:
  static std::optional<Filter> parse(std::string_view text);
  // Info for everything, Error only for the windowing layer.
  static Filter default_filter();
  // The filter from HALVORO_LOG, or the default when absent or unparsable.
  static Filter from_env();
  bool enabled(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string target;       // empty: every target
    std::optional<Level> max;  // nullopt: off
  };
  std::vector<Directive> directives_;
};

// A failure that is tried again on a schedule (a file looked at every few seconds, a weather
// refresh, a synchronisation): logged when it starts and whenever its text changes, not at every
// try. A changed text carries `repeats` = how often the previous one came again unlogged; the end
// of the failure is logged once, with its repeats. One per thing that can fail.
class RepeatedFailure {
 public:
  explicit RepeatedFailure(std::string_view target, Level level = Level::Warn) : target_(target), level_(level) {}

  // A try that failed with `text`.
  void failed(std::string_view text);
  // A try that worked: when a failure was going on, `ended` is logged at info level.
  void succeeded(std::string_view ended);

  bool failing() const { return text_.has_value(); }
  // Tries of the current failure since its text was logged.
  std::uint64_t repeats() const { return repeats_; }

 private:
  std::string target_;
  Level level_;
  std::optional<std::string> text_;
  std::uint64_t repeats_ = 0;
};

// For the last line before the process ends (the panic hook): like error(), but it never waits
// for a logging call the failing thread may itself have been inside; the line then goes straight
// to standard error.
void emergency(std::string_view target, std::string_view message);

// Installs the process's subscriber (filter from HALVORO_LOG, colour unless NO_COLOR is non-empty).
// Returns false when one was already installed.
bool install_subscriber();
bool subscriber_installed();
bool enabled(std::string_view target, Level level);

// "2026-12-16T02:10:13.123456Z  INFO halvoro::config: message name=value". The target, the
// message and the fields pass through `escape_for_line` first, so whatever text an event carries
// it stays one line, free of terminal escapes, each part cut at MAX_LOG_TEXT_BYTES and the fields
// after the first MAX_LOG_FIELDS left out ("(3 more fields)"). Secrets are not looked for here:
// the sink replaces them before it formats.
std::string format_line(const Event& event, std::chrono::system_clock::time_point when, bool colour);
// Control characters written escaped ("\n", "\r", "\t", else "\x1b" for C0 and DEL,
// "\u{9b}" for C1, "\u{2028}"/"\u{2029}" for the line and paragraph separators); bytes that are
// not valid UTF-8 as U+FFFD. Everything else is kept as it is.
std::string escape_for_line(std::string_view text);
// The same, cut so that the result (with its ending) stays within `max_bytes` + 32: when the
// escaped text is longer, a prefix that splits no escape and no character, then "… ({n} bytes)"
// with n the length of `text`.
std::string escape_for_line(std::string_view text, std::size_t max_bytes);
bool colour_from_env();
std::string_view level_name(Level level);

// While alive, records every event (whatever the filter says). One at a time.
class CaptureSink {
 public:
  CaptureSink();
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;
  // The events so far, held by the sink: every call returns the same vector, brought up to date,
  // so `events().begin()` and `events().end()` of two calls belong together. It changes only
  // when an event was logged since the last call, or on clear().
  const std::vector<Event>& events() const;
  void clear();

 private:
  mutable std::vector<Event> snapshot_;
};

}  // namespace halvoro::log
