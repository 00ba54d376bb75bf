// The value API: integers, lookups, and the ownership of a document's blocks by its root and by
// copies.
#include <algorithm>
#include <limits>
#include <memory>
#include <ostream>

#include "lib/toml/build.h"
#include "lib/toml/toml.h"

namespace toml {

// ---------------------------------------------------------------------------------------------
// [Integer]

namespace {
// Limits are held as unsigned magnitudes because `Integer` keeps its sign apart; 2^63 itself would
// not fit in a signed 64-bit constant.
constexpr u128 U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr u128 I64_NEG_MAX = u128(1) << 63;    // magnitude of the smallest i64
constexpr u128 I128_NEG_MAX = u128(1) << 127;  // magnitude of the smallest i128
}  // namespace

// Two's complement has one more negative value than positive ones, so the bound is inclusive only
// with a minus sign: 9223372036854775808 fits when negative and fails when positive.
bool Integer::fits_i64() const {
  if (overflowed) return false;
  return negative ? magnitude <= I64_NEG_MAX : magnitude < I64_NEG_MAX;
}
// Negative zero passes, since its value is plain 0; any other negative number fails.
bool Integer::fits_u64() const { return !overflowed && (!negative || magnitude == 0) && magnitude <= U64_MAX; }
// A positive literal from 2^127 up to 2^128 - 1 is not `overflowed`, yet fails here.
bool Integer::fits_i128() const {
  if (overflowed) return false;
  return negative ? magnitude <= I128_NEG_MAX : magnitude < I128_NEG_MAX;
}
std::int64_t Integer::as_i64() const {
  // The smallest value is returned directly because its magnitude, 2^63, has no positive
  // `std::int64_t` to negate.
  if (negative) return magnitude == I64_NEG_MAX ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}
std::uint64_t Integer::as_u64() const { return static_cast<std::uint64_t>(magnitude); }

std::string Integer::to_string() const {
  // The loop below would leave zero with no digits at all, and returning here also drops the sign
  // of negative zero.
  if (magnitude == 0) return "0";
  std::string digits;
  // Digits come out lowest first, so the sign goes on last and the whole is reversed: -120 builds
  // "021-" and becomes "-120".
  for (u128 m = magnitude; m != 0; m /= 10) digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.view(); }

const Value* Table::find(std::string_view key) const {
  // Binary search, which relies on the entries' ascending byte order. It stops at the first key
  // not less than `key`, possibly a different one, hence the equality check.
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key.view() < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &it->value;
}

// ---------------------------------------------------------------------------------------------
// [Copies]

namespace detail {

const void* Build::payload_memory(const Value& v) {
  switch (v.kind_) {
    case Kind::string: return v.p_.text.data();
    case Kind::integer: return v.p_.integer;
    case Kind::date_time: return v.p_.date_time;
    case Kind::array: return v.p_.array.items.data();
    case Kind::table: return v.p_.table.entries.data();
    case Kind::floating:
    case Kind::boolean: return nullptr;
  }
  return nullptr;
}

// Empty strings, arrays and tables need no memory, so the copy constructor makes no storage for
// them.
bool Build::refers_to_memory(const Value& v) {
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

// Bytes that `copy_tree` will take for everything under `v`, each piece rounded up on its own. The
// two must change together. `v` itself is not counted: nested values are part of their parent's
// items or entries.
std::size_t Build::footprint(const Value& v) {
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

Text Build::copy_text(Storage& s, Text t, bool owned) {
  if (t.empty()) return Text();
  char* out = static_cast<char*>(owned ? s.allocate_owned(t.size()) : s.allocate(t.size()));
  std::memcpy(out, t.data(), t.size());
  return Text(out, t.size());
}

// `to` holds `from`'s payload; its pointers are moved to copies in `s`. The memory of the
// top value (`owned`) carries the storage's owner in front.
void Build::copy_tree(Storage& s, const Value& from, Value& to, bool owned) {
  // Only the top value's own piece gets the owner in front; keys and nested values pass false,
  // which is why `copy_of` adds `OWNER_HEADER` once.
  auto room = [&](std::size_t bytes) { return owned ? s.allocate_owned(bytes) : s.allocate(bytes); };
  switch (from.kind_) {
    case Kind::string: to.p_.text = copy_text(s, from.p_.text, owned); return;
    case Kind::integer: to.p_.integer = new (room(sizeof(Integer))) Integer(*from.p_.integer); return;
    case Kind::date_time: to.p_.date_time = new (room(sizeof(DateTime))) DateTime(*from.p_.date_time); return;
    case Kind::array: {
      const Slice<Value>& items = from.p_.array.items;
      if (items.empty()) return;
      auto* out = static_cast<Value*>(room(items.size() * sizeof(Value)));
      for (std::size_t i = 0; i < items.size(); ++i) {
        Raw r = raw(items[i]);
        // A nested copy must not be marked as an owner: its memory belongs to the top value, and
        // `~Value` deletes the storage of whatever carries the `storage` mark.
        r.hold = Hold::nothing;
        copy_tree(s, items[i], *place(out + i, r), false);
      }
      to.p_.array.items = Slice<Value>(out, items.size());
      return;
    }
    case Kind::table: {
      const Slice<Entry>& entries = from.p_.table.entries;
      if (entries.empty()) return;
      auto* out = static_cast<Entry*>(room(entries.size() * sizeof(Entry)));
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        Raw r = raw(e.value);
        r.hold = Hold::nothing;
        Entry* copy = place_entry(out + i, copy_text(s, e.key, false), e.key_span, r);
        copy_tree(s, e.value, copy->value, false);
      }
      to.p_.table.entries = Slice<Entry>(out, entries.size());
      return;
    }
    case Kind::floating:
    case Kind::boolean: return;
  }
}

// Requires that `to` already holds `from`'s payload and that `refers_to_memory(from)` is true.
// Without a piece of memory there would be no place for the owner that `storage_of` looks up.
void Build::copy_of(const Value& from, Value& to) {
  const std::size_t bytes = OWNER_HEADER + footprint(from);
  auto s = std::make_unique<Storage>(bytes);
  copy_tree(*s, from, to, true);
  // Until here a throwing allocation frees the storage through `s`. From here on `to` is
  // responsible for it, through its mark.
  s.release();
  to.hold_ = Hold::storage;
}

}  // namespace detail

using detail::Build;

// The payload is first copied as it stands, pointers included, then `copy_of` redirects them.
// `hold_` is not taken from `other`; it starts as `nothing`, or two values would delete the same
// blocks.
Value::Value(const Value& other) : p_(other.p_), span_(other.span_), kind_(other.kind_) {
  if (Build::refers_to_memory(other)) Build::copy_of(other, *this);
}

Value::Value(Value&& other) noexcept : p_(other.p_), span_(other.span_), kind_(other.kind_), hold_(other.hold_) {
  // `other` becomes an empty string that owns nothing, so its destructor leaves the blocks to this
  // value.
  other.p_ = Payload();
  other.span_ = {};
  other.kind_ = Kind::string;
  other.hold_ = detail::Hold::nothing;
}

Value& Value::operator=(const Value& other) {
  // The copy is finished before the old blocks go, so a failed allocation leaves this value
  // unchanged, and `other` may lie inside this value's own tree.
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // Looked up before `p_` is overwritten, because the owner is found through the old payload.
  detail::Storage* old = hold_ == detail::Hold::storage ? Build::storage_of(*this) : nullptr;
  p_ = other.p_;
  span_ = other.span_;
  kind_ = other.kind_;
  hold_ = other.hold_;
  other.p_ = Payload();
  other.span_ = {};
  other.kind_ = Kind::string;
  other.hold_ = detail::Hold::nothing;
  delete old;
  return *this;
}

Value::~Value() {
  // Nested values do nothing here; their memory goes with the root's storage.
  if (hold_ == detail::Hold::storage) delete Build::storage_of(*this);
}

}  // namespace toml
