#pragma once
// The error type of every operation that can fail: a message and the chain of its causes.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvoro {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }
  // Causes from the nearest to the deepest.
  const std::vector<std::string>& causes() const { return causes_; }

  // Adds a deeper cause at the end of the chain.
  Error& caused_by(std::string cause) {
    if (log_text_) *log_text_ += ": " + cause;
    causes_.push_back(std::move(cause));
    return *this;
  }
  // Wraps this error under a new outer message: the old message becomes the first cause.
  Error context(std::string outer) const {
    Error e(std::move(outer));
    e.causes_.reserve(causes_.size() + 1);
    e.causes_.push_back(message_);
    e.causes_.insert(e.causes_.end(), causes_.begin(), causes_.end());
    if (log_text_) e.log_text_ = e.message_ + ": " + *log_text_;
    return e;
  }

  // The whole error as a log line may show it, when that differs from `to_string` (a configuration
  // error keeps the owner's text for the device but logs none of its strings).
  Error& with_log_text(std::string text) {
    log_text_ = std::move(text);
    return *this;
  }
  std::string log_text() const { return log_text_ ? *log_text_ : to_string(); }

  // "message: cause: cause"
  std::string to_string(std::string_view separator = ": ") const {
    std::string out = message_;
    for (const auto& c : causes_) {
      out += separator;
      out += c;
    }
    return out;
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
  std::optional<std::string> log_text_;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace halvoro
