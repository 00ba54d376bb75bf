#include "lib/toml/toml.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <locale.h>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include <sys/mman.h>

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

std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.view(); }

const Value* Table::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key.view() < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &it->value;
}

// ---------------------------------------------------------------------------------------------
// [Storage] The blocks a document owns. Small pieces come from chunks that double in size;
// a piece too large for a chunk gets a block of its own. Nothing in the blocks has a destructor
// to run: the tree is freed by freeing the blocks.

namespace detail {

// Memory for large pieces. A large block is mapped on its own, in huge pages where the system
// allows: a fresh page costs a fault on first touch, and a large document touches tens of
// thousands of small pages, so faults would dominate its cost (several times the parse itself).
// A huge page costs about as much to fault in and unmap as a dozen small pages do, so blocks
// from 96 kB up (two dozen pages) gain; below that the heap's small pages cost less.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t MAPPED = std::size_t{96} << 10;

std::size_t mapped_size(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

// Blocks below the mapped size, and mapped blocks of one huge page, that a thread freed, kept for
// its next document: given back, a heap block would merge into the heap's top and make it shrink,
// and a mapped one would be unmapped, system calls that cost more than a small parse, only for the
// next parse to fault the same memory in again.
constexpr std::size_t CACHED_BLOCKS = 16;
constexpr std::size_t CACHED_BYTES = std::size_t{4} << 20;
// Mapped blocks of one huge page, kept apart so that they never push the heap blocks out.
constexpr std::size_t CACHED_PAGES = 4;

struct BlockCache {
  struct Cached {
    void* p;
    std::size_t bytes;
  };
  Cached blocks[CACHED_BLOCKS];
  std::size_t count;
  void* pages[CACHED_PAGES];
  std::size_t page_count;
  std::size_t bytes;
  bool closed;  // the thread is ending: free at once
};
// Trivially destructible, so that it stays usable by documents freed late in the thread's exit.
thread_local BlockCache cache{};

struct CacheReaper {
  ~CacheReaper() {
    for (std::size_t i = 0; i < cache.count; ++i) ::operator delete(cache.blocks[i].p);
    cache.count = 0;
    for (std::size_t i = 0; i < cache.page_count; ++i) munmap(cache.pages[i], HUGE_PAGE);
    cache.page_count = 0;
    cache.bytes = 0;
    cache.closed = true;
  }
};
thread_local CacheReaper reaper;

void* take_cached(std::size_t bytes, bool mapped) {
  if (mapped) return bytes == HUGE_PAGE && cache.page_count > 0 ? cache.pages[--cache.page_count] : nullptr;
  for (std::size_t i = cache.count; i-- > 0;) {
    const std::size_t size = cache.blocks[i].bytes;
    if (size < bytes || size > 2 * bytes + 4096) continue;
    void* p = cache.blocks[i].p;
    cache.bytes -= size;
    cache.blocks[i] = cache.blocks[--cache.count];
    return p;
  }
  return nullptr;
}

void keep_or_free(void* p, std::size_t bytes, bool mapped) noexcept {
  if (mapped) {
    if (cache.closed || bytes != HUGE_PAGE || cache.page_count == CACHED_PAGES) {
      munmap(p, bytes);
    } else {
      (void)&reaper;
      cache.pages[cache.page_count++] = p;
    }
    return;
  }
  if (cache.closed || bytes > CACHED_BYTES / 4) {
    ::operator delete(p);
    return;
  }
  (void)&reaper;  // registers the cache's release at thread exit
  while (cache.count == CACHED_BLOCKS || cache.bytes + bytes > CACHED_BYTES) {
    ::operator delete(cache.blocks[0].p);
    cache.bytes -= cache.blocks[0].bytes;
    std::copy(cache.blocks + 1, cache.blocks + cache.count, cache.blocks);
    --cache.count;
  }
  cache.blocks[cache.count++] = {p, bytes};
  cache.bytes += bytes;
}

void* allocate_memory(std::size_t bytes) {
  if (bytes < MAPPED) {
    if (void* p = take_cached(bytes, false)) return p;
    return ::operator new(bytes);
  }
  const std::size_t size = mapped_size(bytes);
  if (void* p = take_cached(size, true)) return p;
  // Room to align the start to a huge page; the slack on both sides is given back.
  void* raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = start + size + HUGE_PAGE - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void free_memory(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < MAPPED) keep_or_free(p, bytes, false);
  else keep_or_free(p, mapped_size(bytes), true);
}

// The builder's pools, which grow to the size of the document.
template <typename T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_memory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_memory(p, n * sizeof(T)); }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};

struct Storage {
  struct alignas(16) Block {
    Block* next;
    std::size_t bytes;
  };
  static constexpr std::size_t ALIGN = 16;
  static std::size_t round_up(std::size_t bytes) { return (bytes + ALIGN - 1) & ~(ALIGN - 1); }

