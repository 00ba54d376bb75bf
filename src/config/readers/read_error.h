#pragma once
// The errors of the configuration readers: `TomlReadError` (message, byte span, key path, source
// text; rendered with the offending line and carets) and `JsonReadError` (one message).

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/toml/toml.h"

namespace halvoro::config {

class TomlReadError {
 public:
  explicit TomlReadError(std::string message, std::optional<toml::Span> span = std::nullopt)
      : message_(std::move(message)), span_(span) {}

  const std::string& message() const { return message_; }
  const std::optional<toml::Span>& span() const { return span_; }
  // From the document's top inwards.
  const std::vector<std::string>& keys() const { return keys_; }
  const std::shared_ptr<const std::string>& source() const { return source_; }

  TomlReadError& set_span_if_none(toml::Span span) {
    if (!span_) span_ = span;
    return *this;
  }
  TomlReadError& prepend_key(std::string key) {
    keys_.insert(keys_.begin(), std::move(key));
    return *this;
  }
  TomlReadError& set_source(std::shared_ptr<const std::string> source) {
    source_ = std::move(source);
    return *this;
  }

  // "TOML parse error at line L, column C", the line with carets, the message; every line ends
  // with a line feed. Without a position: the message and, for a non-empty key path, "in `a.b`".
  std::string text() const;
  // The same text for log lines, showing no string content at all: in the quoted line and in the
  // message the contents of every string are masked (`mask_toml_strings`). A credential pasted
  // anywhere, under any key or spelling, so never reaches a log.
  std::string log_text() const;

  friend bool operator==(const TomlReadError& a, const TomlReadError& b) {
    return a.message_ == b.message_ && a.span_ == b.span_ && a.keys_ == b.keys_ &&
           (a.source_ ? std::optional<std::string>(*a.source_) : std::nullopt) ==
               (b.source_ ? std::optional<std::string>(*b.source_) : std::nullopt);
  }

 private:
  std::string render(bool mask) const;

  std::string message_;
  std::optional<toml::Span> span_;
  std::vector<std::string> keys_;
  std::shared_ptr<const std::string> source_;
};

template <typename T>
using TomlResult = std::expected<T, TomlReadError>;

struct JsonReadError {
  std::string message;
  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;
};

template <typename T>
using JsonResult = std::expected<T, JsonReadError>;

// `text` with the contents of every string (basic, literal and both multi-line forms; comments
// open none) replaced by one '*' per character, found by lexing from the start. Quotes, line
// breaks and everything outside strings stay, so lines and columns keep their place.
std::string mask_toml_strings(std::string_view text);

// A text in double quotes as the error texts quote it: \" \\ \0 \t \r \n, and \u{hex} for other
// characters that do not print (control, format, private-use, unassigned, separators but the
// space). `text` must be valid UTF-8.
std::string debug_quoted(std::string_view text);

// The UTF-8 decoder's description of the first fault in `bytes`, or nothing when they are valid:
// "invalid utf-8 sequence of {n} bytes from index {i}" / "incomplete utf-8 byte sequence from
// index {i}".
std::optional<std::string> utf8_error_message(std::string_view bytes);

}  // namespace halvoro::config
