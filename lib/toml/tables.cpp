// Building a document's tables: entries written to their pools, keys found in the tables being
// built, and the tables laid out in ascending byte order of their keys.
#include <algorithm>
#include <cstring>

#include "lib/toml/parser.h"

namespace toml::detail {

namespace {

// A table of up to this many entries is searched by walking them: cheaper than hashing the key
// and touching an index, for the tables most documents are made of.
constexpr std::uint32_t SMALL_TABLE = 12;

// A run of entries up to this many is sorted where it lies, each cycle of moves through one spare
// entry; a longer one is copied out in order instead, as its cycles wander over more memory than
// the caches hold and each move would wait for the last.
constexpr std::size_t SORT_IN_PLACE = 2048;

// Documents from this size build in a storage of their own, given back at the end: the
// builder's state is then not kept as long as the document.
constexpr std::size_t OWN_SCRATCH = std::size_t{256} << 10;

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

std::uint64_t key_hash(std::string_view key) {
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBull;
  }
  return mix(h);
}

std::uint64_t big_endian_word(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, std::min<std::size_t>(n, 8));
  return __builtin_bswap64(w);
}

Keyed keyed(const Entry& e) {
  const std::size_t n = e.key.size();
  return {big_endian_word(e.key.data(), n), n > 8 ? big_endian_word(e.key.data() + 8, n - 8) : 0, &e};
}

constexpr auto key_less = [](const Keyed& a, const Keyed& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  return a.entry->key.view() < b.entry->key.view();
};

}  // namespace

// Room for an entry per line and a table per header line, in one chunk that the document fills
// densely, so that it touches few pages and rarely grows a pool.
void Parser::reserve_for_lines(Lines counted) {
  const std::size_t lines = counted.lines, headers = counted.headers;
  const std::size_t pairs = lines - std::min(lines, headers) + 8;
  const std::size_t header_entries = headers + 8;
  const std::size_t size = s_.size();
  // The text's keys and strings, other values, the pools, and room to gather the top table.
  const std::size_t document = size + size / 2 + (pairs + 2 * header_entries) * sizeof(Entry) + 2 * OWNER_HEADER + 1024;
  const std::size_t builder = (headers + 8) * sizeof(BTable) + (pairs + header_entries) * sizeof(std::uint32_t) + 1024;
  if (size >= OWN_SCRATCH) {
    storage_ = std::make_unique<Storage>(document);
    own_scratch_ = std::make_unique<Storage>(builder);
    scratch_ = own_scratch_.get();
  } else {
    storage_ = std::make_unique<Storage>(document + builder);
    scratch_ = storage_.get();
  }
  chars_ = size == 0 ? nullptr : static_cast<char*>(storage_->allocate(size));
  for (Pool pool : {PAIRS, HEADERS, INLINE}) {
    pools_[pool].storage = pool == INLINE ? scratch_ : storage_.get();
    pools_[pool].front = pool == INLINE ? 0 : OWNER_HEADER;
    links_[pool].storage = scratch_;
  }
  pools_[PAIRS].reserve(pairs);
  pools_[HEADERS].reserve(header_entries);
  links_[PAIRS].reserve(pairs);
  links_[HEADERS].reserve(header_entries);
  tables_.storage = table_arrays_.storage = indices_.storage = scratch_;
  items_.storage = parts_.storage = order_.storage = merged_.storage = laid_.storage = scratch_;
  tables_.reserve(headers + 8);
}

// `hash` becomes the key's hash where the table has an index, for the add that may follow.
std::uint32_t Parser::find(std::uint32_t table, std::string_view key, std::uint64_t& hash) {
  const BTable& t = tables_[table];
  hash = 0;
  if (t.index == NONE) {
    for (std::uint32_t r = t.first; r != NONE; r = link(r))
      if (entry(r).key.view() == key) return r;
    return NONE;
  }
  const Index& index = indices_[t.index];
  hash = key_hash(key);
  const std::uint64_t tag = hash >> 32;
  for (std::size_t at = tag & index.mask; index.slots[at] != 0; at = (at + 1) & index.mask) {
    if (index.slots[at] >> 32 != tag) continue;
    const auto r = static_cast<std::uint32_t>(index.slots[at]) - 1;
    if (entry(r).key.view() == key) return r;
  }
  return NONE;
}

// A slot holds the upper half of the key's hash, which also places it, so that a larger index is
// filled from the slots of the last one without hashing a key again.
void Parser::index_slot(Index& index, std::uint64_t slot) {
  std::size_t at = (slot >> 32) & index.mask;
  while (index.slots[at] != 0) at = (at + 1) & index.mask;
  index.slots[at] = slot;
}

