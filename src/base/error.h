#pragma once
// The error type of every operation that can fail: a message and the chain of its causes.

#include <expected>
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
    causes_.push_back(std::move(cause));
    return *this;
  }
  // Wraps this error under a new outer message: the old message becomes the first cause.
  Error context(std::string outer) const {
    Error e(std::move(outer));
    e.causes_.reserve(causes_.size() + 1);
    e.causes_.push_back(message_);
    e.causes_.insert(e.causes_.end(), causes_.begin(), causes_.end());
    return e;
  }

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
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace halvoro
