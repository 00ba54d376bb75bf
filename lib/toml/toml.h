#pragma once
// A TOML 1.1.0 parser that keeps what configuration readers need and general parsers drop:
// the byte range of every key and value, integers beyond 64 bits, numbers that overflow
// (reported only when a reader looks at them), and table entries in ascending byte order.
//
// A parsed document keeps its tables, arrays, keys and strings in a few large blocks that the
// root `Value` owns, so building and freeing a document costs a handful of allocations whatever
// its size. Everything reached through the root (entries, items, keys, string texts) lives in
// those blocks: it stays valid, at the same address, while the document lives, also after the
// root is moved. Copying a `Value` copies the tree under it into blocks of the copy's own.
// Offsets are 32-bit: a document of 4 GiB or more is refused as too large.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace toml {

namespace detail {
struct Storage;
struct Build;
// What a value's payload holds besides the value: the root of a document or a copy owns the
// blocks its payload points into; while a document is built, an entry may stand for a table
// or an array of tables that is laid out only at the end.
enum class Hold : std::uint8_t { nothing, storage, open_table, open_array };
}  // namespace detail

// Byte range [start, end) in the original text (a leading byte-order mark included).
// Kept in 32 bits, as a document is below 4 GiB.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  constexpr Span() = default;
  constexpr Span(std::size_t s, std::size_t e)
      : start(static_cast<std::uint32_t>(s)), end(static_cast<std::uint32_t>(e)) {}
  friend bool operator==(const Span&, const Span&) = default;
};

using u128 = unsigned __int128;

// An integer as written: sign and magnitude. `overflowed` marks a literal outside both the
// signed and the unsigned 128-bit ranges; `magnitude` is then meaningless.
struct Integer {
  u128 magnitude = 0;  // first, so that an integer takes 32 bytes rather than 48
  bool negative = false;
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

// A key or a string value: UTF-8 bytes in the document's memory. It reads as a std::string_view
// and converts to a std::string wherever one is wanted.
class Text {
 public:
  Text() = default;

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char operator[](std::size_t i) const { return data_[i]; }

  std::string_view view() const { return {data_, size_}; }
  std::string str() const { return std::string(data_, size_); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) { return a.view() <=> b; }

  friend std::string operator+(const Text& a, const Text& b) { return a.str().append(b.view()); }
  friend std::string operator+(const Text& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(std::string_view a, const Text& b) { return std::string(a).append(b.view()); }

  friend std::ostream& operator<<(std::ostream& out, const Text& t);

 private:
  friend struct detail::Build;
  Text(const char* data, std::size_t size) : data_(data), size_(size) {}

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Contiguous elements in the document's memory, read-only.
template <typename T>
class Slice {
 public:
  Slice() = default;

  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

 private:
  friend struct detail::Build;
  Slice(const T* data, std::size_t size) : data_(data), size_(size) {}

  const T* data_ = nullptr;
  std::size_t size_ = 0;
};

enum class Kind { string, integer, floating, boolean, date_time, array, table };

class Value;
struct Entry;

// Entries in ascending byte order of their keys, each key once.
struct Table {
  Slice<Entry> entries;

  const Value* find(std::string_view key) const;
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
};

struct Array {
  Slice<Value> items;
  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
};

class Value {
 public:
  // An empty string.
  Value() noexcept : kind_(Kind::string) {}
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const { return kind_; }
  Span span() const { return span_; }

  bool is_string() const { return kind_ == Kind::string; }
  bool is_integer() const { return kind_ == Kind::integer; }
  bool is_float() const { return kind_ == Kind::floating; }
  bool is_boolean() const { return kind_ == Kind::boolean; }
  bool is_date_time() const { return kind_ == Kind::date_time; }
  bool is_array() const { return kind_ == Kind::array; }
  bool is_table() const { return kind_ == Kind::table; }

  // Each accessor requires the matching kind (std::bad_variant_access otherwise).
  const Text& as_string() const { return require(Kind::string), p_.text; }
  const Integer& as_integer() const { return require(Kind::integer), *p_.integer; }
  const Float& as_float() const { return require(Kind::floating), p_.floating; }
  bool as_boolean() const { return require(Kind::boolean), p_.boolean; }
  const DateTime& as_date_time() const { return require(Kind::date_time), *p_.date_time; }
  const Array& as_array() const { return require(Kind::array), p_.array; }
  const Table& as_table() const { return require(Kind::table), p_.table; }

  void set_span(Span span) { span_ = span; }

 private:
  friend struct detail::Build;

  void require(Kind kind) const {
    if (kind_ != kind) throw std::bad_variant_access();
  }

  // The payload of one kind: integers and date-times, larger than the rest, live beside the
  // tree, so that a value stays small.
  union Payload {
    Payload() : text() {}
    Text text;
    const Integer* integer;
    Float floating;
    bool boolean;
    const DateTime* date_time;
    Array array;
    Table table;
  };
  Payload p_;
  Span span_;
  Kind kind_;
  // `storage` on a value that owns its blocks (the root of a parsed document, or a copy): the
  // blocks' owner is kept just before the memory the payload points to, so a value stays small.
  detail::Hold hold_ = detail::Hold::nothing;
};

struct Entry {
  Text key;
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
