#include "lib/toml/toml.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <deque>
#include <functional>
#include <iterator>

namespace toml {

// ---------------------------------------------------------------------------------------------
// [Integer]

namespace {
constexpr u128 U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr u128 I64_NEG_MAX = u128(1) << 63;    // magnitude of the smallest i64
constexpr u128 I128_NEG_MAX = u128(1) << 127;  // magnitude of the smallest i128
}  // namespace

bool Integer::fits_i64() const {
  if (overflowed) return false;
  return negative ? magnitude <= I64_NEG_MAX : magnitude < I64_NEG_MAX;
}
bool Integer::fits_u64() const { return !overflowed && (!negative || magnitude == 0) && magnitude <= U64_MAX; }
bool Integer::fits_i128() const {
  if (overflowed) return false;
  return negative ? magnitude <= I128_NEG_MAX : magnitude < I128_NEG_MAX;
}
std::int64_t Integer::as_i64() const {
  if (negative) return magnitude == I64_NEG_MAX ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}
std::uint64_t Integer::as_u64() const { return static_cast<std::uint64_t>(magnitude); }

std::string Integer::to_string() const {
  if (magnitude == 0) return "0";
  std::string digits;
  for (u128 m = magnitude; m != 0; m /= 10) digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

const Value* Table::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const Entry& e, std::string_view k) { return std::string_view(e.key) < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &it->value;
}

// ---------------------------------------------------------------------------------------------
// [Builder tree] Tables stay open for headers and dotted keys until the end of the document, so
// they are built in an arena with stable addresses and turned into sorted `Table`s at the end.
// Scalars live in their entry; nothing of the builder is freed until the result is whole, so the
// result's allocations never interleave with the builder's frees.

namespace {

enum class Origin : std::uint8_t {
  implicit,  // created as a parent of a header: may still be defined by its own header once
  header,    // defined by a [header] or as an [[array]] element
  dotted,    // created by a dotted key: extendable by dotted keys of the same section only
};

enum class Shape : std::uint8_t { value, table, table_array };

// Small, so that a large table's entries stay compact: the key's bytes live in the arena's key
// buffer and a scalar in its value list.
struct BEntry {
  std::uint32_t key_offset = 0;
  std::uint32_t key_size = 0;
  Span key_span;
  Span span;  // table_array: the span of its first header
  std::uint32_t index = 0;  // value: the arena value; table: the arena table; table_array: its list
  Shape shape = Shape::value;
};

constexpr std::size_t LINEAR_FIND = 8;

struct BTable {
  Origin origin = Origin::implicit;
  Span span;
  std::size_t depth = 0;
  std::vector<BEntry> entries;
  // Once the table grows: open addressing over `entries`, each slot the upper half of the key's
  // hash and the entry's index plus one (0 is free), at most half full, so lookups and insertions
  // stay constant time and a probe touches an entry only when the hash matches.
  std::vector<std::uint64_t> slots;
};

// Values in blocks of a fixed size: growing never moves them, and the blocks are small enough to
// come from the reused heap instead of fresh pages.
class ValueBlocks {
 public:
  std::uint32_t push(Value v) {
    if (size_ % BLOCK == 0) blocks_.push_back(std::make_unique<Value[]>(BLOCK));
    blocks_.back()[size_ % BLOCK] = std::move(v);
    return static_cast<std::uint32_t>(size_++);
  }
  Value& operator[](std::size_t i) { return blocks_[i / BLOCK][i % BLOCK]; }

 private:
  static constexpr std::size_t BLOCK = 512;
  std::vector<std::unique_ptr<Value[]>> blocks_;
  std::size_t size_ = 0;
};

// Every table, array of tables, key and scalar of one document, addressed by index.
struct Arena {
  std::deque<BTable> tables;
  std::deque<std::vector<std::uint32_t>> table_arrays;
  ValueBlocks values;
  std::string keys;

  static std::uint64_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  std::string_view key_of(const BEntry& e) const { return {keys.data() + e.key_offset, e.key_size}; }

