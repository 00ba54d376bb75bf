#pragma once
// The only code that sees the insides of the tree: it makes values, entries, texts and
// slices in place, marks the values that own their blocks, and copies trees.

#include <cstring>
#include <new>

#include "lib/toml/storage.h"
#include "lib/toml/toml.h"

namespace toml::detail {

// The sizes the document's memory is planned for: what a fresh page holds decides its cost.
static_assert(sizeof(Value) == 32 && sizeof(Entry) == 56 && sizeof(Integer) == 32);

struct Build {
  using Payload = Value::Payload;

  // A value's payload, span and kind, without ownership: what the parser passes around.
  struct Raw {
    Payload p;
    Span span;
    Kind kind = Kind::string;
    Hold hold = Hold::nothing;
  };

  static Text text(const char* data, std::size_t size) { return Text(data, size); }
  template <typename T>
  static Slice<T> slice(const T* data, std::size_t size) {
    return Slice<T>(data, size);
  }

  static Raw raw(const Value& v) { return Raw{v.p_, v.span_, v.kind_, v.hold_}; }
  static void assign(Value& v, const Raw& r) {
    v.p_ = r.p;
    v.span_ = r.span;
    v.kind_ = r.kind;
    v.hold_ = r.hold;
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
  // Entries inside a document own nothing and run no code when freed, so they move as bytes.
  static void relocate(Entry* to, const Entry* from, std::size_t n) {
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(Entry));
  }

  static Hold hold(const Value& v) { return v.hold_; }
  // An entry standing for a table or an array of tables not laid out yet, by its builder index.
  static Raw open(Hold hold, std::uint32_t index, Span span) {
    Raw r;
    r.p.table.entries = Slice<Entry>(nullptr, index);
    r.span = span;
    r.kind = hold == Hold::open_table ? Kind::table : Kind::array;
    r.hold = hold;
    return r;
  }
  static std::uint32_t open_index(const Value& v) { return static_cast<std::uint32_t>(v.p_.table.entries.size()); }
  static void set_span(Value& v, Span span) { v.span_ = span; }
  static void set(Value& v, const Raw& r) { assign(v, r); }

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

  // Makes `v` the owner of `storage`, whose allocate_owned gave the memory v's payload points to.
  static void own(Value& v) { v.hold_ = Hold::storage; }
  // The memory an owning value's payload points to.
  static const void* payload_memory(const Value& v);
  static Storage* storage_of(const Value& v) { return Storage::owner_of(payload_memory(v)); }

  // ---- copies: one block sized up front, the tree copied into it
  static bool refers_to_memory(const Value& v);
  static std::size_t footprint(const Value& v);
  // Copies `from`'s tree into a storage of its own, which `to` then owns.
  static void copy_of(const Value& from, Value& to);

 private:
  static Text copy_text(Storage& s, Text t, bool owned);
  static void copy_tree(Storage& s, const Value& from, Value& to, bool owned);
};

}  // namespace toml::detail