// A table that outgrew the walk gets an index, and one twice as large whenever it is half full.
void Parser::build_index(std::uint32_t table) {
  BTable& t = tables_[table];
  const Index old = t.index == NONE ? Index{nullptr, 0} : indices_[t.index];
  std::size_t slots = 64;
  if (old.slots != nullptr) slots = (std::size_t{old.mask} + 1) * 2;
  else
    while (slots < std::size_t{t.count} * 4) slots *= 2;
  if (t.index == NONE) {
    t.index = static_cast<std::uint32_t>(indices_.size);
    indices_.push();
  }
  Index& index = indices_[t.index];
  index.slots = static_cast<std::uint64_t*>(scratch_->allocate(slots * sizeof(std::uint64_t)));
  std::memset(index.slots, 0, slots * sizeof(std::uint64_t));
  index.mask = static_cast<std::uint32_t>(slots - 1);
  if (old.slots != nullptr) {
    for (std::size_t i = 0; i <= old.mask; ++i)
      if (old.slots[i] != 0) index_slot(index, old.slots[i]);
    return;
  }
  for (std::uint32_t r = t.first; r != NONE; r = link(r))
    index_slot(index, (key_hash(entry(r).key.view()) & ~std::uint64_t{0xFFFFFFFF}) | (std::uint64_t{r} + 1));
}

std::uint32_t Parser::add(std::uint32_t table, Pool pool, const KeyPart& key, const Raw& value, std::uint64_t hash) {
  Stack<Entry>& entries = pools_[pool];
  if (entries.size >= POOL_INDEX - 1) fail("document too large", key.span);
  const auto ref = static_cast<std::uint32_t>((std::uint32_t{pool} << POOL_SHIFT) | entries.size);
  Build::place_entry(&entries.push(), key.text, key.span, value);
  links_[pool].push() = NONE;
  BTable& t = tables_[table];
  if (t.last == NONE) t.first = ref;
  else link(t.last) = ref;
  t.last = ref;
  ++t.count;
  if (t.index != NONE) {
    if (hash == 0) hash = key_hash(key.text.view());
    index_slot(indices_[t.index], (hash & ~std::uint64_t{0xFFFFFFFF}) | (std::uint64_t{ref} + 1));
    if (std::size_t{t.count} * 2 > std::size_t{indices_[t.index].mask} + 1) build_index(table);
  } else if (t.count > SMALL_TABLE) {
    build_index(table);
  }
  return ref;
}

std::uint32_t Parser::new_table(Origin origin, Span span, std::size_t depth, std::uint8_t pool) {
  if (tables_.size >= NONE - 1) fail("document too large", span);
  BTable& t = tables_.push();
  t = BTable();
  t.origin = origin;
  t.span = span;
  t.depth = static_cast<std::uint16_t>(depth);
  t.pool = pool;
  return static_cast<std::uint32_t>(tables_.size - 1);
}

std::uint32_t Parser::new_table_array() {
  table_arrays_.push() = BTableArray();
  return static_cast<std::uint32_t>(table_arrays_.size - 1);
}

void Parser::append_element(std::uint32_t array, std::uint32_t table) {
  BTableArray& a = table_arrays_[array];
  if (a.last == NONE) a.first = table;
  else tables_[a.last].next_element = table;
  a.last = table;
  ++a.count;
}

// ---- laying out

// Tables are laid out children first: a table is made after the table that holds it, so going
// from the last made to the first, the tables and arrays of tables an entry stands for are laid
// out by the time the entry is.
void Parser::resolve(Entry& e) {
  Value& v = e.value;
  const Hold hold = Build::hold(v);
  if (hold == Hold::open_table) {
    const std::uint32_t child = Build::open_index(v);
    Build::set(v, Build::table_value(laid_[child], tables_[child].count, tables_[child].span));
  } else if (hold == Hold::open_array) {
    const BTableArray& array = table_arrays_[Build::open_index(v)];
    auto* items = static_cast<Value*>(storage_->allocate(array.count * sizeof(Value)));
    Value* w = items;
    for (std::uint32_t t = array.first; t != NONE; t = tables_[t].next_element)
      Build::place(w++, Build::table_value(laid_[t], tables_[t].count, tables_[t].span));
    Build::set(v, Build::array_value(items, array.count, v.span()));
  }
}