  static void place(BTable& t, std::uint64_t h, std::size_t i) {
    const std::size_t mask = t.slots.size() - 1;
    std::size_t at = h & mask;
    while (t.slots[at] != 0) at = (at + 1) & mask;
    t.slots[at] = (h & ~std::uint64_t{0xFFFFFFFF}) | static_cast<std::uint32_t>(i + 1);
  }
  void rebuild_slots(BTable& t) {
    // Sized for the room the entries already have, so a table reserved up front is hashed once.
    std::size_t size = 32;
    while (size < std::max(t.entries.size(), t.entries.capacity()) * 2 + 2) size *= 2;
    t.slots.assign(size, 0);
    for (std::size_t i = 0; i < t.entries.size(); ++i) place(t, hash(key_of(t.entries[i])), i);
  }

  // Valid until the next add to this table.
  BEntry* find(BTable& t, std::string_view key) {
    if (t.entries.size() <= LINEAR_FIND) {
      for (auto& e : t.entries)
        if (key_of(e) == key) return &e;
      return nullptr;
    }
    if (t.slots.empty()) rebuild_slots(t);
    const std::uint64_t h = hash(key);
    const std::uint64_t tag = h & ~std::uint64_t{0xFFFFFFFF};
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t at = h & mask; t.slots[at] != 0; at = (at + 1) & mask) {
      if ((t.slots[at] & ~std::uint64_t{0xFFFFFFFF}) != tag) continue;
      BEntry& e = t.entries[static_cast<std::uint32_t>(t.slots[at]) - 1];
      if (key_of(e) == key) return &e;
    }
    return nullptr;
  }
  BEntry& add(BTable& t, std::string_view key, Span key_span) {
    BEntry& e = t.entries.emplace_back();
    e.key_offset = static_cast<std::uint32_t>(keys.size());
    e.key_size = static_cast<std::uint32_t>(key.size());
    keys.append(key);
    e.key_span = key_span;
    if (!t.slots.empty()) {
      if (t.entries.size() * 2 + 2 > t.slots.size()) rebuild_slots(t);
      else place(t, hash(key), t.entries.size() - 1);
    }
    return e;
  }
  std::uint32_t add_value(Value v) { return values.push(std::move(v)); }

  std::uint32_t new_table(Origin origin, Span span, std::size_t depth) {
    BTable& t = tables.emplace_back();
    t.origin = origin;
    t.span = span;
    t.depth = depth;
    return static_cast<std::uint32_t>(tables.size() - 1);
  }
  std::uint32_t new_table_array() {
    table_arrays.emplace_back();
    return static_cast<std::uint32_t>(table_arrays.size() - 1);
  }

  Value finish_entry(const BEntry& e) {
    switch (e.shape) {
      case Shape::value: return std::move(values[e.index]);
      case Shape::table: return finish(e.index);
      case Shape::table_array: {
        const auto& list = table_arrays[e.index];
        Array a;
        a.items.reserve(list.size());
        for (std::uint32_t t : list) a.items.push_back(finish(t));
        return Value(std::move(a), e.span);
      }
    }
    return {};
  }

