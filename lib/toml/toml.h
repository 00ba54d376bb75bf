#pragma once
// A TOML 1.1.0 parser that keeps what configuration readers need and general parsers drop:
// the byte range of every key and value, integers beyond 64 bits, numbers that overflow
// (reported only when a reader looks at them), and table entries in ascending byte order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace toml {

// Byte range [start, end) in the original text (a leading byte-order mark included).
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

using u128 = unsigned __int128;

// An integer as written: sign and magnitude. `overflowed` marks a literal outside both the
// signed and the unsigned 128-bit ranges; `magnitude` is then meaningless.
struct Integer {
  bool negative = false;
  u128 magnitude = 0;
  bool overflowed = false;

  bool fits_i64() const;
  bool fits_u64() const;
  bool fits_i128() const;
  std::int64_t as_i64() const;   // requires fits_i64()
  std::uint64_t as_u64() const;  // requires fits_u64()
  // Decimal text with its "-" ("0" for negative zero).
  std::string to_string() const;
};

// A float; `overflowed` marks a literal whose magnitude lies beyond the double range (a literal
// too small for a double reads as a signed zero or a subnormal, without a flag).
struct Float {
  double value = 0.0;
  bool overflowed = false;
};

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  friend bool operator==(const Time&, const Time&) = default;
};

enum class DateTimeKind { offset_date_time, local_date_time, local_date, local_time };

struct DateTime {
  DateTimeKind kind = DateTimeKind::local_date;
  Date date;               // unused for local_time
  Time time;               // unused for local_date
  int offset_minutes = 0;  // offset_date_time only; "Z" is 0
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class Kind { string, integer, floating, boolean, date_time, array, table };

class Value;
struct Entry;

// Entries in ascending byte order of their keys, each key once.
struct Table {
  std::vector<Entry> entries;

  const Value* find(std::string_view key) const;
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
};

struct Array {
  std::vector<Value> items;
  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
};

class Value {
 public:
  using Data = std::variant<std::string, Integer, Float, bool, DateTime, Array, Table>;

  Value() = default;
  Value(Data data, Span span) : data_(std::move(data)), span_(span) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  Span span() const { return span_; }

  bool is_string() const { return kind() == Kind::string; }
  bool is_integer() const { return kind() == Kind::integer; }
  bool is_float() const { return kind() == Kind::floating; }
  bool is_boolean() const { return kind() == Kind::boolean; }
  bool is_date_time() const { return kind() == Kind::date_time; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_table() const { return kind() == Kind::table; }

  // Each accessor requires the matching kind.
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Integer& as_integer() const { return std::get<Integer>(data_); }
  const Float& as_float() const { return std::get<Float>(data_); }
  bool as_boolean() const { return std::get<bool>(data_); }
  const DateTime& as_date_time() const { return std::get<DateTime>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Table& as_table() const { return std::get<Table>(data_); }

  Data& data() { return data_; }
  const Data& data() const { return data_; }
  void set_span(Span span) { span_ = span; }

 private:
  Data data_;
  Span span_;
};

struct Entry {
  std::string key;
  Span key_span;
  Value value;
};

struct ParseError {
  std::string message;
  Span span;
};

// Tables and arrays nested deeper than this are a syntax error rather than a stack overflow.
inline constexpr std::size_t MAX_DEPTH = 128;

// Parses a whole document. The root is a table; its span covers the whole text.
std::expected<Value, ParseError> parse(std::string_view text);

}  // namespace toml
