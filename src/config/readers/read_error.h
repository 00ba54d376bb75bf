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
#include "src/base/masked_text.h"

namespace halvoro::config {

class TomlReadError {
 public:
  // The message marks what it quotes of the document (`MaskedText::quoted`); a literal is the
  // reader's own text.
  explicit TomlReadError(MaskedText message, std::optional<toml::Span> span = std::nullopt)
      : message_(std::move(message)), span_(span) {}

  const std::string& message() const { return message_.text(); }
  // The message with everything it quotes of the document masked.
  const std::string& masked_message() const { return message_.masked(); }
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
  // The same text for log lines (and for a pasted setup on screen), quoting nothing of the
  // document but what is proved a key of the configuration or punctuation: on the quoted line
  // everything after the first '=' is masked, and so is the whole line when it has none or starts
  // inside a multi-line string; before the '=', only keys the configuration model defines, dots,
  // brackets and blanks stay. The message's quoted parts and unknown keys of the key path are
  // masked too. One '*' per character, so the carets still point at the fault.
  std::string log_text() const;

  friend bool operator==(const TomlReadError& a, const TomlReadError& b) {
    return a.message_ == b.message_ && a.span_ == b.span_ && a.keys_ == b.keys_ &&
           (a.source_ ? std::optional<std::string>(*a.source_) : std::nullopt) ==
               (b.source_ ? std::optional<std::string>(*b.source_) : std::nullopt);
  }

 private:
  std::string render(bool mask) const;

  MaskedText message_;
  std::optional<toml::Span> span_;
  std::vector<std::string> keys_;
  std::shared_ptr<const std::string> source_;
};

template <typename T>
using TomlResult = std::expected<T, TomlReadError>;

struct JsonReadError {
  // The message marks what it quotes of the value (`MaskedText::quoted`).
  JsonReadError(MaskedText text) : message(text.text()), masked(text.masked()) {}  // NOLINT

  std::string message;
  // The message with everything it quotes of the value masked: the form for logs and the service.
  std::string masked;
  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;
};

template <typename T>
using JsonResult = std::expected<T, JsonReadError>;

// `text` with the contents of every string (basic, literal and both multi-line forms; comments
// open none) replaced by one '*' per character, found by lexing from the start. Quotes, line
// breaks and everything outside strings stay, so lines and columns keep their place.
std::string mask_toml_strings(std::string_view text);

// Whether the same lexing finds `line_start` (the first byte of a line) inside a multi-line string.
bool starts_inside_toml_string(std::string_view text, std::size_t line_start);

// One line of a document as a log may quote it (see `TomlReadError::log_text`); `inside_string`
// says that the line starts inside a multi-line string. The result has as many characters as
// `line`.
std::string mask_toml_error_line(std::string_view line, bool inside_string);

// Whether `key` is a key of some record of the configuration or of a content file: the only
// document text a log may show unmasked.
bool is_configuration_key(std::string_view key);

// A text in double quotes as the error texts quote it: \" \\ \0 \t \r \n, and \u{hex} for other
// characters that do not print (control, format, private-use, unassigned, separators but the
// space). `text` must be valid UTF-8.
std::string debug_quoted(std::string_view text);
// The same, as the quoted part of a message: the quotes are the reader's, the rest the document's.
MaskedText quoted_string(std::string_view text);

// The UTF-8 decoder's description of the first fault in `bytes`, or nothing when they are valid:
// "invalid utf-8 sequence of {n} bytes from index {i}" / "incomplete utf-8 byte sequence from
// index {i}".
std::optional<std::string> utf8_error_message(std::string_view bytes);

}  // namespace halvoro::config