  // The table's entries in ascending byte order of their keys.
  Value finish(std::uint32_t index) {
    BTable& t = tables[index];
    const std::size_t n = t.entries.size();
    // Sorted as (key, index) pairs, which are much smaller than entries and hold their key.
    // The key's first eight bytes as a number decide most comparisons without touching the key.
    struct Keyed {
      std::uint64_t prefix;
      std::string_view key;
      std::uint32_t index;
    };
    auto less = [](const Keyed& a, const Keyed& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return a.key < b.key;
    };
    auto prefix_of = [](std::string_view key) {
      std::uint64_t p = 0;
      for (std::size_t i = 0; i < 8; ++i)
        p = (p << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
      return p;
    };
    Keyed small[LINEAR_FIND * 2];
    std::vector<Keyed> large;
    Keyed* order = small;
    if (n > std::size(small)) {
      large.resize(n);
      order = large.data();
    }
    bool sorted = true;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view key = key_of(t.entries[i]);
      order[i] = {prefix_of(key), key, static_cast<std::uint32_t>(i)};
      if (i > 0 && less(order[i], order[i - 1])) sorted = false;
    }
    if (!sorted) {
      if (n <= std::size(small)) {
        for (std::size_t i = 1; i < n; ++i)
          for (std::size_t j = i; j > 0 && less(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
      } else {
        std::stable_sort(order, order + n, less);
      }
    }
    Table out;
    out.entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const BEntry& e = t.entries[order[i].index];
      out.entries.push_back(Entry{std::string(order[i].key), e.key_span, finish_entry(e)});
    }
    return Value(std::move(out), t.span);
  }
};

struct KeyPart {
  std::string text;
  Span span;
};

struct Failure {
  ParseError error;
};

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

double parse_c_double(const std::string& text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Value run() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    check_utf8();
    arena_.new_table(Origin::header, {0, s_.size()}, 0);
    // Room for a root entry per header line: a document of many tables then never moves the root's
    // entries while it grows (a few bytes per header too many for the others).
    root().entries.reserve(header_lines());
    BTable* current = &root();
    while (true) {
      skip_ws();
      if (eof()) break;
      char c = peek();
      if (c == '#') {
        skip_comment();
      } else if (c == '\n' || c == '\r') {
        // handled below
      } else if (c == '[') {
        current = header();
      } else {
        keyval(*current, current->depth);
      }
      skip_ws();
      if (!eof() && peek() == '#') skip_comment();
      if (eof()) break;
      newline("expected a newline after the value");
    }
    return arena_.finish(0);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  Arena arena_;
  std::vector<KeyPart> parts_;  // the key being read; reused from key to key

  BTable& root() { return arena_.tables.front(); }

  std::size_t header_lines() const {
    std::size_t count = 0;
    for (const char* p = s_.data(); p != nullptr;) {
      const std::size_t rest = static_cast<std::size_t>(s_.data() + s_.size() - p);
      const void* next = std::memchr(p, '\n', rest);
      if (next == nullptr) break;
      p = static_cast<const char*>(next) + 1;
      if (p < s_.data() + s_.size() && *p == '[') ++count;
    }
    return count;
  }

  [[noreturn]] void fail(std::string message, Span span) { throw Failure{{std::move(message), span}}; }
  [[noreturn]] void fail_here(std::string message) {
    fail(std::move(message), {pos_, std::min(pos_ + 1, std::max(s_.size(), pos_))});
  }

  bool eof() const { return pos_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  void check_utf8() {
    for (std::size_t i = pos_; i < s_.size();) {
      std::size_t n = utf8_sequence(s_, i);
      if (n == 0) fail("invalid UTF-8", {i, i + 1});
      i += n;
    }
  }

  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  void newline(const char* message) {
    if (peek() == '\n') ++pos_;
    else if (peek() == '\r' && peek(1) == '\n') pos_ += 2;
    else fail_here(message);
  }
  // Characters that may not appear raw in comments and strings.
  static bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

  void skip_comment() {
    ++pos_;  // '#'
    while (!eof() && !at_newline()) {
      if (is_control(static_cast<unsigned char>(peek()))) fail_here("control character in a comment");
      ++pos_;
    }
  }
  // Blank space, comments and newlines, as allowed inside arrays and inline tables.
  void skip_ws_comments_newlines() {
    while (true) {
      skip_ws();
      if (eof()) return;
      if (peek() == '#') skip_comment();
      else if (at_newline()) newline("");
      else return;
    }
  }

  void check_depth(std::size_t depth) {
    if (depth > MAX_DEPTH) fail_here("nesting too deep");
  }

  // ---- keys

  KeyPart simple_key() {
    std::size_t start = pos_;
    char c = peek();
    if (c == '"') {
      if (starts("\"\"\"")) fail_here("a key cannot be a multi-line string");
      std::string text = basic_string();
      return {std::move(text), {start, pos_}};
    }
    if (c == '\'') {
      if (starts("'''")) fail_here("a key cannot be a multi-line string");
      std::string text = literal_string();
      return {std::move(text), {start, pos_}};
    }
    while (!eof() && is_bare_key_char(peek())) ++pos_;
    if (pos_ == start) fail_here(eof() ? "expected a key" : "invalid key");
    return {std::string(s_.substr(start, pos_ - start)), {start, pos_}};
  }

  // Into `parts_`, which the next key overwrites.
  void dotted_key() {
    parts_.clear();
    while (true) {
      skip_ws();
      parts_.push_back(simple_key());
      if (parts_.size() > MAX_DEPTH) fail("nesting too deep", parts_.back().span);
      skip_ws();
      if (peek() != '.') return;
      ++pos_;
    }
  }

  // ---- tables

  BTable& table_at(std::uint32_t index) { return arena_.tables[index]; }
  BTable& last_of(const BEntry& e) { return table_at(arena_.table_arrays[e.index].back()); }

  // Descends into the table named by `part` under `t` for a header path, creating it if absent.
  BTable* descend_for_header(BTable& t, const KeyPart& part, Span header) {
    BEntry* e = arena_.find(t, part.text);
    if (!e) {
      const std::uint32_t child = arena_.new_table(Origin::implicit, header, t.depth + 1);
      BEntry& added = arena_.add(t, part.text, part.span);
      added.shape = Shape::table;
      added.index = child;
      return &table_at(child);
    }
    if (e->shape == Shape::table) return &table_at(e->index);
    if (e->shape == Shape::table_array) return &last_of(*e);
    fail("duplicate key", part.span);
  }

  BTable* header() {
    std::size_t start = pos_;
    bool array = starts("[[");
    pos_ += array ? 2 : 1;
    dotted_key();
    skip_ws();
    if (array ? !starts("]]") : peek() != ']') fail_here(array ? "expected `]]`" : "expected `]`");
    pos_ += array ? 2 : 1;
    Span span{start, pos_};

    BTable* t = &root();
    for (std::size_t i = 0; i + 1 < parts_.size(); ++i) t = descend_for_header(*t, parts_[i], span);
    const KeyPart& last = parts_.back();
    BEntry* e = arena_.find(*t, last.text);
    const std::size_t depth = t->depth + (array ? 2 : 1);
    if (array) {
      if (!e) {
        const std::uint32_t list = arena_.new_table_array();
        e = &arena_.add(*t, last.text, last.span);
        e->shape = Shape::table_array;
        e->index = list;
        e->span = span;
      } else if (e->shape != Shape::table_array) {
        fail("duplicate key", last.span);
      }
      check_depth(depth);
      const std::uint32_t element = arena_.new_table(Origin::header, span, depth);
      arena_.table_arrays[e->index].push_back(element);
      return &table_at(element);
    }
    if (!e) {
      check_depth(depth);
      const std::uint32_t child = arena_.new_table(Origin::header, span, depth);
      BEntry& added = arena_.add(*t, last.text, last.span);
      added.shape = Shape::table;
      added.index = child;
      return &table_at(child);
    }
    if (e->shape == Shape::table && table_at(e->index).origin == Origin::implicit) {
      BTable& defined = table_at(e->index);
      defined.origin = Origin::header;
      defined.span = span;
      return &defined;
    }
    fail("duplicate key", last.span);
  }

  // key = value into `t`; dotted parts create or extend tables made by dotted keys.
  void keyval(BTable& t, std::size_t depth) {
    dotted_key();
    if (peek() != '=') fail_here("expected `=` after a key");
    ++pos_;
    skip_ws();
    BTable* target = &t;
    for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
      BEntry* e = arena_.find(*target, parts_[i].text);
      if (!e) {
        check_depth(target->depth + 1);
        const std::uint32_t child = arena_.new_table(Origin::dotted, parts_[i].span, target->depth + 1);
        BEntry& added = arena_.add(*target, parts_[i].text, parts_[i].span);
        added.shape = Shape::table;
        added.index = child;
        target = &table_at(child);
      } else if (e->shape == Shape::table && table_at(e->index).origin == Origin::dotted) {
        target = &table_at(e->index);
      } else {
        fail("duplicate key", parts_[i].span);
      }
    }
    // The value may hold inline tables, whose keys reuse `parts_`.
    KeyPart last = std::move(parts_.back());
    if (arena_.find(*target, last.text)) fail("duplicate key", last.span);
    std::size_t value_depth = std::max(depth, target->depth) + 1;
    const std::uint32_t v = arena_.add_value(value(value_depth));
    BEntry& added = arena_.add(*target, last.text, last.span);
    added.index = v;
  }

  // ---- values

  Value value(std::size_t depth) {
    std::size_t start = pos_;
    if (eof() || at_newline()) fail_here("expected a value");
    char c = peek();
    if (c == '"') {
      std::string text = starts("\"\"\"") ? multiline_basic_string() : basic_string();
      return Value(std::move(text), {start, pos_});
    }
    if (c == '\'') {
      std::string text = starts("'''") ? multiline_literal_string() : literal_string();
      return Value(std::move(text), {start, pos_});
    }
    if (c == '[') return array(depth);
    if (c == '{') return inline_table(depth);
    if (starts("true") && !is_bare_key_char(peek(4))) {
      pos_ += 4;
      return Value(true, {start, pos_});
    }
    if (starts("false") && !is_bare_key_char(peek(5))) {
      pos_ += 5;
      return Value(false, {start, pos_});
    }
    if (is_digit(c) && is_digit(peek(1)) && peek(2) == ':') return time_value();
    if (is_digit(c) && is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-')
      return date_value();
    return number();
  }

  Value array(std::size_t depth) {
    check_depth(depth);
    std::size_t start = pos_++;
    Array a;
    while (true) {
      skip_ws_comments_newlines();
      if (eof()) fail_here("unterminated array");
      if (peek() == ']') break;
      a.items.push_back(value(depth + 1));
      skip_ws_comments_newlines();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') break;
      fail_here("expected `,` or `]` in an array");
    }
    ++pos_;
    return Value(std::move(a), {start, pos_});
  }

  Value inline_table(std::size_t depth) {
    check_depth(depth);
    std::size_t start = pos_++;
    const std::uint32_t index = arena_.new_table(Origin::header, {start, start}, depth);
    BTable& t = table_at(index);
    while (true) {
      skip_ws_comments_newlines();
      if (eof()) fail_here("unterminated inline table");
      if (peek() == '}') break;
      keyval(t, depth);
      skip_ws_comments_newlines();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') break;
      fail_here("expected `,` or `}` in an inline table");
    }
    ++pos_;
    t.span = {start, pos_};
    return arena_.finish(index);
  }

  // ---- strings

  void escape(std::string& out) {
    std::size_t start = pos_;
    ++pos_;  // backslash
    char c = peek();
    auto hex_escape = [&](int digits) {
      char32_t cp = 0;
      for (int i = 0; i < digits; ++i) {
        char h = peek(1 + i);
        if (!is_hex(h)) fail({"invalid escape sequence"}, {start, pos_ + 1 + i});
        cp = cp * 16 + hex_value(h);
      }
      pos_ += 1 + digits;
      if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) fail("invalid unicode scalar value", {start, pos_});
      append_utf8(out, cp);
    };
    switch (c) {
      case 'b': out.push_back('\b'); ++pos_; return;
      case 't': out.push_back('\t'); ++pos_; return;
      case 'n': out.push_back('\n'); ++pos_; return;
      case 'f': out.push_back('\f'); ++pos_; return;
      case 'r': out.push_back('\r'); ++pos_; return;
      case 'e': out.push_back('\x1B'); ++pos_; return;
      case '"': out.push_back('"'); ++pos_; return;
      case '\\': out.push_back('\\'); ++pos_; return;
      case 'x': hex_escape(2); return;
      case 'u': hex_escape(4); return;
      case 'U': hex_escape(8); return;
      default: fail("invalid escape sequence", {start, std::min(pos_ + 1, s_.size())});
    }
  }

  // Copies one raw character of string content (UTF-8 already checked).
  void raw_char(std::string& out) {
    unsigned char c = static_cast<unsigned char>(peek());
    if (is_control(c)) fail_here("control character in a string");
    std::size_t n = c < 0x80 ? 1 : utf8_sequence(s_, pos_);
    out.append(s_.substr(pos_, n));
    pos_ += n;
  }

  // Appends the run of content from `pos_` up to the next control character, `quote` or, when
  // `escapes`, backslash: the text's UTF-8 was checked once, so a run is copied whole.
  void plain_run(std::string& out, char quote, bool escapes) {
    std::size_t run = pos_;
    const std::size_t size = s_.size();
    while (run < size) {
      const unsigned char c = static_cast<unsigned char>(s_[run]);
      if (c == static_cast<unsigned char>(quote) || (escapes && c == '\\') || is_control(c)) break;
      ++run;
    }
    out.append(s_.data() + pos_, run - pos_);
    pos_ = run;
  }

  std::string basic_string() {
    std::size_t start = pos_++;
    std::string out;
    while (true) {
      plain_run(out, '"', true);
      if (eof() || at_newline() || peek() == '\r') fail("unterminated string", {start, pos_});
      char c = peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') escape(out);
      else raw_char(out);
    }
  }

  std::string literal_string() {
    std::size_t start = pos_++;
    std::string out;
    while (true) {
      plain_run(out, '\'', false);
      if (eof() || at_newline() || peek() == '\r') fail("unterminated string", {start, pos_});
      if (peek() == '\'') {
        ++pos_;
        return out;
      }
      raw_char(out);
    }
  }

  // Shared by both multi-line forms: `quote` is '"' or '\''.
  std::string multiline(char quote) {
    std::size_t start = pos_;
    pos_ += 3;
    if (at_newline()) newline("");
    std::string out;
    while (true) {
      plain_run(out, quote, quote == '"');
      if (eof()) fail("unterminated string", {start, pos_});
      char c = peek();
      if (c == quote && peek(1) == quote && peek(2) == quote) {
        // Up to two quotes just before the closing three belong to the content.
        std::size_t run = 3;
        while (run < 5 && peek(run) == quote) ++run;
        out.append(run - 3, quote);
        pos_ += run;
        return out;
      }
      if (at_newline()) {
        newline("");
        out.push_back('\n');
        continue;
      }
      if (quote == '"' && c == '\\') {
        // A backslash at the end of a line trims the line end and the blank space after it.
        std::size_t look = pos_ + 1;
        while (look < s_.size() && (s_[look] == ' ' || s_[look] == '\t')) ++look;
        if (look < s_.size() && (s_[look] == '\n' || (s_[look] == '\r' && look + 1 < s_.size() && s_[look + 1] == '\n'))) {
          pos_ = look;
          while (!eof() && (peek() == ' ' || peek() == '\t' || at_newline())) {
            if (at_newline()) newline("");
            else ++pos_;
          }
          continue;
        }
        escape(out);
        continue;
      }
      raw_char(out);
    }
  }
  std::string multiline_basic_string() { return multiline('"'); }
  std::string multiline_literal_string() { return multiline('\''); }

  // ---- numbers

  // Digits with single underscores between them, from `pos_`; appends the digits to `out`.
  void digits(std::string& out, bool (*accept)(char), const char* what) {
    if (!accept(peek())) fail_here(what);
    while (true) {
      out.push_back(peek());
      ++pos_;
      if (peek() == '_') {
        if (!accept(peek(1))) fail_here("an underscore must stand between digits");
        ++pos_;
        continue;
      }
      if (!accept(peek())) return;
    }
  }

  Value number() {
    std::size_t start = pos_;
    bool negative = false;
    bool sign = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      sign = true;
      ++pos_;
    }
    auto end_ok = [&] { return eof() || !(is_bare_key_char(peek()) || peek() == '.' || peek() == '+'); };
    if (starts("inf") || starts("nan")) {
      bool inf = starts("inf");
      pos_ += 3;
      if (!end_ok()) fail("invalid number", {start, pos_});
      double v = inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
      return Value(Float{negative ? -v : v, false}, {start, pos_});
    }
    if (!sign && peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      char base_char = peek(1);
      pos_ += 2;
      int base = base_char == 'x' ? 16 : base_char == 'o' ? 8 : 2;
      std::string d;
      bool (*accept)(char) = base == 16 ? +[](char c) { return is_hex(c); }
                             : base == 8 ? +[](char c) { return c >= '0' && c <= '7'; }
                                         : +[](char c) { return c == '0' || c == '1'; };
      digits(d, accept, "expected a digit");
      if (!end_ok()) fail("invalid number", {start, pos_ + 1});
      return Value(make_integer(false, d, base), {start, pos_});
    }
    if (!is_digit(peek())) fail(eof() ? "expected a value" : "invalid value", {start, std::min(pos_ + 1, s_.size())});
    std::string int_part;
    digits(int_part, +[](char c) { return is_digit(c); }, "expected a digit");
    if (int_part.size() > 1 && int_part[0] == '0') fail("leading zeros are not allowed", {start, pos_});
    std::string frac, exp;
    bool is_float = false;
    if (peek() == '.') {
      ++pos_;
      digits(frac, +[](char c) { return is_digit(c); }, "expected a digit after the decimal point");
      is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') exp.push_back(peek()), ++pos_;
      digits(exp, +[](char c) { return is_digit(c); }, "expected a digit in the exponent");
      is_float = true;
    }
    if (!end_ok()) fail("invalid number", {start, pos_ + 1});
    Span span{start, pos_};
    if (!is_float) return Value(make_integer(negative, int_part, 10), span);
    std::string text = (negative ? "-" : "") + int_part;
    if (!frac.empty()) text += "." + frac;
    if (!exp.empty()) text += "e" + exp;
    errno = 0;
    double v = parse_c_double(text);
    bool overflowed = errno == ERANGE && std::isinf(v);
    return Value(Float{v, overflowed}, span);
  }