  explicit Storage(std::size_t first_chunk) : next_chunk_(std::max<std::size_t>(first_chunk, 1024)) {}
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  // Oldest block first: the newest lies at the top of the heap, and freeing it last lets the
  // heap shrink once rather than after every block.
  ~Storage() {
    while (first_ != nullptr) {
      Block* next = first_->next;
      free_memory(first_, sizeof(Block) + first_->bytes);
      first_ = next;
    }
  }

  // A block of its own, 16-byte aligned.
  void* block(std::size_t bytes) {
    // Aligned for every piece: the default alignment of `new` is 16 bytes.
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= ALIGN);
    Block* b = static_cast<Block*>(allocate_memory(sizeof(Block) + bytes));
    b->next = nullptr;
    b->bytes = bytes;
    if (last_ == nullptr) first_ = b;
    else last_->next = b;
    last_ = b;
    return b + 1;
  }

  // 16-byte aligned room from the current chunk.
  void* allocate(std::size_t bytes) {
    bytes = round_up(bytes);
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes) {
      if (bytes > next_chunk_ / 4) return block(bytes);
      cursor_ = static_cast<char*>(block(next_chunk_));
      limit_ = cursor_ + next_chunk_;
      next_chunk_ *= 2;
    }
    void* p = cursor_;
    cursor_ += bytes;
    return p;
  }

  // Makes the current chunk exactly `bytes`, for a copy whose size is known up front.
  void reserve(std::size_t bytes) {
    if (bytes == 0) return;
    cursor_ = static_cast<char*>(block(bytes));
    limit_ = cursor_ + bytes;
  }

 private:
  Block* first_ = nullptr;
  Block* last_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::size_t next_chunk_;
};

// Builds the tree's pieces in place; the only code that sees their insides.
struct Build {
  using Payload = Value::Payload;

  // A value's payload, span and kind, without ownership: what the parser passes around.
  struct Raw {
    Payload p;
    Span span;
    Kind kind = Kind::string;
  };

  static Text text(const char* data, std::size_t size) { return Text(data, size); }
  template <typename T>
  static Slice<T> slice(const T* data, std::size_t size) {
    return Slice<T>(data, size);
  }

  static Raw raw(const Value& v) { return Raw{v.p_, v.span_, v.kind_}; }
  static void assign(Value& v, const Raw& r) {
    v.p_ = r.p;
    v.span_ = r.span;
    v.kind_ = r.kind;
  }
  static Value* place(void* at, const Raw& r) {
    Value* v = new (at) Value();
    assign(*v, r);
    return v;
  }
  static Entry* place_entry(void* at, Text key, Span key_span, const Raw& value) {
    Entry* e = new (at) Entry();
    e->key = key;
    e->key_span = key_span;
    assign(e->value, value);
    return e;
  }
  static void own(Value& v, Storage* storage) { v.storage_ = storage; }

  static Raw string_value(Text t, Span span) {
    Raw r;
    r.p.text = t;
    r.span = span;
    r.kind = Kind::string;
    return r;
  }
  static Raw boolean_value(bool b, Span span) {
    Raw r;
    r.p.boolean = b;
    r.span = span;
    r.kind = Kind::boolean;
    return r;
  }
  static Raw float_value(Float f, Span span) {
    Raw r;
    r.p.floating = f;
    r.span = span;
    r.kind = Kind::floating;
    return r;
  }
  static Raw integer_value(const Integer* i, Span span) {
    Raw r;
    r.p.integer = i;
    r.span = span;
    r.kind = Kind::integer;
    return r;
  }
  static Raw date_time_value(const DateTime* d, Span span) {
    Raw r;
    r.p.date_time = d;
    r.span = span;
    r.kind = Kind::date_time;
    return r;
  }
  static Raw array_value(const Value* items, std::size_t n, Span span) {
    Raw r;
    r.p.array.items = Slice<Value>(items, n);
    r.span = span;
    r.kind = Kind::array;
    return r;
  }
  static Raw table_value(const Entry* entries, std::size_t n, Span span) {
    Raw r;
    r.p.table.entries = Slice<Entry>(entries, n);
    r.span = span;
    r.kind = Kind::table;
    return r;
  }

  // ---- copies: one block sized up front, the tree copied into it

  static bool refers_to_memory(const Value& v) {
    switch (v.kind_) {
      case Kind::string: return !v.p_.text.empty();
      case Kind::integer:
      case Kind::date_time: return true;
      case Kind::array: return !v.p_.array.empty();
      case Kind::table: return !v.p_.table.empty();
      case Kind::floating:
      case Kind::boolean: return false;
    }
    return false;
  }

