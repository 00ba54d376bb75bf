#pragma once
// The parser: one pass over the text that writes the document as it goes. scan.cpp reads blank
// space, comments, keys and strings; scalars.cpp numbers, dates and times; document.cpp holds the
// grammar of headers, key/value pairs, arrays and inline tables; tables.cpp builds the tables and
// lays them out.
//
// Building: a key/value pair is written once, as the document's own entry, to one of two pools
// in the document: pairs under a header (or at the top) to one, entries that headers make to the
// other, so that a table's entries usually lie side by side in one of them and are used where
// they are, sorted in place at the end. A table whose entries lie apart (a parent of headers, a
// table of dotted keys) is gathered into a block of its own then. An inline table's entries go to
// a stack that is popped at its `}`, once they are copied out sorted. A key is found in a small
// table by walking its entries, and in a large one through a hash index of its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "lib/toml/build.h"
#include "lib/toml/storage.h"
#include "lib/toml/toml.h"

namespace toml::detail {

using Raw = Build::Raw;

struct Failure {
  ParseError error;
};

inline constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

inline Span span_of(std::size_t start, std::size_t end) {
  return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

inline constexpr struct BareKeyChars {
  bool of[256] = {};
  constexpr BareKeyChars() {
    for (int c = 0; c < 256; ++c)
      of[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
} BARE_KEY_CHARS;
inline bool is_bare_key_char(char c) { return BARE_KEY_CHARS.of[static_cast<unsigned char>(c)]; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// Characters that may not appear raw in comments and strings.
inline bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i);

// A growing array of plain elements in a storage: growing copies it, the old room stays unused.
// `front` bytes of room stay free in front of the elements.
template <typename T>
struct Stack {
  T* at = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  Storage* storage = nullptr;
  std::size_t front = 0;

  void reserve(std::size_t n) {
    if (n <= capacity) return;
    n = std::max(n, capacity * 2);
    T* grown = reinterpret_cast<T*>(static_cast<char*>(storage->allocate(front + n * sizeof(T))) + front);
    if (size > 0) std::memcpy(static_cast<void*>(grown), static_cast<const void*>(at), size * sizeof(T));
    at = grown;
    capacity = n;
  }
  T& push() {
    if (size == capacity) reserve(capacity < 8 ? 16 : capacity * 2);
    return at[size++];
  }
  T& operator[](std::size_t i) { return at[i]; }
  const T& operator[](std::size_t i) const { return at[i]; }
};

enum class Origin : std::uint8_t {
  implicit,  // created as a parent of a header: may still be defined by its own header once
  header,    // defined by a [header] or as an [[array]] element
  dotted,    // created by a dotted key: extendable by dotted keys of the same section only
};

// Where an entry is written (the top two bits of its reference).
enum Pool : std::uint32_t { PAIRS = 0, HEADERS = 1, INLINE = 2 };
inline constexpr std::uint32_t POOL_SHIFT = 30;
inline constexpr std::uint32_t POOL_INDEX = (std::uint32_t{1} << POOL_SHIFT) - 1;

struct BTable {
  Span span;
  std::uint32_t first = NONE;  // entries in the order written
  std::uint32_t last = NONE;
  std::uint32_t count = 0;
  std::uint32_t next_element = NONE;  // the next table of the same array of tables
  std::uint32_t index = NONE;         // the hash index of a large table
  std::uint16_t depth = 0;
  Origin origin = Origin::implicit;
  std::uint8_t pool = PAIRS;  // where its key/value pairs go
};

struct BTableArray {
  std::uint32_t first = NONE;
  std::uint32_t last = NONE;
  std::uint32_t count = 0;
};

// Open addressing, each slot the upper half of the key's hash and its entry reference plus one
// (0 is free), at most half full.
struct Index {
  std::uint64_t* slots;
  std::uint32_t mask;
};

struct KeyPart {
  Text text;
  Span span;
};

// The first sixteen bytes of a key as two numbers (zero-padded): they decide most comparisons
// of a sort without touching the keys.
struct Keyed {
  std::uint64_t high;
  std::uint64_t low;
  const Entry* entry;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}
  Value run();

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::unique_ptr<Storage> storage_;  // the document's
  std::unique_ptr<Storage> own_scratch_;
  Storage* scratch_ = nullptr;  // the builder's: the document's storage for a small document
  char* chars_ = nullptr;       // the document's character block, s_.size() bytes
  std::size_t chars_used_ = 0;

  Stack<Entry> pools_[3];
  Stack<std::uint32_t> links_[3];  // per entry, the next entry of its table
  Stack<BTable> tables_;
  Stack<BTableArray> table_arrays_;
  Stack<Index> indices_;
  Stack<Raw> items_;     // the items of the arrays being read, innermost last
  Stack<Keyed> order_;   // a table's entries being sorted
  Stack<Keyed> merged_;  // room to merge them
  Stack<const Entry*> laid_;  // per table, where its entries were laid out
  Stack<KeyPart> parts_;  // the key being read; reused from key to key
  std::string number_;   // the digits of the number being read

  // ---- tables.cpp: building and laying out
  struct Lines {
    std::size_t lines;
    std::size_t headers;  // lines that open with `[`
  };
  void reserve_for_lines(Lines counted);
  Entry& entry(std::uint32_t ref) { return pools_[ref >> POOL_SHIFT][ref & POOL_INDEX]; }
  std::uint32_t& link(std::uint32_t ref) { return links_[ref >> POOL_SHIFT][ref & POOL_INDEX]; }
  std::uint32_t find(std::uint32_t table, std::string_view key, std::uint64_t& hash);
  std::uint32_t add(std::uint32_t table, Pool pool, const KeyPart& key, const Raw& value, std::uint64_t hash);
  void index_slot(Index& index, std::uint64_t slot);
  void build_index(std::uint32_t table);
  std::uint32_t new_table(Origin origin, Span span, std::size_t depth, std::uint8_t pool);
  std::uint32_t new_table_array();
  void append_element(std::uint32_t array, std::uint32_t table);
  void resolve(Entry& e);
  void sort_in_place(Entry* entries, std::size_t n);
  Keyed* sort_keys(std::size_t n);
  void gather_sorted(std::uint32_t table, Entry* out);
  void lay_out_from(std::uint32_t first);
  const Entry* close(std::uint32_t table);
  Value finish();

  // ---- scan.cpp: text
  [[noreturn]] void fail(std::string message, Span span);
  [[noreturn]] void fail(std::string message, std::size_t start, std::size_t end) {
    fail(std::move(message), span_of(start, end));
  }
  [[noreturn]] void fail_here(std::string message);
  bool eof() const { return pos_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  Lines check_text();  // checks the UTF-8 and counts the lines
  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  void newline(const char* message);
  void skip_comment();
  void skip_ws_comments_newlines();
  void check_depth(std::size_t depth);
  char* out();
  Text written(char* start, char* end);
  KeyPart simple_key();
  void dotted_key();
  void escape(char*& w);
  void raw_char(char*& w);
  void plain_run(char*& w, char quote, bool escapes);
  Text basic_string();
  Text literal_string();
  Text multiline(char quote);

  // ---- scalars.cpp: numbers, dates and times
  void digits(std::string& out, bool (*accept)(char), const char* what);
  Raw number();
  Raw integer(bool negative, std::string_view digits, int base, Span span);
  int fixed_digits(int n, const char* what);
  Time time_part(std::size_t start);
  Raw date_time(const DateTime& dt, Span span);
  Raw time_value();
  void end_of_date_time(std::size_t start);
  Raw date_value();

  // ---- document.cpp: the grammar of the document
  std::uint32_t descend_for_header(std::uint32_t t, const KeyPart& part, Span header);
  std::uint32_t header();
  void keyval(std::uint32_t t, std::size_t depth);
  Raw value(std::size_t depth);
  Raw array(std::size_t depth);
  Raw inline_table(std::size_t depth);
};

}  // namespace toml::detail
