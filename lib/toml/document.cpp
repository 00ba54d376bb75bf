// The grammar of a document: lines of headers and key/value pairs, values, arrays and inline
// tables, and the rules of which tables a header or a dotted key may define or extend.
#include <algorithm>

#include "lib/toml/parser.h"

namespace toml::detail {

// Reads a whole document and returns either its value or the first error. run() checks the UTF-8
// once, makes the root table with index 0, then works line by line: a header switches the current
// table, and keyval() adds a pair to it. value() calls array() and inline_table(), which call back
// into value() and keyval(), so nesting is recursion bounded by check_depth(). They share the
// cursor `pos_` and the builder's stacks, and a nested value pops what it pushed before it
// returns.
Value Parser::run() {
  // Spans store offsets as 32-bit numbers and NONE is kept as a marker, so offsets must stay below
  // it.
  if (s_.size() >= NONE) fail("document too large", 0, 0);
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  reserve_for_lines(check_text());
  new_table(Origin::header, span_of(0, s_.size()), 0, PAIRS);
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

// ---- tables

// Descends into the table named by `part` under `t` for a header path, creating it if absent.
std::uint32_t Parser::descend_for_header(std::uint32_t t, const KeyPart& part, Span header) {
  std::uint64_t hash;
  const std::uint32_t e = find(t, part.text, hash);
  if (e == NONE) {
    const std::uint32_t child = new_table(Origin::implicit, header, tables_[t].depth + 1, PAIRS);
    add(t, HEADERS, part, Build::open(Hold::open_table, child, header), hash);
    return child;
  }
  const Value& v = entry(e).value;
  if (Build::hold(v) == Hold::open_table) return Build::open_index(v);
  // A path through an array of tables means its newest element: after two `[[a]]` headers, `[a.b]`
  // puts `b` in the second.
  if (Build::hold(v) == Hold::open_array) return table_arrays_[Build::open_index(v)].last;
  fail("duplicate key", part.span);
}

std::uint32_t Parser::header() {
  std::size_t start = pos_;
  bool array = starts("[[");
  pos_ += array ? 2 : 1;
  dotted_key();
  skip_ws();
  if (array ? !starts("]]") : peek() != ']') fail_here(array ? "expected `]]`" : "expected `]`");
  pos_ += array ? 2 : 1;
  const Span span = span_of(start, pos_);

  std::uint32_t t = 0;
  for (std::size_t i = 0; i + 1 < parts_.size; ++i) t = descend_for_header(t, parts_[i], span);
  const KeyPart last = parts_[parts_.size - 1];
  std::uint64_t hash;
  const std::uint32_t e = find(t, last.text, hash);
  // An array of tables takes two levels, the list and its element: at the top, `[[a]]` gives depth
  // 2 and `[a]` gives 1.
  const std::size_t depth = tables_[t].depth + (array ? 2 : 1);
  if (array) {
    std::uint32_t list;
    if (e == NONE) {
      list = new_table_array();
      add(t, HEADERS, last, Build::open(Hold::open_array, list, span), hash);
    } else if (Build::hold(entry(e).value) != Hold::open_array) {
      fail("duplicate key", last.span);
    } else {
      list = Build::open_index(entry(e).value);
    }
    check_depth(depth);
    const std::uint32_t element = new_table(Origin::header, span, depth, PAIRS);
    append_element(list, element);
    return element;
  }
  if (e == NONE) {
    check_depth(depth);
    const std::uint32_t child = new_table(Origin::header, span, depth, PAIRS);
    add(t, HEADERS, last, Build::open(Hold::open_table, child, span), hash);
    return child;
  }
  const Value& v = entry(e).value;
  // A table that exists just as a parent may get its own header once: `[a.b]` then `[a]` succeeds
  // and sets the origin to header, so a second `[a]` is a duplicate. A table made by dotted keys
  // is refused too.
  if (Build::hold(v) == Hold::open_table && tables_[Build::open_index(v)].origin == Origin::implicit) {
    BTable& defined = tables_[Build::open_index(v)];
    defined.origin = Origin::header;
    defined.span = span;
    return Build::open_index(v);
  }
  fail("duplicate key", last.span);
}

// key = value into `t`; dotted parts create or extend tables made by dotted keys.
void Parser::keyval(std::uint32_t t, std::size_t depth) {
  dotted_key();
  if (peek() != '=') fail_here("expected `=` after a key");
  ++pos_;
  skip_ws();
  std::uint32_t target = t;
  for (std::size_t i = 0; i + 1 < parts_.size; ++i) {
    const KeyPart part = parts_[i];
    std::uint64_t hash;
    const std::uint32_t e = find(target, part.text, hash);
    const BTable& at = tables_[target];
    if (e == NONE) {
      check_depth(at.depth + 1);
      const std::uint32_t child = new_table(Origin::dotted, part.span, at.depth + 1, at.pool);
      // The pool is read again through `tables_`, as new_table() may have grown the stack and
      // moved its elements away from `at`.
      add(target, Pool(tables_[target].pool), part, Build::open(Hold::open_table, child, part.span), hash);
      target = child;
    } else if (const Value& v = entry(e).value;
               Build::hold(v) == Hold::open_table && tables_[Build::open_index(v)].origin == Origin::dotted) {
      // Tables made by headers are not extended here: after `[a.b]` and `[a]`, the pair `b.c = 1`
      // fails.
      target = Build::open_index(v);
    } else {
      fail("duplicate key", part.span);
    }
  }
  // The value may hold inline tables, whose keys reuse `parts_`.
  const KeyPart last = parts_[parts_.size - 1];
  std::uint64_t hash;
  if (find(target, last.text, hash) != NONE) fail("duplicate key", last.span);
  const std::size_t value_depth = std::max<std::size_t>(depth, tables_[target].depth) + 1;
  // The value is read in full before its entry is added. Nested inline tables share the INLINE
  // stack, so the inner one must have popped its entries before the outer one pushes its own.
  const Raw v = value(value_depth);
  add(target, Pool(tables_[target].pool), last, v, hash);
}

// ---- values

Raw Parser::value(std::size_t depth) {
  std::size_t start = pos_;
  if (eof() || at_newline()) fail_here("expected a value");
  char c = peek();
  if (c == '"') {
    Text text = starts("\"\"\"") ? multiline('"') : basic_string();
    return Build::string_value(text, span_of(start, pos_));
  }
  if (c == '\'') {
    Text text = starts("'''") ? multiline('\'') : literal_string();
    return Build::string_value(text, span_of(start, pos_));
  }
  if (c == '[') return array(depth);
  if (c == '{') return inline_table(depth);
  if (starts("true") && !is_bare_key_char(peek(4))) {
    pos_ += 4;
    return Build::boolean_value(true, span_of(start, pos_));
  }
  if (starts("false") && !is_bare_key_char(peek(5))) {
    pos_ += 5;
    return Build::boolean_value(false, span_of(start, pos_));
  }
  // Times and dates start like numbers, so their shapes are tested first: `07:` for a time,
  // `1979-` for a date. peek() gives '\0' past the end, so looking ahead needs no bounds check.
  if (is_digit(c) && is_digit(peek(1)) && peek(2) == ':') return time_value();
  if (is_digit(c) && is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-')
    return date_value();
  return number();
}

// Items gather on the shared `items_` stack above `mark`, then go as one block into the document's
// storage. For `[1, [2, 3]]` the inner array starts at mark 1, lays out two items and cuts the
// stack back to 1; the outer then pushes the inner array as its second item.
Raw Parser::array(std::size_t depth) {
  check_depth(depth);
  std::size_t start = pos_++;
  const std::size_t mark = items_.size;
  while (true) {
    skip_ws_comments_newlines();
    if (eof()) fail_here("unterminated array");
    if (peek() == ']') break;
    const Raw item = value(depth + 1);
    items_.push() = item;
    skip_ws_comments_newlines();
    if (peek() == ',') {
      ++pos_;
      continue;
    }
    if (peek() == ']') break;
    fail_here("expected `,` or `]` in an array");
  }
  ++pos_;
  const std::size_t n = items_.size - mark;
  Value* items = n == 0 ? nullptr : static_cast<Value*>(storage_->allocate(n * sizeof(Value)));
  for (std::size_t i = 0; i < n; ++i) Build::place(items + i, items_[mark + i]);
  items_.size = mark;
  return Build::array_value(items, n, span_of(start, pos_));
}

// Its tables, their indexes and its entries are popped once it is laid out.
Raw Parser::inline_table(std::size_t depth) {
  check_depth(depth);
  std::size_t start = pos_++;
  const std::size_t tables = tables_.size, indices = indices_.size, entries = pools_[INLINE].size;
  const std::uint32_t index = new_table(Origin::header, span_of(start, start), depth, INLINE);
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
  tables_[index].span = span_of(start, pos_);
  // The table at `index` must be laid out and its count and span read before the stacks are cut
  // back. The result carries no open mark, so after `a = {}` neither `[a]` nor `a.b = 1` can
  // extend it.
  const Entry* laid = close(index);
  const Raw table = Build::table_value(laid, tables_[index].count, tables_[index].span);
  tables_.size = tables;
  indices_.size = indices;
  pools_[INLINE].size = links_[INLINE].size = entries;
  return table;
}

}  // namespace toml::detail

namespace toml {

std::expected<Value, ParseError> parse(std::string_view text) {
  try {
    return detail::Parser(text).run();
  } catch (detail::Failure& f) {
    // Only Failure becomes a returned error; any other exception goes on to the caller.
    return std::unexpected(std::move(f.error));
  }
}

}  // namespace toml