// Sorts the entries where they lie: each cycle of the order moves through one spare entry.
void Parser::sort_in_place(Entry* entries, std::size_t n) {
  if (n < 2) {
    if (n == 1) resolve(entries[0]);
    return;
  }
  order_.size = 0;
  order_.reserve(n);
  bool sorted = true;
  for (std::size_t i = 0; i < n; ++i) {
    resolve(entries[i]);
    order_.push() = keyed(entries[i]);
    if (i > 0 && key_less(order_[i], order_[i - 1])) sorted = false;
  }
  if (sorted) return;
  Keyed* const keys = sort_keys(n);
  alignas(Entry) unsigned char spare[sizeof(Entry)];
  Entry* const held = reinterpret_cast<Entry*>(spare);
  for (std::size_t i = 0; i < n; ++i) {
    // keys[j].entry: where the entry that belongs at j lies; cleared once it is there.
    if (keys[i].entry == nullptr || keys[i].entry == entries + i) continue;
    Build::relocate(held, entries + i, 1);
    for (std::size_t j = i;;) {
      const Entry* from = keys[j].entry;
      keys[j].entry = nullptr;
      if (from == entries + i) {
        Build::relocate(entries + j, held, 1);
        break;
      }
      Build::relocate(entries + j, from, 1);
      j = static_cast<std::size_t>(from - entries);
    }
  }
}

// Sorts order_'s first n keys; gives where they now are. A large table's keys often come in a
// few ascending runs (names numbered in turn run up to each new digit), which merging sorts in
// a few sequential passes.
Keyed* Parser::sort_keys(std::size_t n) {
  constexpr std::size_t MAX_RUNS = 64;
  Keyed* keys = order_.at;
  std::size_t bounds[MAX_RUNS + 1];
  std::size_t runs = 0;
  if (n > 4 * MAX_RUNS) {
    bounds[runs++] = 0;
    for (std::size_t i = 1; i < n && runs <= MAX_RUNS; ++i)
      if (key_less(keys[i], keys[i - 1]) && runs++ < MAX_RUNS) bounds[runs - 1] = i;
  }
  if (runs == 0 || runs > MAX_RUNS) {
    std::sort(keys, keys + n, key_less);
    return keys;
  }
  bounds[runs] = n;
  merged_.reserve(n);
  Keyed* other = merged_.at;
  while (runs > 1) {
    std::size_t merged = 0;
    for (std::size_t r = 0; r < runs; r += 2) {
      const std::size_t a = bounds[r], b = bounds[std::min(r + 1, runs)], c = bounds[std::min(r + 2, runs)];
      std::merge(keys + a, keys + b, keys + b, keys + c, other + a, key_less);
      bounds[merged++] = a;
    }
    bounds[merged] = n;
    runs = merged;
    std::swap(keys, other);
  }
  return keys;
}

// Copies the table's entries, wherever they lie, to `out` in ascending byte order of their keys.
void Parser::gather_sorted(std::uint32_t table, Entry* out) {
  order_.size = 0;
  order_.reserve(tables_[table].count);
  bool sorted = true;
  for (std::uint32_t r = tables_[table].first; r != NONE; r = link(r)) {
    Entry& e = entry(r);
    resolve(e);
    order_.push() = keyed(e);
    if (order_.size > 1 && key_less(order_[order_.size - 1], order_[order_.size - 2])) sorted = false;
  }
  const Keyed* keys = sorted ? order_.at : sort_keys(order_.size);
  for (std::size_t i = 0; i < order_.size; ++i) Build::relocate(out + i, keys[i].entry, 1);
}

// Lays out table `first` and every table made after it, last made first.
void Parser::lay_out_from(std::uint32_t first) {
  laid_.reserve(tables_.size);
  for (std::size_t t = tables_.size; t-- > first;) {
    const BTable& table = tables_[t];
    Entry* at = nullptr;
    if (table.count > 0) {
      bool together = table.pool != INLINE;
      std::uint32_t previous = table.first;
      for (std::uint32_t r = link(table.first); r != NONE && together; r = link(r)) {
        together = r == previous + 1;
        previous = r;
      }
      // The root's entries need room for their owner in front: a pool has it at its start.
      if (t == 0 && (table.first & POOL_INDEX) != 0) together = false;
      if (together && table.count <= SORT_IN_PLACE) {
        at = &entry(table.first);
        sort_in_place(at, table.count);
      } else {
        at = static_cast<Entry*>(t == 0 ? storage_->allocate_owned(table.count * sizeof(Entry))
                                        : storage_->allocate(table.count * sizeof(Entry)));
        gather_sorted(static_cast<std::uint32_t>(t), at);
      }
    }
    laid_[t] = at;
  }
}

// An inline table is whole at its `}`: it and the tables its dotted keys made (all made after
// it) are copied to the document there and then, sorted.
const Entry* Parser::close(std::uint32_t table) {
  lay_out_from(table);
  return laid_[table];
}

Value Parser::finish() {
  lay_out_from(0);
  Value root;
  Build::set(root, Build::table_value(laid_[0], tables_[0].count, span_of(0, s_.size())));
  if (tables_[0].count > 0) {
    auto* owner = reinterpret_cast<const char*>(laid_[0]) - OWNER_HEADER;
    *reinterpret_cast<Storage**>(const_cast<char*>(owner)) = storage_.release();
    Build::own(root);
  }
  return root;
}

}  // namespace toml::detail