  static std::size_t footprint(const Value& v) {
    switch (v.kind_) {
      case Kind::string: return Storage::round_up(v.p_.text.size());
      case Kind::integer: return Storage::round_up(sizeof(Integer));
      case Kind::date_time: return Storage::round_up(sizeof(DateTime));
      case Kind::array: {
        std::size_t n = Storage::round_up(v.p_.array.size() * sizeof(Value));
        for (const Value& item : v.p_.array.items) n += footprint(item);
        return n;
      }
      case Kind::table: {
        std::size_t n = Storage::round_up(v.p_.table.size() * sizeof(Entry));
        for (const Entry& e : v.p_.table.entries) n += Storage::round_up(e.key.size()) + footprint(e.value);
        return n;
      }
      case Kind::floating:
      case Kind::boolean: return 0;
    }
    return 0;
  }

  static Text copy_text(Storage& s, Text t) {
    if (t.empty()) return Text();
    char* out = static_cast<char*>(s.allocate(t.size()));
    std::memcpy(out, t.data(), t.size());
    return Text(out, t.size());
  }

  // `to` holds `from`'s payload; its pointers are moved to copies in `s`.
  static void copy_tree(Storage& s, const Value& from, Value& to) {
    switch (from.kind_) {
      case Kind::string: to.p_.text = copy_text(s, from.p_.text); return;
      case Kind::integer: to.p_.integer = new (s.allocate(sizeof(Integer))) Integer(*from.p_.integer); return;
      case Kind::date_time: to.p_.date_time = new (s.allocate(sizeof(DateTime))) DateTime(*from.p_.date_time); return;
      case Kind::array: {
        const Slice<Value>& items = from.p_.array.items;
        if (items.empty()) return;
        auto* out = static_cast<Value*>(s.allocate(items.size() * sizeof(Value)));
        for (std::size_t i = 0; i < items.size(); ++i) copy_tree(s, items[i], *place(out + i, raw(items[i])));
        to.p_.array.items = Slice<Value>(out, items.size());
        return;
      }
      case Kind::table: {
        const Slice<Entry>& entries = from.p_.table.entries;
        if (entries.empty()) return;
        auto* out = static_cast<Entry*>(s.allocate(entries.size() * sizeof(Entry)));
        for (std::size_t i = 0; i < entries.size(); ++i) {
          const Entry& e = entries[i];
          Entry* copy = place_entry(out + i, copy_text(s, e.key), e.key_span, raw(e.value));
          copy_tree(s, e.value, copy->value);
        }
        to.p_.table.entries = Slice<Entry>(out, entries.size());
        return;
      }
      case Kind::floating:
      case Kind::boolean: return;
    }
  }

  static Storage* copy_of(const Value& from, Value& to) {
    const std::size_t bytes = footprint(from);
    auto s = std::make_unique<Storage>(bytes);
    s->reserve(bytes);
    copy_tree(*s, from, to);
    return s.release();
  }
};

}  // namespace detail

using detail::Build;
using Raw = detail::Build::Raw;

Value::Value(const Value& other) : p_(other.p_), span_(other.span_), kind_(other.kind_) {
  if (Build::refers_to_memory(other)) storage_ = Build::copy_of(other, *this);
}

Value::Value(Value&& other) noexcept
    : p_(other.p_), span_(other.span_), storage_(other.storage_), kind_(other.kind_) {
  other.p_ = Payload();
  other.span_ = {};
  other.storage_ = nullptr;
  other.kind_ = Kind::string;
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  detail::Storage* old = storage_;
  p_ = other.p_;
  span_ = other.span_;
  storage_ = other.storage_;
  kind_ = other.kind_;
  other.p_ = Payload();
  other.span_ = {};
  other.storage_ = nullptr;
  other.kind_ = Kind::string;
  delete old;
  return *this;
}

Value::~Value() { delete storage_; }

// ---------------------------------------------------------------------------------------------
// [Builder] Tables stay open for headers and dotted keys until the end of the document, so their
// entries are gathered in one pool, each table's linked in the order written, and found through
// one hash index over (table, key). At the end every open table's entries are laid out sorted in
// one block of the document; an inline table, closed at its `}`, is laid out there and then.
// Keys and string texts are written once, straight into the document's character block: text
// never grows when read (escapes and line ends only shrink), so a block the size of the document
// holds them all.

