#pragma once
// A message that quotes outside text (a configuration value, a server's reply), built in two forms
// side by side: `text()` as written, for the owner on the device, and `masked()` for log lines and
// for the service, where every quoted character is a '*'. Which parts are quoted is decided where
// the message is put together, never by looking at the finished text.

#include <string>
#include <string_view>
#include <utility>

namespace halvoro {

// One '*' per character of `text` (and one per stretch of bytes that is not valid UTF-8); nothing
// of the text stays, not even its line breaks.
std::string mask_characters(std::string_view text);

class MaskedText {
 public:
  MaskedText() = default;
  // A literal is the system's own text: it reads the same in both forms.
  MaskedText(const char* own) : text_(own), masked_(own) {}  // NOLINT(google-explicit-constructor)

  // The system's own text, built at run time (a number, a key the model defines).
  static MaskedText own(std::string_view text) { return MaskedText(std::string(text), std::string(text)); }
  // Outside text: shown as it is in `text()`, masked character by character in `masked()`.
  static MaskedText quoted(std::string_view outside) {
    return MaskedText(std::string(outside), mask_characters(outside));
  }
  const std::string& text() const { return text_; }
  const std::string& masked() const { return masked_; }

  MaskedText& operator+=(const MaskedText& more) {
    text_ += more.text_;
    masked_ += more.masked_;
    return *this;
  }
  friend MaskedText operator+(MaskedText a, const MaskedText& b) { return a += b; }

  friend bool operator==(const MaskedText&, const MaskedText&) = default;

 private:
  MaskedText(std::string text, std::string masked) : text_(std::move(text)), masked_(std::move(masked)) {}

  std::string text_;
  std::string masked_;
};

}  // namespace halvoro