  static Integer make_integer(bool negative, const std::string& d, int base) {
    Integer out;
    out.negative = negative;
    constexpr u128 MAX = ~u128(0);
    for (char c : d) {
      int v = hex_value(c);
      if (out.magnitude > (MAX - v) / base) {
        out.overflowed = true;
        out.magnitude = 0;
        return out;
      }
      out.magnitude = out.magnitude * base + v;
    }
    if (negative && out.magnitude > I128_NEG_MAX) {
      out.overflowed = true;
      out.magnitude = 0;
    }
    return out;
  }

  // ---- dates and times

  int fixed_digits(int n, const char* what) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      if (!is_digit(peek())) fail_here(what);
      v = v * 10 + (peek() - '0');
      ++pos_;
    }
    return v;
  }

  Time time_part(std::size_t start) {
    Time t;
    t.hour = fixed_digits(2, "invalid time");
    if (peek() != ':') fail_here("invalid time");
    ++pos_;
    t.minute = fixed_digits(2, "invalid time");
    if (peek() == ':') {
      ++pos_;
      t.second = fixed_digits(2, "invalid time");
      if (peek() == '.') {
        ++pos_;
        if (!is_digit(peek())) fail_here("expected a digit after the decimal point");
        std::uint32_t ns = 0;
        int n = 0;
        while (is_digit(peek())) {
          if (n < 9) ns = ns * 10 + (peek() - '0'), ++n;
          ++pos_;
        }
        while (n < 9) ns *= 10, ++n;
        t.nanosecond = ns;
      }
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 60) fail("invalid time", {start, pos_});
    return t;
  }

  Value time_value() {
    std::size_t start = pos_;
    DateTime dt;
    dt.kind = DateTimeKind::local_time;
    dt.time = time_part(start);
    end_of_date_time(start);
    return Value(dt, {start, pos_});
  }

  void end_of_date_time(std::size_t start) {
    if (!eof() && (is_bare_key_char(peek()) || peek() == '.' || peek() == ':' || peek() == '+'))
      fail("invalid date-time", {start, pos_ + 1});
  }

  Value date_value() {
    std::size_t start = pos_;
    DateTime dt;
    dt.date.year = fixed_digits(4, "invalid date");
    if (peek() != '-') fail_here("invalid date");
    ++pos_;
    dt.date.month = fixed_digits(2, "invalid date");
    if (peek() != '-') fail_here("invalid date");
    ++pos_;
    dt.date.day = fixed_digits(2, "invalid date");
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = dt.date.year;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (dt.date.month < 1 || dt.date.month > 12 || dt.date.day < 1 ||
        dt.date.day > DAYS[dt.date.month - 1] + (dt.date.month == 2 && leap ? 1 : 0))
      fail("invalid date", {start, pos_});
    bool has_time = false;
    if (peek() == 'T' || peek() == 't') has_time = true;
    else if (peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') has_time = true;
    if (!has_time) {
      dt.kind = DateTimeKind::local_date;
      end_of_date_time(start);
      return Value(dt, {start, pos_});
    }
    ++pos_;
    dt.time = time_part(start);
    dt.kind = DateTimeKind::local_date_time;
    if (peek() == 'Z' || peek() == 'z') {
      ++pos_;
      dt.kind = DateTimeKind::offset_date_time;
    } else if (peek() == '+' || peek() == '-') {
      int sign = peek() == '-' ? -1 : 1;
      ++pos_;
      int h = fixed_digits(2, "invalid offset");
      if (peek() != ':') fail_here("invalid offset");
      ++pos_;
      int m = fixed_digits(2, "invalid offset");
      if (h > 23 || m > 59) fail("invalid offset", {start, pos_});
      dt.offset_minutes = sign * (h * 60 + m);
      dt.kind = DateTimeKind::offset_date_time;
    }
    end_of_date_time(start);
    return Value(dt, {start, pos_});
  }
};

}  // namespace

std::expected<Value, ParseError> parse(std::string_view text) {
  try {
    return Parser(text).run();
  } catch (Failure& f) {
    return std::unexpected(std::move(f.error));
  }
}

}  // namespace toml