namespace {

enum class Origin : std::uint8_t {
  implicit,  // created as a parent of a header: may still be defined by its own header once
  header,    // defined by a [header] or as an [[array]] element
  dotted,    // created by a dotted key: extendable by dotted keys of the same section only
};

enum class Shape : std::uint8_t { value, table, table_array };

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

struct BTable {
  Span span;
  std::uint32_t depth = 0;
  std::uint32_t first = NONE;  // entries in the order written
  std::uint32_t last = NONE;
  std::uint32_t count = 0;
  std::uint32_t next_element = NONE;  // the next table of the same array of tables
  Origin origin = Origin::implicit;
  bool closed = false;  // laid out before the end (inline tables and their dotted tables)
  const Entry* laid_out = nullptr;
};

struct BEntry {
  Text key;
  Span key_span;
  std::uint32_t table = 0;
  std::uint32_t next = NONE;
  std::uint32_t index = 0;  // table: the table; table_array: the array
  Shape shape = Shape::value;
  Raw value;  // value: the value; table_array: the span of its first header
};

struct BTableArray {
  std::uint32_t first = NONE;
  std::uint32_t last = NONE;
  std::uint32_t count = 0;
  const Value* laid_out = nullptr;
};

struct KeyPart {
  Text text;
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

char* append_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

double parse_c_double(const std::string& text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

// The first sixteen bytes of a key as two numbers (zero-padded): they decide most comparisons
// of a sort without touching the keys.
struct Keyed {
  std::uint64_t high;
  std::uint64_t low;
  const char* key;
  std::uint32_t size;
  std::uint32_t entry;
};

std::uint64_t big_endian_word(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < 8; ++i) w = (w << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0u);
  return w;
}

Keyed keyed(Text key, std::uint32_t entry) {
  const std::size_t n = key.size();
  return {big_endian_word(key.data(), n), n > 8 ? big_endian_word(key.data() + 8, n - 8) : 0, key.data(),
          static_cast<std::uint32_t>(n), entry};
}

bool operator<(const Keyed& a, const Keyed& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  return std::string_view(a.key, a.size) < std::string_view(b.key, b.size);
}

template <typename T>
using Pool = std::vector<T, detail::PoolAllocator<T>>;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Value run() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    check_utf8();
    reserve_for_lines();
    storage_ = std::make_unique<detail::Storage>(s_.size() + s_.size() / 2);
    chars_ = s_.empty() ? nullptr : static_cast<char*>(storage_->block(s_.size()));
    new_table(Origin::header, {0, s_.size()}, 0);
    std::uint32_t current = 0;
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
        keyval(current, tables_[current].depth);
      }
      skip_ws();
      if (!eof() && peek() == '#') skip_comment();
      if (eof()) break;
      newline("expected a newline after the value");
    }
    return finish();
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::unique_ptr<detail::Storage> storage_;
  char* chars_ = nullptr;  // the document's character block, s_.size() bytes
  std::size_t chars_used_ = 0;

  Pool<BTable> tables_;
  Pool<BEntry> entries_;
  Pool<BTableArray> table_arrays_;
  // Open addressing over `entries_`, each slot the upper half of the hash of (table, key) and the
  // entry's index plus one (0 is free), at most half full.
  Pool<std::uint64_t> slots_;
  Pool<Raw> items_;      // the items of the arrays being read, innermost last
  Pool<Keyed> order_;    // a table's entries being sorted
  std::vector<KeyPart> parts_;  // the key being read; reused from key to key
  std::string number_;          // the digits of the number being read

  // ---- the builder

  // Room for an entry per line and a table per header line, so that a large document rarely
  // grows the pools while it is read.
  void reserve_for_lines() {
    std::size_t lines = 1, headers = 1;
    const char* p = s_.data();
    const char* end = s_.data() + s_.size();
    while (p < end) {
      const void* next = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (next == nullptr) break;
      p = static_cast<const char*>(next) + 1;
      ++lines;
      if (p < end && *p == '[') ++headers;
    }
    entries_.reserve(lines + 8);
    tables_.reserve(headers + 8);
    std::size_t slots = 64;
    while (slots < (lines + 8) * 2) slots *= 2;
    slots_.assign(slots, 0);
  }

  static std::uint64_t hash(std::uint32_t table, std::string_view key) {
    return mix(std::hash<std::string_view>{}(key) ^ (std::uint64_t{table} * 0x9E3779B97F4A7C15ull));
  }
  static std::uint64_t tag(std::uint64_t h) { return h & ~std::uint64_t{0xFFFFFFFF}; }

  void place_slot(std::uint64_t h, std::uint32_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = h & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = tag(h) | (entry + 1);
  }

  void grow_slots() {
    slots_.assign(slots_.size() * 2, 0);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) place_slot(hash(entries_[i].table, entries_[i].key), i);
  }

  // The entry of `key` in `table`, or NONE; `h` is hash(table, key).
  std::uint32_t find(std::uint32_t table, std::string_view key, std::uint64_t h) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = h & mask; slots_[at] != 0; at = (at + 1) & mask) {
      if (tag(slots_[at]) != tag(h)) continue;
      const std::uint32_t i = static_cast<std::uint32_t>(slots_[at]) - 1;
      if (entries_[i].table == table && entries_[i].key == key) return i;
    }
    return NONE;
  }

  std::uint32_t add(std::uint32_t table, const KeyPart& key, std::uint64_t h, Shape shape, std::uint32_t index) {
    if (entries_.size() >= NONE - 1) fail("document too large", key.span);
    const auto i = static_cast<std::uint32_t>(entries_.size());
    BEntry& e = entries_.emplace_back();
    e.key = key.text;
    e.key_span = key.span;
    e.table = table;
    e.shape = shape;
    e.index = index;
    BTable& t = tables_[table];
    if (t.last == NONE) t.first = i;
    else entries_[t.last].next = i;
    t.last = i;
    ++t.count;
    if (entries_.size() * 2 > slots_.size()) grow_slots();
    else place_slot(h, i);
    return i;
  }

  std::uint32_t new_table(Origin origin, Span span, std::size_t depth) {
    if (tables_.size() >= NONE - 1) fail("document too large", span);
    BTable& t = tables_.emplace_back();
    t.origin = origin;
    t.span = span;
    t.depth = static_cast<std::uint32_t>(depth);
    return static_cast<std::uint32_t>(tables_.size() - 1);
  }

  std::uint32_t new_table_array() {
    table_arrays_.emplace_back();
    return static_cast<std::uint32_t>(table_arrays_.size() - 1);
  }

  void append_element(std::uint32_t array, std::uint32_t table) {
    BTableArray& a = table_arrays_[array];
    if (a.last == NONE) a.first = table;
    else tables_[a.last].next_element = table;
    a.last = table;
    ++a.count;
  }

  // ---- laying out

  // The value an entry stands for, once the tables it names are laid out.
  Raw value_of(const BEntry& e) const {
    switch (e.shape) {
      case Shape::value: return e.value;
      case Shape::table: {
        const BTable& t = tables_[e.index];
        return Build::table_value(t.laid_out, t.count, t.span);
      }
      case Shape::table_array: {
        const BTableArray& a = table_arrays_[e.index];
        return Build::array_value(a.laid_out, a.count, e.value.span);
      }
    }
    return {};
  }

  // Writes the table's entries to `out` in ascending byte order of their keys.
  void lay_out(std::uint32_t table, Entry* out) {
    const BTable& t = tables_[table];
    order_.clear();
    bool sorted = true;
    for (std::uint32_t i = t.first; i != NONE; i = entries_[i].next) {
      order_.push_back(keyed(entries_[i].key, i));
      if (order_.size() > 1 && order_.back() < order_[order_.size() - 2]) sorted = false;
    }
    if (!sorted) std::sort(order_.begin(), order_.end());
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const BEntry& e = entries_[order_[i].entry];
      Build::place_entry(out + i, e.key, e.key_span, value_of(e));
    }
    tables_[table].laid_out = out;
  }

  // An inline table is whole at its `}`: it and the tables its dotted keys made go to the
  // document there and then.
  void close(std::uint32_t table) {
    for (std::uint32_t i = tables_[table].first; i != NONE; i = entries_[i].next)
      if (entries_[i].shape == Shape::table) close(entries_[i].index);
    const std::uint32_t n = tables_[table].count;
    lay_out(table, n == 0 ? nullptr : static_cast<Entry*>(storage_->allocate(n * sizeof(Entry))));
    tables_[table].closed = true;
  }

  // Every open table, and the arrays of tables, in one block.
  Value finish() {
    std::size_t entries = 0, elements = 0, largest = 0;
    for (const BTable& t : tables_) {
      if (t.closed) continue;
      entries += t.count;
      largest = std::max<std::size_t>(largest, t.count);
    }
    order_.reserve(largest);
    for (const BTableArray& a : table_arrays_) elements += a.count;
    const std::size_t bytes = entries * sizeof(Entry) + elements * sizeof(Value);
    char* block = bytes == 0 ? nullptr : static_cast<char*>(storage_->block(bytes));
    auto* entry_at = reinterpret_cast<Entry*>(block);
    for (BTable& t : tables_) {
      if (t.closed) continue;
      t.laid_out = entry_at;
      entry_at += t.count;
    }
    auto* element_at = reinterpret_cast<Value*>(block + entries * sizeof(Entry));
    for (BTableArray& a : table_arrays_) {
      a.laid_out = element_at;
      for (std::uint32_t t = a.first; t != NONE; t = tables_[t].next_element) {
        const BTable& element = tables_[t];
        Build::place(element_at++, Build::table_value(element.laid_out, element.count, element.span));
      }
    }
    for (std::uint32_t t = 0; t < tables_.size(); ++t)
      if (!tables_[t].closed) lay_out(t, const_cast<Entry*>(tables_[t].laid_out));
    Value root;
    Build::assign(root, Build::table_value(tables_[0].laid_out, tables_[0].count, {0, s_.size()}));
    Build::own(root, storage_.release());
    return root;
  }

  // ---- text

  [[noreturn]] void fail(std::string message, Span span) { throw Failure{{std::move(message), span}}; }
  [[noreturn]] void fail_here(std::string message) {
    fail(std::move(message), {pos_, std::min(pos_ + 1, std::max(s_.size(), pos_))});
  }

  bool eof() const { return pos_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  void check_utf8() {
    for (std::size_t i = pos_; i < s_.size();) {
      if (static_cast<unsigned char>(s_[i]) < 0x80) {
        ++i;
        continue;
      }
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

  // Where the next key or string text goes. Each text read starts at or after the place its own
  // source starts, and is no longer than its source, so writing never overtakes reading.
  char* out() {
    assert(chars_used_ <= pos_);
    return chars_ + chars_used_;
  }
  Text written(char* start, char* end) {
    chars_used_ = static_cast<std::size_t>(end - chars_);
    return Build::text(start, static_cast<std::size_t>(end - start));
  }

  // ---- keys

  KeyPart simple_key() {
    std::size_t start = pos_;
    char c = peek();
    if (c == '"') {
      if (starts("\"\"\"")) fail_here("a key cannot be a multi-line string");
      Text text = basic_string();
      return {text, {start, pos_}};
    }
    if (c == '\'') {
      if (starts("'''")) fail_here("a key cannot be a multi-line string");
      Text text = literal_string();
      return {text, {start, pos_}};
    }
    while (!eof() && is_bare_key_char(peek())) ++pos_;
    if (pos_ == start) fail_here(eof() ? "expected a key" : "invalid key");
    char* w = out();
    std::memcpy(w, s_.data() + start, pos_ - start);
    return {written(w, w + (pos_ - start)), {start, pos_}};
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

  std::uint32_t last_element(const BEntry& e) const { return table_arrays_[e.index].last; }

  // Descends into the table named by `part` under `t` for a header path, creating it if absent.
  std::uint32_t descend_for_header(std::uint32_t t, const KeyPart& part, Span header) {
    const std::uint64_t h = hash(t, part.text);
    const std::uint32_t e = find(t, part.text, h);
    if (e == NONE) {
      const std::uint32_t child = new_table(Origin::implicit, header, tables_[t].depth + 1);
      add(t, part, h, Shape::table, child);
      return child;
    }
    if (entries_[e].shape == Shape::table) return entries_[e].index;
    if (entries_[e].shape == Shape::table_array) return last_element(entries_[e]);
    fail("duplicate key", part.span);
  }

  std::uint32_t header() {
    std::size_t start = pos_;
    bool array = starts("[[");
    pos_ += array ? 2 : 1;
    dotted_key();
    skip_ws();
    if (array ? !starts("]]") : peek() != ']') fail_here(array ? "expected `]]`" : "expected `]`");
    pos_ += array ? 2 : 1;
    Span span{start, pos_};

    std::uint32_t t = 0;
    for (std::size_t i = 0; i + 1 < parts_.size(); ++i) t = descend_for_header(t, parts_[i], span);
    const KeyPart last = parts_.back();
    const std::uint64_t h = hash(t, last.text);
    std::uint32_t e = find(t, last.text, h);
    const std::size_t depth = tables_[t].depth + (array ? 2 : 1);
    if (array) {
      if (e == NONE) {
        const std::uint32_t list = new_table_array();
        e = add(t, last, h, Shape::table_array, list);
        entries_[e].value.span = span;
      } else if (entries_[e].shape != Shape::table_array) {
        fail("duplicate key", last.span);
      }
      check_depth(depth);
      const std::uint32_t list = entries_[e].index;
      const std::uint32_t element = new_table(Origin::header, span, depth);
      append_element(list, element);
      return element;
    }
    if (e == NONE) {
      check_depth(depth);
      const std::uint32_t child = new_table(Origin::header, span, depth);
      add(t, last, h, Shape::table, child);
      return child;
    }
    if (entries_[e].shape == Shape::table && tables_[entries_[e].index].origin == Origin::implicit) {
      BTable& defined = tables_[entries_[e].index];
      defined.origin = Origin::header;
      defined.span = span;
      return entries_[e].index;
    }
    fail("duplicate key", last.span);
  }

  // key = value into `t`; dotted parts create or extend tables made by dotted keys.
  void keyval(std::uint32_t t, std::size_t depth) {
    dotted_key();
    if (peek() != '=') fail_here("expected `=` after a key");
    ++pos_;
    skip_ws();
    std::uint32_t target = t;
    for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
      const std::uint64_t h = hash(target, parts_[i].text);
      const std::uint32_t e = find(target, parts_[i].text, h);
      if (e == NONE) {
        check_depth(tables_[target].depth + 1);
        const std::uint32_t child = new_table(Origin::dotted, parts_[i].span, tables_[target].depth + 1);
        add(target, parts_[i], h, Shape::table, child);
        target = child;
      } else if (entries_[e].shape == Shape::table && tables_[entries_[e].index].origin == Origin::dotted) {
        target = entries_[e].index;
      } else {
        fail("duplicate key", parts_[i].span);
      }
    }
    // The value may hold inline tables, whose keys reuse `parts_`.
    const KeyPart last = parts_.back();
    const std::uint64_t h = hash(target, last.text);
    if (find(target, last.text, h) != NONE) fail("duplicate key", last.span);
    std::size_t value_depth = std::max<std::size_t>(depth, tables_[target].depth) + 1;
    const Raw v = value(value_depth);
    const std::uint32_t added = add(target, last, h, Shape::value, 0);
    entries_[added].value = v;
  }

  // ---- values

  Raw value(std::size_t depth) {
    std::size_t start = pos_;
    if (eof() || at_newline()) fail_here("expected a value");
    char c = peek();
    if (c == '"') {
      Text text = starts("\"\"\"") ? multiline('"') : basic_string();
      return Build::string_value(text, {start, pos_});
    }
    if (c == '\'') {
      Text text = starts("'''") ? multiline('\'') : literal_string();
      return Build::string_value(text, {start, pos_});
    }
    if (c == '[') return array(depth);
    if (c == '{') return inline_table(depth);
    if (starts("true") && !is_bare_key_char(peek(4))) {
      pos_ += 4;
      return Build::boolean_value(true, {start, pos_});
    }
    if (starts("false") && !is_bare_key_char(peek(5))) {
      pos_ += 5;
      return Build::boolean_value(false, {start, pos_});
    }
    if (is_digit(c) && is_digit(peek(1)) && peek(2) == ':') return time_value();
    if (is_digit(c) && is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-')
      return date_value();
    return number();
  }

  Raw array(std::size_t depth) {
    check_depth(depth);
    std::size_t start = pos_++;
    const std::size_t mark = items_.size();
    while (true) {
      skip_ws_comments_newlines();
      if (eof()) fail_here("unterminated array");
      if (peek() == ']') break;
      const Raw item = value(depth + 1);
      items_.push_back(item);
      skip_ws_comments_newlines();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') break;
      fail_here("expected `,` or `]` in an array");
    }
    ++pos_;
    const std::size_t n = items_.size() - mark;
    Value* items = n == 0 ? nullptr : static_cast<Value*>(storage_->allocate(n * sizeof(Value)));
    for (std::size_t i = 0; i < n; ++i) Build::place(items + i, items_[mark + i]);
    items_.resize(mark);
    return Build::array_value(items, n, {start, pos_});
  }

  Raw inline_table(std::size_t depth) {
    check_depth(depth);
    std::size_t start = pos_++;
    const std::uint32_t index = new_table(Origin::header, {start, start}, depth);
    while (true) {
      skip_ws_comments_newlines();
      if (eof()) fail_here("unterminated inline table");
      if (peek() == '}') break;
      keyval(index, depth);
      skip_ws_comments_newlines();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') break;
      fail_here("expected `,` or `}` in an inline table");
    }
    ++pos_;
    tables_[index].span = {start, pos_};
    close(index);
    const BTable& t = tables_[index];
    return Build::table_value(t.laid_out, t.count, t.span);
  }

  // ---- strings

  void escape(char*& w) {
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
      w = append_utf8(w, cp);
    };
    auto one = [&](char out) {
      *w++ = out;
      ++pos_;
    };
    switch (c) {
      case 'b': return one('\b');
      case 't': return one('\t');
      case 'n': return one('\n');
      case 'f': return one('\f');
      case 'r': return one('\r');
      case 'e': return one('\x1B');
      case '"': return one('"');
      case '\\': return one('\\');
      case 'x': return hex_escape(2);
      case 'u': return hex_escape(4);
      case 'U': return hex_escape(8);
      default: fail("invalid escape sequence", {start, std::min(pos_ + 1, s_.size())});
    }
  }

  // Copies one raw character of string content (UTF-8 already checked).
  void raw_char(char*& w) {
    unsigned char c = static_cast<unsigned char>(peek());
    if (is_control(c)) fail_here("control character in a string");
    std::size_t n = c < 0x80 ? 1 : utf8_sequence(s_, pos_);
    std::memcpy(w, s_.data() + pos_, n);
    w += n;
    pos_ += n;
  }

  // Copies the run of content from `pos_` up to the next control character, `quote` or, when
  // `escapes`, backslash: the text's UTF-8 was checked once, so a run is copied whole.
  void plain_run(char*& w, char quote, bool escapes) {
    std::size_t run = pos_;
    const std::size_t size = s_.size();
    while (run < size) {
      const unsigned char c = static_cast<unsigned char>(s_[run]);
      if (c == static_cast<unsigned char>(quote) || (escapes && c == '\\') || is_control(c)) break;
      ++run;
    }
    std::memcpy(w, s_.data() + pos_, run - pos_);
    w += run - pos_;
    pos_ = run;
  }

  Text basic_string() {
    std::size_t start = pos_++;
    char* const begin = out();
    char* w = begin;
    while (true) {
      plain_run(w, '"', true);
      if (eof() || at_newline() || peek() == '\r') fail("unterminated string", {start, pos_});
      char c = peek();
      if (c == '"') {
        ++pos_;
        return written(begin, w);
      }
      if (c == '\\') escape(w);
      else raw_char(w);
    }
  }

  Text literal_string() {
    std::size_t start = pos_++;
    char* const begin = out();
    char* w = begin;
    while (true) {
      plain_run(w, '\'', false);
      if (eof() || at_newline() || peek() == '\r') fail("unterminated string", {start, pos_});
      if (peek() == '\'') {
        ++pos_;
        return written(begin, w);
      }
      raw_char(w);
    }
  }

  // Both multi-line forms: `quote` is '"' or '\''.
  Text multiline(char quote) {
    std::size_t start = pos_;
    char* const begin = out();
    char* w = begin;
    pos_ += 3;
    if (at_newline()) newline("");
    while (true) {
      plain_run(w, quote, quote == '"');
      if (eof()) fail("unterminated string", {start, pos_});
      char c = peek();
      if (c == quote && peek(1) == quote && peek(2) == quote) {
        // Up to two quotes just before the closing three belong to the content.
        std::size_t run = 3;
        while (run < 5 && peek(run) == quote) ++run;
        for (std::size_t i = 3; i < run; ++i) *w++ = quote;
        pos_ += run;
        return written(begin, w);
      }
      if (at_newline()) {
        newline("");
        *w++ = '\n';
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
        escape(w);
        continue;
      }
      raw_char(w);
    }
  }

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

  Raw number() {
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
      return Build::float_value(Float{negative ? -v : v, false}, {start, pos_});
    }
    std::string& text = number_;
    text.clear();
    if (!sign && peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      char base_char = peek(1);
      pos_ += 2;
      int base = base_char == 'x' ? 16 : base_char == 'o' ? 8 : 2;
      bool (*accept)(char) = base == 16 ? +[](char c) { return is_hex(c); }
                             : base == 8 ? +[](char c) { return c >= '0' && c <= '7'; }
                                         : +[](char c) { return c == '0' || c == '1'; };
      digits(text, accept, "expected a digit");
      if (!end_ok()) fail("invalid number", {start, pos_ + 1});
      return integer(false, text, base, {start, pos_});
    }
    if (!is_digit(peek())) fail(eof() ? "expected a value" : "invalid value", {start, std::min(pos_ + 1, s_.size())});
    if (negative) text.push_back('-');
    const std::size_t int_start = text.size();
    digits(text, +[](char c) { return is_digit(c); }, "expected a digit");
    const std::size_t int_size = text.size() - int_start;
    if (int_size > 1 && text[int_start] == '0') fail("leading zeros are not allowed", {start, pos_});
    bool is_float = false;
    if (peek() == '.') {
      ++pos_;
      text.push_back('.');
      digits(text, +[](char c) { return is_digit(c); }, "expected a digit after the decimal point");
      is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      text.push_back('e');
      if (peek() == '+' || peek() == '-') text.push_back(peek()), ++pos_;
      digits(text, +[](char c) { return is_digit(c); }, "expected a digit in the exponent");
      is_float = true;
    }
    if (!end_ok()) fail("invalid number", {start, pos_ + 1});
    Span span{start, pos_};
    if (!is_float) return integer(negative, std::string_view(text).substr(int_start), 10, span);
    errno = 0;
    double v = parse_c_double(text);
    bool overflowed = errno == ERANGE && std::isinf(v);
    return Build::float_value(Float{v, overflowed}, span);
  }

  Raw integer(bool negative, std::string_view d, int base, Span span) {
    auto* out = new (storage_->allocate(sizeof(Integer))) Integer();
    out->negative = negative;
    constexpr u128 MAX = ~u128(0);
    for (char c : d) {
      int v = hex_value(c);
      if (out->magnitude > (MAX - v) / base) {
        out->overflowed = true;
        out->magnitude = 0;
        return Build::integer_value(out, span);
      }
      out->magnitude = out->magnitude * base + v;
    }
    if (negative && out->magnitude > I128_NEG_MAX) {
      out->overflowed = true;
      out->magnitude = 0;
    }
    return Build::integer_value(out, span);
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

  Raw date_time(const DateTime& dt, Span span) {
    return Build::date_time_value(new (storage_->allocate(sizeof(DateTime))) DateTime(dt), span);
  }

  Raw time_value() {
    std::size_t start = pos_;
    DateTime dt;
    dt.kind = DateTimeKind::local_time;
    dt.time = time_part(start);
    end_of_date_time(start);
    return date_time(dt, {start, pos_});
  }

  void end_of_date_time(std::size_t start) {
    if (!eof() && (is_bare_key_char(peek()) || peek() == '.' || peek() == ':' || peek() == '+'))
      fail("invalid date-time", {start, pos_ + 1});
  }

  Raw date_value() {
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
      return date_time(dt, {start, pos_});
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
    return date_time(dt, {start, pos_});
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
